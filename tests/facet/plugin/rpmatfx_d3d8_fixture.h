// Material effects drawn on the Direct3D 8 stand-in: the world and the material-effects plugin
// attached, the engine started on an adapter whose texture caps a test chooses; meshes with
// effect materials instanced by the default atomic callback, and the device trace read back as
// the states each draw was made with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rpmatfx/d3d8effects.h"
#include "facet/world/d3d8pipe_fixture.h"

struct Material;
struct Texture;

// What the adapter offers the effects.
struct EffectDevice {
  const char* name;
  DWORD blendStages;
  DWORD textures;  // simultaneous
  bool multiplyAdd;
  bool modulate2x;
  bool add = true;  // the colour operation add
};
extern const EffectDevice FULL_DEVICE;        // 8 stages, 8 textures, every operation
extern const EffectDevice ONE_TEXTURE_DEVICE;  // 2 stages, 1 texture, every operation
extern const EffectDevice TWO_STAGE_DEVICE;    // 2 stages, 2 textures, every operation
extern const EffectDevice PLAIN_OPS_DEVICE;    // 3 stages, 2 textures, no multiply-add or modulate 2x
extern const EffectDevice ONE_STAGE_DEVICE;    // 1 stage, 1 texture

// A parameterised test's name for the device (spaces become underscores).
inline std::string deviceName(const ::testing::TestParamInfo<EffectDevice>& info) {
  std::string name = info.param.name;
  for (char& c : name) c = c == ' ' ? '_' : c;
  return name;
}

class EffectsOnD3D8Test : public WorldOnD3D8Test {
 protected:
  void beforeStart() override;
  void TearDown() override;
  virtual EffectDevice effectDevice() const { return FULL_DEVICE; }

  // A solid texture of `argb` (w x h) in the raster format asked (RASTER_FORMAT_888 has no alpha);
  // destroyed at tear-down unless handed over with a reference.
  Texture* solidTexture(uint32_t argb, uint32_t format = 0x600, int32_t size = 8);
  Material* material(Texture* texture = nullptr);

  // A strip of 8 vertices in the z = 0 plane (positions, normals, prelit colours, texture sets as
  // `flags` ask) whose triangles alternate between the materials given (one mesh each), on an
  // atomic; its instance entry made by the default atomic instance callback.
  ResEntry* instanced(const std::vector<Material*>& materials, uint32_t flags);
  // Destroys the strip and its atomic and empties the arena (materials and textures stay).
  void releaseMesh();
  // The effects' render callback on the entry, lighting as asked; the device calls it made.
  std::vector<std::string> render(ResEntry* entry, bool lighting, uint32_t flags);

  Geometry* geometry_ = nullptr;
  Atomic* atomic_ = nullptr;
  std::vector<Texture*> textures_;
  std::vector<Material*> materials_;
};

// The device states a draw was made with: the values set in the trace before it, over what the
// device held when the trace began.
struct DrawState {
  std::string call;
  std::map<uint32_t, DWORD> renderStates;
  std::map<uint32_t, DWORD> stageStates;  // key stage * 100 + type
  std::map<uint32_t, std::string> textures;  // by stage
  std::map<uint32_t, std::string> transforms;  // by transform state
  std::string vertexShader;
  DWORD rs(uint32_t state) const;
  DWORD tss(uint32_t stage, uint32_t type) const;
  std::string texture(uint32_t stage) const;
};
// Every draw of the trace; `device` gives the values the trace does not set.
std::vector<DrawState> drawsOf(const std::vector<std::string>& trace, const DrawState& device);
// What the device holds now for the states the effects touch (stages 0 to 2).
DrawState deviceStates(IDirect3DDevice8* device);

bool isDraw(const std::string& line);

// The constant matrix of environment coordinates, as the trace prints it.
extern const char* const NORMAL_TO_UV;
