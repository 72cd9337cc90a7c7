// The call trace: one line per device call, for tests of the code that drives the device.
#include <cstdarg>
#include <cstdio>

#include "platform/d3d8/device.h"

namespace d3d8gl {

// Formats one printf-style line and appends it, so the lines stay in call order.
void Trace::Add(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a line longer than 511 characters and still ends it with a NUL.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  lines.emplace_back(line);
}

namespace {

// Serial 7 gives "#7"; 16 characters hold any 32-bit value with the sign and the NUL.
std::string Serial(UINT serial) {
  char text[16];
  std::snprintf(text, sizeof text, "#%u", serial);
  return text;
}

}  // namespace

std::string TraceName(IDirect3DBaseTexture8* texture) {
  // Every TraceName names null "0".
  if (texture == nullptr) return "0";
  // A cube texture is cast to its own class, chosen by GetType; any other texture is taken as a
  // Texture.
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE) return Serial(static_cast<CubeTexture*>(texture)->serial());
  return Serial(static_cast<Texture*>(texture)->serial());
}

std::string TraceName(IDirect3DSurface8* surface) {
  return surface ? Serial(static_cast<Surface*>(surface)->serial()) : "0";
}

std::string TraceName(IDirect3DVertexBuffer8* buffer) {
  return buffer ? Serial(static_cast<VertexBuffer*>(buffer)->serial()) : "0";
}

std::string TraceName(IDirect3DIndexBuffer8* buffer) {
  return buffer ? Serial(static_cast<IndexBuffer*>(buffer)->serial()) : "0";
}

std::string TraceName(IDirect3DSwapChain8* swapChain) {
  return swapChain ? Serial(static_cast<SwapChain*>(swapChain)->serial()) : "0";
}

}  // namespace d3d8gl
