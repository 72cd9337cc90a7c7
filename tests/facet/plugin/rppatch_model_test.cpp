// The model writer's skinned patch model as the game loads it: read from "skinpatches.dff", its
// hierarchy found below the root, given the game's flags, bound and handed to the atomic, posed by
// "x.anm"; drawn through the skinned patch pipeline on the Direct3D 8 stand-in, whose refined
// surface must be the patches over the control points as the chain's node matrices place them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bapipe.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rphanim_fixture.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rppatch/patchd3d8.h"
#include "facet/plugin/rppatch_bezier_fixture.h"
#include "facet/plugin/rpskin.h"
#include "facet/plugin/rpskin_d3d8_fixture.h"
#include "facet/world/clump_fixture.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr int32_t kLevel = 3;
constexpr int32_t kModelStride = 32;  // position, normal, one texture set
constexpr int32_t kPoints = 26;

int32_t fixedLevel(Atomic*, void*) { return kLevel; }

class SkinnedPatchModelTest : public WorldOnD3D8Test {
 protected:
  void TearDown() override {
    if (clump != nullptr) baclump_Destroy(clump);
    if (animation != nullptr) rphanim_AnimationDestroy(animation);
    WorldOnD3D8Test::TearDown();
  }

  // The model and the chain's animations written into the folder, the model read back from its
  // file and placed, its hierarchy given the game's flags and bound, "x.anm" made current and the
  // hierarchy handed to the skinned atomic. False when a step fails.
  bool load() {
    if (folder.path.empty()) return false;
    std::string error;
    const auto model = std::find_if(std::begin(modelwriterModels), std::end(modelwriterModels),
                                    [](const ModelwriterModel& m) { return std::string(m.file) == "skinpatches.dff"; });
    if (model == std::end(modelwriterModels) || !ModelwriterWriteModel(folder.path, *model, error) ||
        !AnimwriterWriteChain(folder.path, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    clump = readClumpFile(folder.path + "/skinpatches.dff");
    animation = rphanim_AnimationRead((folder.path + "/x.anm").c_str());
    const std::vector<Atomic*> atomics = clump != nullptr ? atomicsOf(clump) : std::vector<Atomic*>();
    if (atomics.size() != 1 || animation == nullptr) return false;
    atomic = atomics[0];
    hierarchy = bindSkinnedAtomic(clump, atomic, animation);
    return hierarchy != nullptr;
  }

  // The model posed at `time` in a new frame, drawn; the vertices drawn, read back.
  std::vector<uint8_t> drawAt(float time) {
    EXPECT_EQ(rphanim_HierarchySetCurrentAnimTime(hierarchy, time), 1);
    EXPECT_EQ(rphanim_HierarchyUpdateMatrices(hierarchy), 1);
    ++badevice_engineInstance->renderFrameCounter;
    const size_t before = renderCalls.size();
    EXPECT_NE(baclump_Render(clump), nullptr);
    EXPECT_EQ(renderCalls.size(), before + 1) << "drawn through the skinned patch node";
    ResEntry* entry = atomic->geometry->repEntry;
    if (entry == nullptr) return {};
    return drawnVertices(entry, noded3d8patchatomicinstance_GetNumVertices(entry));
  }

  TempFolder folder;
  Clump* clump = nullptr;
  Atomic* atomic = nullptr;
  AnimHierarchy* hierarchy = nullptr;
  Animation* animation = nullptr;
};


// A vector of each control point, as a patch net: a quad patch's sixteen in order, a triangle
// patch's ten at their places.
BezierNet netOf(const std::vector<V3d>& points, const uint32_t* cpIndices, bool triangle) {
  BezierNet net{};
  for (int32_t k = 0; k < (triangle ? 10 : 16); ++k) {
    const V3d& p = points[cpIndices[k]];
    net.at[triangle ? bezpatTriNetPlace[k] : k] = {p.x, p.y, p.z, 0};
  }
  return net;
}

// The refined surface over these control points and normals: the quad patch's grid first (the
// first material's), then the triangle patch's.
std::vector<BlendedVertex> surfaceOver(const PatchMesh* mesh, const std::vector<V3d>& points,
                                       const std::vector<V3d>& normals) {
  std::vector<BlendedVertex> out;
  for (const bool triangle : {false, true}) {
    const uint32_t* cp = triangle ? mesh->triPatches[0].cpIndices : mesh->quadPatches[0].cpIndices;
    const BezierNet position = netOf(points, cp, triangle), normal = netOf(normals, cp, triangle);
    for (const auto& [s, t] : bezierGrid(triangle, kLevel)) {
      const BezierValue p = bezierAt(triangle, position, s, t), n = bezierAt(triangle, normal, s, t);
      auto f = [](double x) { return static_cast<float>(x); };
      out.push_back({{f(p[0]), f(p[1]), f(p[2])}, {f(n[0]), f(n[1]), f(n[2])}});
    }
  }
  return out;
}

void expectDrawn(const std::vector<uint8_t>& drawn, const std::vector<BlendedVertex>& want, const std::string& when) {
  ASSERT_EQ(drawn.size(), want.size() * kModelStride) << when;
  for (size_t v = 0; v < want.size(); ++v) {
    expectV3dNear(v3At(drawn, v * kModelStride), want[v].position, 1e-4f, when + " vertex " + std::to_string(v));
    expectV3dNear(v3At(drawn, v * kModelStride + 12), want[v].normal, 1e-4f, when + " normal " + std::to_string(v));
  }
}

}  // namespace

TEST_F(SkinnedPatchModelTest, TheRefinedSurfaceFollowsTheChainThatXAnmMoves) {
  ASSERT_TRUE(load());
  // Type 0 in the file, a skin on the mesh: the skinned patch pipeline.
  EXPECT_EQ(patchatomic_GetType(atomic), PATCH_TYPE_SKIN);
  ASSERT_EQ(atomic->pipeline, patchd3d8_GetPipeline(PATCH_PIPELINE_SKIN));
  PipelineNode* node = bapipe_PipelineFindNamedNode(atomic->pipeline, "PatchSkinAtomic.csl", nullptr, nullptr);
  ASSERT_NE(node, nullptr);
  static_cast<AllInOneCallBacks*>(node->privateData)->render = DrawingRender;
  const PatchMesh* mesh = patchatomic_GetPatchMesh(atomic);
  ASSERT_NE(mesh, nullptr);
  const Geometry* geometry = atomic->geometry;
  ASSERT_EQ(geometry->numVertices, kPoints);
  const Skin* skin = rpskin_GeometryGetSkin(geometry);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(rpskin_SkinGetNumBones(skin), hierarchy->numNodes);
  EXPECT_EQ(skin->maxNumWeights, 2);
  ASSERT_EQ(patchlod_AtomicSetLODCallBack(atomic, fixedLevel, nullptr), 1);
  const MorphTarget& rest = geometry->morphTarget[0];
  const std::vector<V3d> restPoints(rest.verts, rest.verts + kPoints), restNormals(rest.normals, rest.normals + kPoints);

  // At the start the chain stands as built: the surface over the control points as they lie.
  const std::vector<uint8_t> start = drawAt(0.0f);
  expectDrawn(start, surfaceOver(mesh, restPoints, restNormals), "t = 0");

  // Half a second in, each control point blended by the node matrices.
  const std::vector<uint8_t> bent = drawAt(0.5f);
  std::vector<V3d> points, normals;
  for (const BlendedVertex& b : expectedBlend(atomic, hierarchy)) {
    points.push_back(b.position);
    normals.push_back(b.normal);
  }
  expectDrawn(bent, surfaceOver(mesh, points, normals), "t = 0.5");
  // The quad's first corner hangs on node 499 alone, which has turned 45 degrees about z.
  const float c = std::sqrt(0.5f);
  const V3d corner = restPoints[mesh->quadPatches[0].cpIndices[0]];
  expectV3dNear(v3At(bent, 0), {corner.x * c - corner.y * c, corner.x * c + corner.y * c, corner.z}, 1e-4f,
                "corner on 499");
  // The seam: the quad's last column of points and the triangle's first edge lie on each other
  // and carry the same weights, so the two surfaces still meet along it.
  const size_t quadVertices = static_cast<size_t>((kLevel + 1) * (kLevel + 1));
  for (size_t j = 0; j <= static_cast<size_t>(kLevel); ++j) {
    expectV3dNear(v3At(bent, (j * (kLevel + 1) + kLevel) * kModelStride), v3At(bent, (quadVertices + j) * kModelStride), 1e-4f,
                  "seam " + std::to_string(j));
  }
  float moved = 0;
  for (size_t v = 0; v < start.size() / kModelStride; ++v) {
    const V3d a = v3At(start, v * kModelStride), b = v3At(bent, v * kModelStride);
    moved = std::max(moved, std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z));
  }
  EXPECT_GT(moved, 1.0f) << "the surface moved with the chain";
  // The geometry keeps its own control points.
  EXPECT_EQ(geometry->morphTarget[0].verts[5].y, restPoints[5].y);
}
