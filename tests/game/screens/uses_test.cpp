// The seams of the screens (game/screens/uses_*.h) hold what the screens call, in the shapes they
// call it: checked as the tests compile.
#include <type_traits>

#include "game/screens/uses_facetcore.h"
#include "game/screens/uses_facetplugins.h"
#include "game/screens/uses_facetworld.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"

namespace {

template <typename F, typename R, typename... A>
constexpr bool kCalls = std::is_invocable_r_v<R, F, A...>;

// The previews' engine calls each return their first argument.
static_assert(kCalls<decltype(bacamera_BeginUpdate), RenderCamera*, RenderCamera*>);
static_assert(kCalls<decltype(bacamera_EndUpdate), RenderCamera*, RenderCamera*>);
static_assert(kCalls<decltype(bacamera_Clear), RenderCamera*, RenderCamera*, void*, int32_t>);
static_assert(kCalls<decltype(bacamera_ShowRaster), RenderCamera*, RenderCamera*, void*, uint32_t>);
static_assert(kCalls<decltype(bacamera_SetViewWindow), RenderCamera*, RenderCamera*, const V2d*>);
static_assert(kCalls<decltype(baframe_MarkDirty), Frame*, Frame*>);
static_assert(kCalls<decltype(bamatrix_Rotate), Matrix*, Matrix*, const V3d*, float, int32_t>);
static_assert(kCalls<decltype(bavector_TransformPoints), V3d*, V3d*, const V3d*, int32_t, const Matrix*>);
static_assert(kCalls<decltype(bavector_Length2D), float, const V2d*>);
static_assert(kCalls<decltype(baworobj_AddLight), World*, World*, Light*>);
static_assert(kCalls<decltype(baworobj_RemoveLight), World*, World*, Light*>);
static_assert(kCalls<decltype(balight_SetColor), Light*, Light*, const RGBAReal*>);
static_assert(kCalls<decltype(rphanim_HierarchySetCurrentAnimTime), int32_t, AnimHierarchy*, float>);
static_assert(kCalls<decltype(rphanim_HierarchyUpdateMatrices), int32_t, AnimHierarchy*>);

// The lake's clock and conditions, the angler's settings, the scene's kind.
static_assert(kCalls<decltype(&Lake::GetTimeOfDay), int32_t, const Lake&>);
static_assert(kCalls<decltype(&Lake::SetElapsedTime), void, Lake&, uint32_t>);
static_assert(std::is_same_v<decltype(Lake::waterClarity), int32_t>);
static_assert(kCalls<decltype(&Player::ApplySettings), void, Player&>);
static_assert(kCalls<decltype(&LakeScene::SetDetailLevel), void, LakeScene&, int32_t, bool>);
static_assert(std::is_same_v<decltype(Scene::kind), SceneKind>);
static_assert(kCalls<decltype(ResetMusicCues), void>);
static_assert(kCalls<decltype(GetWaterDepth), float, const Point3F&>);

// The boat's controls and the debug line.
static_assert(kCalls<decltype(&Boat::OnControl), void, Boat&, int32_t>);
static_assert(kCalls<decltype(OutputDebugStringA), void, const char*>);

}  // namespace
