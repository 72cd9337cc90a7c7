/*
 * Exercises the platform's GDI layer the way the game uses it. DIB sections are made in memory
 * device contexts, selected and deleted in order, and copied with StretchBlt onto a window or its
 * child. The shown pixels are then read back through PlatformReadWindowPicture. The helpers build
 * a top-down bitmap header with room after it for masks or a colour table, and read one pixel as
 * red, green and blue. The last test opens a Direct3D 8 scene in the same window first, so the GDI
 * copy runs while Direct3D's sampler state is still set.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d8.h"
#include "platform/window.h"
#include "platform/gl_test_setup.h"

namespace {

// Creates a borderless popup of the given size at the origin. The class is registered once per
// process. If registration fails, the static flag stays false and the next call tries again.
HWND MakeWindow(int w, int h) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "GdiTestWindow";
    registered = RegisterClassA(&wc) != 0;
  }
  return CreateWindowExA(0, "GdiTestWindow", "gdi", WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

// A DIB header with room for masks or a colour table after it.
struct Info {
  // The header sits first, so a BITMAPINFO cast of this struct finds its bmiColors in extra.
  BITMAPINFOHEADER header;
  // Holds three DWORD masks for BI_BITFIELDS, or up to 256 four-byte RGBQUAD entries for an 8-bit
  // colour table.
  DWORD extra[256];
};

// The three masks go into extra's first slots and stay zero when not given.
Info Header(int w, int h, int bits, DWORD compression, DWORD r = 0, DWORD g = 0, DWORD b = 0) {
  Info info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  // A negative height makes the DIB top-down, so byte offset 0 is the top-left pixel and rows
  // count down the screen.
  info.header.biHeight = -h;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = compression;
  info.extra[0] = r;
  info.extra[1] = g;
  info.extra[2] = b;
  return info;
}

struct Rgb {
  BYTE r, g, b;
};

// The read-back bytes come red first, the reverse of a 32-bit BI_RGB DIB, which stores blue first.
Rgb ReadAt(HWND window, int x, int y) {
  BYTE px[4] = {};
  EXPECT_TRUE(PlatformReadWindowPicture(window, x, y, 1, 1, px));
  return Rgb{px[0], px[1], px[2]};
}

}  // namespace

// Checks a DIB section's lifetime rules, the rejection of malformed headers, and the display
// format reported for a null context.
TEST(Gdi, DibSectionsAndContexts) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  Info info = Header(3, 2, 32, BI_BITFIELDS, 0xFF, 0xFF00, 0xFF0000);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(bits)[3 * 4 * 2 - 1], 0);  // zero-filled, 3 x 2 x 4 bytes
  // SelectObject hands back the context's previous bitmap, which must be put back before dib can
  // be deleted.
  HGDIOBJ previous = SelectObject(dc, dib);
  ASSERT_NE(previous, nullptr);
  EXPECT_FALSE(DeleteObject(dib));  // still selected
  EXPECT_EQ(SelectObject(dc, previous), dib);
  EXPECT_TRUE(DeleteObject(dib));
  EXPECT_TRUE(DeleteDC(dc));
  // After the first DeleteDC the handle is no longer valid, so deleting it again fails.
  EXPECT_FALSE(DeleteDC(dc));

  // Zero width gives no bitmap, and bits, non-null from the first call, is set back to null.
  Info bad = Header(0, 2, 32, BI_RGB);
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bad), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  // A row of 0x7FFFFFFF pixels at 4 bytes is nearly 8 GiB, and 16 rows are nearly 128 GiB.
  bad = Header(0x7FFFFFFF, 16, 32, BI_RGB);  // does not fit
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bad), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  // Masks are refused for 8 bits per pixel, though the next test takes them at 16, 24 and 32.
  bad = Header(4, 4, 8, BI_BITFIELDS);
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bad), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);

  // With a null context the platform still reports 32 bits per pixel.
  EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 32);
  PALETTEENTRY entries[256];
  EXPECT_EQ(GetSystemPaletteEntries(nullptr, 0, 256, entries), 256u);
  EXPECT_EQ(entries[215].peRed, 255);
  // Starting at entry 250, only entries 250 to 255 exist, so a request for 10 returns 6.
  EXPECT_EQ(GetSystemPaletteEntries(nullptr, 250, 10, entries), 6u);
}

// Each DIB layout shows its colours; the copy is scaled and lands where asked, also in a child.
TEST(Gdi, StretchBltShowsEveryLayout) {
  ASSERT_TRUE(PrepareGLForTests());
  HWND window = MakeWindow(64, 48);
  ASSERT_NE(window, nullptr);
  // The child covers the parent's lower-right quarter, so child pixel (0, 0) is parent pixel (32,
  // 24).
  HWND child = CreateWindowExA(0, "GdiTestWindow", "child", WS_CHILD | WS_VISIBLE, 32, 24, 32, 24, window, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // Every layout encodes red 200, green 100, blue 50. The 16-bit masks keep 5, 6 and 5 high bits,
  // while 16-bit BI_RGB keeps 5 bits each. The 8-bit layout stores colour-table index 7.
  struct Layout {
    int bits;
    DWORD compression, r, g, b;
    uint32_t pixel;  // the colour (200, 100, 50) in this layout, as little-endian bytes
  } layouts[] = {
      {32, BI_BITFIELDS, 0xFF, 0xFF00, 0xFF0000, 200 | 100 << 8 | 50 << 16},
      {32, BI_RGB, 0, 0, 0, 50 | 100 << 8 | 200 << 16},
      {24, BI_RGB, 0, 0, 0, 50 | 100 << 8 | 200 << 16},
      {24, BI_BITFIELDS, 0xFF, 0xFF00, 0xFF0000, 200 | 100 << 8 | 50 << 16},
      {16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F, (200 >> 3) << 11 | (100 >> 2) << 5 | 50 >> 3},
      {16, BI_RGB, 0, 0, 0, (200 >> 3) << 10 | (100 >> 3) << 5 | 50 >> 3},
      {8, BI_RGB, 0, 0, 0, 7},
  };
  HDC screen = GetDC(window);
  HDC childDc = GetDC(child);
  for (const Layout& l : layouts) {
    Info info = Header(4, 2, l.bits, l.compression, l.r, l.g, l.b);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(info.extra);
    // RGBQUAD lists blue first, so this entry reads as red 200, green 100, blue 50. Only the 8-bit
    // layout's pixel refers to it.
    table[7] = RGBQUAD{50, 100, 200, 0};
    HDC mem = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr) << l.bits;
    HGDIOBJ old = SelectObject(mem, dib);
    // Offset bits / 8 is the second pixel of the top row. Only bits / 8 bytes of the little-endian
    // value are copied, for example 2 bytes at 16 bits and the single index byte at 8.
    std::memcpy(static_cast<uint8_t*>(bits) + l.bits / 8, &l.pixel, static_cast<size_t>(l.bits / 8));  // (1, 0)
    // Scaling 4 x 2 to 16 x 8 turns each source pixel into a 4 x 4 block, so source column 1 fills
    // window columns 4 to 7.
    ASSERT_TRUE(StretchBlt(screen, 0, 0, 16, 8, mem, 0, 0, 4, 2, SRCCOPY));  // doubled... and doubled
    // Column 4 opens the coloured block, while columns 3 and 8 belong to the zero pixels on either
    // side. Their red must stay exactly 0, so no blending crosses the edge.
    const Rgb in = ReadAt(window, 4, 0), before = ReadAt(window, 3, 0), after = ReadAt(window, 8, 0);
    // Sixteen-bit formats lose low bits. For example, green 100 in 5 bits becomes 12, which widens
    // back to between 96 and 99, so these layouts allow a difference of 8.
    const int slack = l.bits == 16 ? 8 : 0;
    EXPECT_NEAR(in.r, 200, slack) << l.bits << " " << l.compression;
    EXPECT_NEAR(in.g, 100, slack) << l.bits << " " << l.compression;
    EXPECT_NEAR(in.b, 50, slack) << l.bits << " " << l.compression;
    EXPECT_EQ(before.r, 0);
    EXPECT_EQ(after.r, 0);
    // Copied at scale 1 into the child, source pixel (1, 0) lands at child (1, 0), which is parent
    // (33, 24).
    ASSERT_TRUE(StretchBlt(childDc, 0, 0, 4, 2, mem, 0, 0, 4, 2, SRCCOPY));
    EXPECT_NEAR(ReadAt(window, 33, 24).r, 200, slack);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
  }
  // A child's copy is clipped to its client area.
  HDC mem = CreateCompatibleDC(nullptr);
  Info info = Header(64, 48, 32, BI_RGB);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  std::memset(bits, 0xFF, 64 * 48 * 4);
  HGDIOBJ old = SelectObject(mem, dib);
  // One white source pixel stretched over all 64 x 48 paints the whole window white. The bits are
  // then zeroed, so the next copy paints black only where it lands.
  ASSERT_TRUE(StretchBlt(screen, 0, 0, 64, 48, mem, 0, 0, 1, 1, SRCCOPY));
  std::memset(bits, 0, 64 * 48 * 4);
  // The target spans x from -40 to 24 and y from -40 to 8. Clipped to the 32 x 24 child, that
  // leaves x from 0 to 23 and y from 0 to 7, which is parent x from 32 to 55 and y from 24 to 31.
  // So (31, 23) lies outside the child, and (32, 24) lies inside the copy.
  ASSERT_TRUE(StretchBlt(childDc, -40, -40, 64, 48, mem, 0, 0, 64, 48, SRCCOPY));
  EXPECT_EQ(ReadAt(window, 31, 23).r, 255);
  EXPECT_EQ(ReadAt(window, 32, 24).r, 0);
  EXPECT_EQ(ReadAt(window, 63, 47).r, 255);  // beyond the copy's own size
  // With this raster operation the call fails instead of drawing.
  EXPECT_FALSE(StretchBlt(screen, 0, 0, 4, 4, mem, 0, 0, 4, 4, 0x00EE0086));
  // A memory context as both target and source is refused.
  EXPECT_FALSE(StretchBlt(mem, 0, 0, 4, 4, mem, 0, 0, 4, 4, SRCCOPY));
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(child, childDc);
  ReleaseDC(window, screen);
  DestroyWindow(window);
}

// Direct3D draws in the window's OpenGL context and, until its scene ends, leaves its sampler
// bound: a copy shown in between is still a plain enlargement, neither filtered nor wrapped.
TEST(Gdi, APresentWhileDirect3DHoldsAFilteringSamplerShowsPlainPixels) {
  ASSERT_TRUE(PrepareGLForTests());
  HWND window = MakeWindow(64, 48);
  ASSERT_NE(window, nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.hDeviceWindow = window;
  IDirect3DDevice8* device = nullptr;
  // The device renders into the same window that the GDI copy later targets.
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Fills a 2 x 2 checkerboard: cells where x + y is odd are opaque white, and the others opaque
  // black.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
  texture->UnlockRect(0);

  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // Linear filtering and wrap addressing stay set on stage 0 until EndScene. A copy that went
  // through this sampler would blend neighbouring pixels or pull in the opposite edge.
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  struct Vertex {
    float x, y, z, rhw, u, v;
  };
  // Texture coordinates run from 0 to 3 across 32 pixels, so the checker repeats three times,
  // which needs wrapping.
  const Vertex quad[4] = {{0, 0, 0.5f, 1, 0, 0}, {32, 0, 0.5f, 1, 3, 0}, {0, 32, 0.5f, 1, 0, 3}, {32, 32, 0.5f, 1, 3, 3}};
  device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
  // The scene is left open: EndScene comes only after the GDI copy has been checked.
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);

  // A 4 x 2 picture of distinct colours, each pixel shown as a 4 x 4 block.
  HDC screen = GetDC(window);
  HDC mem = CreateCompatibleDC(nullptr);
  Info info = Header(4, 2, 32, BI_RGB);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  auto* source = static_cast<BYTE*>(bits);  // blue, green, red, unused
  // Pixel i gets blue 30 i, green 250 - 30 i, and red 255 when i is odd. For example, pixel 3 is
  // blue 90, green 160, red 255, so neighbours always differ and any blend would show.
  for (int i = 0; i < 8; ++i) {
    source[i * 4 + 0] = static_cast<BYTE>(i * 30);
    source[i * 4 + 1] = static_cast<BYTE>(250 - i * 30);
    source[i * 4 + 2] = static_cast<BYTE>(i % 2 ? 255 : 0);
  }
  HGDIOBJ old = SelectObject(mem, dib);
  // Each source pixel becomes a 4 x 4 block. The left and top edges would catch a wrap that pulled
  // in the far column or row.
  ASSERT_TRUE(StretchBlt(screen, 0, 0, 16, 8, mem, 0, 0, 4, 2, SRCCOPY));
  std::vector<BYTE> shown(16 * 8 * 4);
  ASSERT_TRUE(PlatformReadWindowPicture(window, 0, 0, 16, 8, shown.data()));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Window pixel (x, y) must equal source pixel (x / 4, y / 4) exactly. For example, (6, 5)
      // maps to source index 1 * 4 + 1 = 5. want is blue first and got is red first.
      const BYTE* want = source + ((y / 4) * 4 + x / 4) * 4;
      const BYTE* got = shown.data() + (y * 16 + x) * 4;
      EXPECT_EQ(got[0], want[2]) << x << ", " << y;
      EXPECT_EQ(got[1], want[1]) << x << ", " << y;
      EXPECT_EQ(got[2], want[0]) << x << ", " << y;
    }
  }
  EXPECT_EQ(device->EndScene(), D3D_OK);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(window, screen);
  // The texture is unbound and released first, and the device's own Release is then expected to
  // drop its count to 0.
  device->SetTexture(0, nullptr);
  texture->Release();
  EXPECT_EQ(device->Release(), 0u);
  d3d->Release();
  DestroyWindow(window);
}
