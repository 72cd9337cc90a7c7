// What the fuzz targets of the Direct3D 8 driver's texture readers share: the engine started on
// the driver over the stand-in device (a hidden offscreen window), the device's texture formats
// switched between every format and none of the compressed ones (and no 4444), a texture drawn
// once so that the device takes its levels, and ".dds" files made for seeds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/driver/d3d8/d3d8raster.h"
#include "platform/d3d8.h"
#include "platform/gl_test_setup.h"
#include "platform/window.h"

inline LRESULT TextureFuzzWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

// The adapter the engine opens on, with every texture format the stand-in takes.
inline D3D8Adapter& TextureFuzzAdapter() {
  static D3D8Adapter adapter = [] {
    D3D8Adapter a = D3D8DefaultAdapter();
    a.desktop = {640, 480, 60, D3DFMT_X8R8G8B8};
    a.modes.clear();
    return a;
  }();
  return adapter;
}

// Aborts when the engine cannot start: a target without its device fuzzes nothing.
inline void TextureFuzzStartEngine() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!PrepareGLForTests()) std::abort();
  WNDCLASSA wc{};
  wc.lpfnWndProc = TextureFuzzWindowProc;
  wc.lpszClassName = "TextureFuzzWindow";
  if (RegisterClassA(&wc) == 0) std::abort();
  static HWND window = CreateWindowExA(0, "TextureFuzzWindow", "textures", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                       nullptr, nullptr);
  D3D8SetAdapters({TextureFuzzAdapter()});
  if (window == nullptr || !badevice_EngineInit(nullptr, 0, 0x100000)) std::abort();
  badevice_SetDriver(d3d8device_GetDeviceBlock);
  if (!badevice_EngineOpen(&window) || !badevice_EngineStart()) std::abort();
}

// Every format, or none of the compressed ones and no 4444: readers then take their decode roads.
inline void TextureFuzzOfferAllFormats(bool all) {
  D3D8Adapter adapter = TextureFuzzAdapter();
  if (!all) {
    std::erase_if(adapter.textureFormats, [](D3DFORMAT f) {
      return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5 ||
             f == D3DFMT_A4R4G4B4;
    });
  }
  D3D8SetAdapters({adapter});
}

// Objects the device holds, taken when the target has started: every input must give back
// what it made.
inline UINT& TextureFuzzLiveObjects() {
  static UINT live = 0;
  return live;
}
inline void TextureFuzzCheckNothingLeftOnTheDevice() {
  if (D3D8LiveObjects(d3d8driver.device) != TextureFuzzLiveObjects()) std::abort();
}

inline void TextureFuzzClearErrors() {
  ErrorRecord ignored;
  baerr_ErrorGet(&ignored);
}

// Draws a quad with the texture, so that the device uploads (and decodes) its levels.
inline void TextureFuzzDraw(Texture* texture) {
  if (texture == nullptr || texture->raster == nullptr) return;
  auto* resource = static_cast<IDirect3DBaseTexture8*>(d3d8raster_GetExt(texture->raster)->resource);
  IDirect3DDevice8* device = d3d8driver.device;
  if (resource == nullptr || device == nullptr) return;
  struct Vertex {
    float x, y, z, rhw, u, v;
  };
  const Vertex quad[4] = {{0, 0, 0, 1, 0, 0}, {16, 0, 0, 1, 1, 0}, {0, 16, 0, 1, 0, 1}, {16, 16, 0, 1, 1, 1}};
  if (device->BeginScene() != D3D_OK) return;
  device->SetTexture(0, resource);
  device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  device->SetTexture(0, nullptr);
  device->EndScene();
}

// Bytes that look like image data, from a seed.
inline std::vector<uint8_t> TextureFuzzBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// A ".dds" file: "DDS ", the 124-byte header with the fields the reader looks at, then `data`.
struct TextureFuzzDDS {
  uint32_t width = 4, height = 4;
  uint32_t levels = 0;  // 0: no mip-map count
  uint32_t fourCC = 0;  // 0: uncompressed, by bits and masks
  uint32_t bits = 0, redMask = 0;
  bool alpha = false;
  uint32_t cubeFaces = 0;  // caps2 face bits
  std::vector<uint8_t> data;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint32_t> header(31, 0);
    header[0] = 124;
    header[1] = 0x1 | 0x2 | 0x4 | 0x1000 | (levels != 0 ? 0x20000 : 0);
    header[2] = height;
    header[3] = width;
    header[6] = levels;
    header[18] = 32;
    header[19] = fourCC != 0 ? 0x4 : (0x40 | (alpha ? 0x1 : 0));
    header[20] = fourCC;
    header[21] = bits;
    header[22] = redMask;
    header[26] = 0x1000 | (cubeFaces != 0 ? 0x8 : 0) | (levels != 0 ? 0x400000 : 0);
    header[27] = cubeFaces != 0 ? 0x200 | cubeFaces : 0;
    std::vector<uint8_t> bytes = {'D', 'D', 'S', ' '};
    for (uint32_t word : header) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  }
};

// Small files of each form the reader takes: DXT1 with mip-maps, DXT3, DXT5, two DXT1 cubes and
// plain 32- and 16-bit files.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> TextureFuzzDDSSeeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  TextureFuzzDDS dxt1;
  dxt1.width = dxt1.height = 8;
  dxt1.levels = 4;
  dxt1.fourCC = D3DFMT_DXT1;
  dxt1.data = TextureFuzzBytes(4 * 8 + 3 * 8, 1);
  seeds.push_back({"dxt1.dds", dxt1.Bytes()});
  TextureFuzzDDS dxt3;
  dxt3.fourCC = D3DFMT_DXT3;
  dxt3.data = TextureFuzzBytes(16, 2);
  seeds.push_back({"dxt3.dds", dxt3.Bytes()});
  TextureFuzzDDS dxt5;
  dxt5.width = 8;
  dxt5.levels = 2;
  dxt5.fourCC = D3DFMT_DXT5;
  dxt5.data = TextureFuzzBytes(2 * 16 + 16, 3);
  seeds.push_back({"dxt5.dds", dxt5.Bytes()});
  TextureFuzzDDS cube;
  cube.fourCC = D3DFMT_DXT1;
  cube.cubeFaces = 0xFC00;
  cube.data = TextureFuzzBytes(6 * 8, 4);
  seeds.push_back({"cube.dds", cube.Bytes()});
  // A cube whose header is taller than wide, with the data of its height: the faces are made from
  // the width, so a reader that counts rows from the height writes past each face.
  TextureFuzzDDS tallCube = cube;
  tallCube.height = 8;
  tallCube.data = TextureFuzzBytes(6 * 16, 7);
  seeds.push_back({"cube_tall.dds", tallCube.Bytes()});
  TextureFuzzDDS argb;
  argb.width = 3;
  argb.height = 2;
  argb.bits = 32;
  argb.redMask = 0xFF0000;
  argb.alpha = true;
  argb.data = TextureFuzzBytes(3 * 2 * 4, 5);
  seeds.push_back({"argb.dds", argb.Bytes()});
  TextureFuzzDDS rgb565;
  rgb565.width = rgb565.height = 4;
  rgb565.levels = 3;
  rgb565.bits = 16;
  rgb565.redMask = 0xF800;
  rgb565.data = TextureFuzzBytes(2 * (16 + 4 + 1), 6);
  seeds.push_back({"rgb565.dds", rgb565.Bytes()});
  return seeds;
}
