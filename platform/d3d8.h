// Our Direct3D 8: the interfaces, types and numbers the renderer calls, drawn with OpenGL 3.3
// through the window's context (platform/sdl_bridge.h). Direct3D's conventions are kept: row
// vectors, left-handed view, depth 0..1, pixel centres on integer coordinates, clockwise front
// faces. Programmable shaders are not offered (the caps report version 0 for both), so callers
// take their fixed-function roads, which the device emulates with generated GLSL.
//
// The numeric values of every constant below are part of the contract: callers store and pass
// them as plain numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// ---------------------------------------------------------------------------------------------
// Results
constexpr HRESULT MakeD3DResult(DWORD code) { return static_cast<HRESULT>(0x88760000u | code); }
// D3D_OK is the only success value. Every error is built by MakeD3DResult, which ORs its code into
// 0x88760000. So D3DERR_INVALIDCALL (2156, 0x86C) is 0x8876086C and D3DERR_OUTOFVIDEOMEMORY (380,
// 0x17C) is 0x8876017C. All codes are distinct, so results can be compared with ==.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DResult(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DResult(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DResult(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DResult(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DResult(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DResult(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DResult(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DResult(2082);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeD3DResult(2086);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DResult(2087);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DResult(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DResult(2151);
// The two loss answers come in turn: DEVICELOST while the device is lost, then DEVICENOTRESET once
// Reset may bring it back, as the test seams D3D8LoseDevice and D3D8AllowReset script below.
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DResult(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DResult(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DResult(2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DResult(380);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DResult(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DResult(2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DResult(2157);

// The one value Direct3DCreate8 accepts; any other value gets null back.
constexpr UINT D3D_SDK_VERSION = 120;
// Ordinal of the first adapter; it is valid whenever GetAdapterCount answers at least one.
constexpr UINT D3DADAPTER_DEFAULT = 0;
constexpr DWORD D3DENUM_NO_WHQL_LEVEL = 2;

// Packs four characters with the first in the lowest byte, so 'D','X','T','1' (0x44, 0x58, 0x54,
// 0x31) gives 0x31545844. Each char passes through BYTE first, so a negative char cannot
// sign-extend into the higher bytes.
constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

using D3DCOLOR = DWORD;
// Masks each channel to its low 8 bits before shifting, so an out-of-range value wraps instead of
// spilling into its neighbour. D3DCOLOR_ARGB(0x80, 0x1FF, 0, 0x10) is 0x80FF0010, not 0x81FF0010.
constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
// Opaque colour with alpha fixed at 0xFF, so D3DCOLOR_XRGB(0x10, 0x20, 0x30) is 0xFF102030.
constexpr D3DCOLOR D3DCOLOR_XRGB(DWORD r, DWORD g, DWORD b) { return D3DCOLOR_ARGB(0xFF, r, g, b); }

// ---------------------------------------------------------------------------------------------
// Enumerations
enum D3DFORMAT : DWORD {
  // D3DFMT_UNKNOWN (0) is the only zero value. The numbered formats stay below 128, while the DXT
  // entries are four-character codes far above them (D3DFMT_DXT1 is 0x31545844), so the two groups
  // never overlap.
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_A8P8 = 40,
  D3DFMT_P8 = 41,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_A4L4 = 52,
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  D3DFMT_VERTEXDATA = 100,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  // Block-compressed formats named by their four-character codes; D3D8ForceProcessorDXT decides
  // whether their blocks are decoded on the processor.
  D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
  D3DFMT_DXT2 = MAKEFOURCC('D', 'X', 'T', '2'),
  D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
  D3DFMT_DXT4 = MAKEFOURCC('D', 'X', 'T', '4'),
  D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
};

// Scratch resources live in system memory only: they are locked and copied, never drawn from.
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

// Values returned by GetType and stored in the Type fields of the buffer and surface descriptions.
// IDirect3DSurface8 has no GetType, so D3DRTYPE_SURFACE reaches callers only through
// D3DSURFACE_DESC.
enum D3DRESOURCETYPE : DWORD {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

// Device kinds taken by CheckDeviceType, GetDeviceCaps and CreateDevice, and reported back in
// D3DCAPS8 and D3DDEVICE_CREATION_PARAMETERS.
enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

// Type n (2 to 16) asks for n samples per pixel.
enum D3DMULTISAMPLE_TYPE : DWORD {
  // There is no value 1: a single sample per pixel is asked for with D3DMULTISAMPLE_NONE. Each
  // other value lines up with bit n of D3D8Adapter::multiSampleLevels.
  D3DMULTISAMPLE_NONE = 0,
  D3DMULTISAMPLE_2_SAMPLES = 2,
  D3DMULTISAMPLE_3_SAMPLES = 3,
  D3DMULTISAMPLE_4_SAMPLES = 4,
  D3DMULTISAMPLE_5_SAMPLES = 5,
  D3DMULTISAMPLE_6_SAMPLES = 6,
  D3DMULTISAMPLE_7_SAMPLES = 7,
  D3DMULTISAMPLE_8_SAMPLES = 8,
  D3DMULTISAMPLE_9_SAMPLES = 9,
  D3DMULTISAMPLE_10_SAMPLES = 10,
  D3DMULTISAMPLE_11_SAMPLES = 11,
  D3DMULTISAMPLE_12_SAMPLES = 12,
  D3DMULTISAMPLE_13_SAMPLES = 13,
  D3DMULTISAMPLE_14_SAMPLES = 14,
  D3DMULTISAMPLE_15_SAMPLES = 15,
  D3DMULTISAMPLE_16_SAMPLES = 16,
};

// Values for D3DPRESENT_PARAMETERS::SwapEffect.
enum D3DSWAPEFFECT : DWORD {
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
  D3DSWAPEFFECT_COPY_VSYNC = 4,
};

// Direct3D 8 takes the left and right types as mono.
enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0, D3DBACKBUFFER_TYPE_LEFT = 1, D3DBACKBUFFER_TYPE_RIGHT = 2 };

// Faces come in plus and minus pairs per axis. So face / 2 is the axis (0 x, 1 y, 2 z) and face %
// 2 is 1 for the negative side: D3DCUBEMAP_FACE_NEGATIVE_Y (3) gives axis 1, negative.
enum D3DCUBEMAP_FACES : DWORD {
  D3DCUBEMAP_FACE_POSITIVE_X = 0,
  D3DCUBEMAP_FACE_NEGATIVE_X = 1,
  D3DCUBEMAP_FACE_POSITIVE_Y = 2,
  D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
  D3DCUBEMAP_FACE_POSITIVE_Z = 4,
  D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Draw calls count primitives, not vertices. For n primitives, a point list reads n vertices, a
// line list 2n, a line strip n + 1, a triangle list 3n, and a strip or fan n + 2. So
// DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) draws a quad from four vertices.
enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Matrix slots for SetTransform, GetTransform and MultiplyTransform. D3DTS_TEXTUREn is 16 + n, one
// per stage, and the world matrices start at 256.
enum D3DTRANSFORMSTATETYPE : DWORD {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  D3DTS_TEXTURE0 = 16,
  D3DTS_TEXTURE1 = 17,
  D3DTS_TEXTURE2 = 18,
  D3DTS_TEXTURE3 = 19,
  D3DTS_TEXTURE4 = 20,
  D3DTS_TEXTURE5 = 21,
  D3DTS_TEXTURE6 = 22,
  D3DTS_TEXTURE7 = 23,
  D3DTS_WORLD = 256,
};
// World matrix i lives at 256 + i, so D3DTS_WORLDMATRIX(0) is D3DTS_WORLD and D3DTS_WORLDMATRIX(3)
// is 259; i is not bounded here.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(DWORD i) { return static_cast<D3DTRANSFORMSTATETYPE>(256 + i); }

// The numbers have gaps (10 then 14, 60 then 128). Each state's value takes the enum its name
// matches, for example D3DRS_ZFUNC a D3DCMPFUNC, D3DRS_SRCBLEND a D3DBLEND and D3DRS_FILLMODE a
// D3DFILLMODE.
enum D3DRENDERSTATETYPE : DWORD {
  // Takes a D3DZBUFFERTYPE: D3DZB_TRUE (1) for ordinary depth testing, or D3DZB_USEW (2) for
  // w-buffering, which is offered when D3DPRASTERCAPS_WBUFFER is in RasterCaps.
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_LINEPATTERN = 10,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  // With clockwise front faces, D3DCULL_CCW removes counter-clockwise triangles, which are the
  // back faces; D3DCULL_NONE draws both sides.
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  // Reference for the alpha test on the 0..255 scale. It is compared with each pixel's alpha by
  // D3DRS_ALPHAFUNC when D3DRS_ALPHATESTENABLE is set.
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_ZVISIBLE = 30,
  // The colour states (this one, D3DRS_TEXTUREFACTOR and D3DRS_AMBIENT) take a packed D3DCOLOR
  // such as D3DCOLOR_XRGB(128, 128, 128).
  D3DRS_FOGCOLOR = 34,
  // Takes a D3DFOGMODE, as D3DRS_FOGVERTEXMODE (140) does.
  D3DRS_FOGTABLEMODE = 35,
  // Fog start, end and density are floats passed as their bit pattern in the DWORD, so 1.0f
  // travels as 0x3F800000. The point-size, point-scale and tween-factor states travel the same
  // way.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_EDGEANTIALIAS = 40,
  D3DRS_ZBIAS = 47,
  D3DRS_RANGEFOGENABLE = 48,
  // The three stencil operations take D3DSTENCILOP values and D3DRS_STENCILFUNC takes a
  // D3DCMPFUNC. The reference is compared under D3DRS_STENCILMASK, and writes are limited to the
  // bits of D3DRS_STENCILWRITEMASK.
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_WRAP0 = 128,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  // The four material sources take D3DMATERIALCOLORSOURCE values and choose between the material
  // and the vertex colours when D3DRS_COLORVERTEX is on.
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148,
  D3DRS_VERTEXBLEND = 151,
  // One bit per user clip plane: bit i enables plane i, so 0x5 turns on planes 0 and 2.
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_SOFTWAREVERTEXPROCESSING = 153,
  D3DRS_POINTSIZE = 154,
  D3DRS_POINTSIZE_MIN = 155,
  D3DRS_POINTSPRITEENABLE = 156,
  D3DRS_POINTSCALEENABLE = 157,
  D3DRS_POINTSCALE_A = 158,
  D3DRS_POINTSCALE_B = 159,
  D3DRS_POINTSCALE_C = 160,
  D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_MULTISAMPLEMASK = 162,
  D3DRS_PATCHEDGESTYLE = 163,
  D3DRS_PATCHSEGMENTS = 164,
  D3DRS_POINTSIZE_MAX = 166,
  D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
  // A mask of D3DCOLORWRITEENABLE_* bits: 0xF writes all four channels, and 0x7 leaves destination
  // alpha untouched.
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_TWEENFACTOR = 170,
  // Takes a D3DBLENDOP, which combines the source and destination terms chosen by D3DRS_SRCBLEND
  // and D3DRS_DESTBLEND.
  D3DRS_BLENDOP = 171,
};
// Every listed state is below this count (the highest is D3DRS_BLENDOP, 171), so a table of
// D3DRS_COUNT entries holds any listed D3DRENDERSTATETYPE.
constexpr DWORD D3DRS_COUNT = 180;  // render states 0..179

// Per-stage states for Get/SetTextureStageState, with a gap at 12. Argument states take D3DTA_*
// values, the op states D3DTEXTUREOP, the address states D3DTEXTUREADDRESS and the filter states
// D3DTEXTUREFILTERTYPE.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  // The bump-environment matrix entries, luminance scale and offset, and the mipmap LOD bias are
  // floats carried as bit patterns, like the float render states.
  D3DTSS_BUMPENVMAT00 = 7,
  D3DTSS_BUMPENVMAT01 = 8,
  D3DTSS_BUMPENVMAT10 = 9,
  D3DTSS_BUMPENVMAT11 = 10,
  // Combines a coordinate-set number with a D3DTSS_TCI_* generation mode.
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_BORDERCOLOR = 15,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
  D3DTSS_MIPMAPLODBIAS = 19,
  D3DTSS_MAXMIPLEVEL = 20,
  D3DTSS_MAXANISOTROPY = 21,
  D3DTSS_BUMPENVLSCALE = 22,
  D3DTSS_BUMPENVLOFFSET = 23,
  // Takes D3DTEXTURETRANSFORMFLAGS values for the matrix at D3DTS_TEXTUREn of the same stage.
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  D3DTSS_ADDRESSW = 25,
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
  D3DTSS_RESULTARG = 28,
};
// The highest listed stage state is 28 (D3DTSS_RESULTARG), so a 32-entry row per stage holds every
// one.
constexpr DWORD D3DTSS_COUNT = 32;      // stage states 0..31 per stage
// Stages are numbered 0 to 3.
constexpr DWORD D3D8_TEXTURE_STAGES = 4;  // stages the device offers

// Ops run from 1 to 26 with no 0, so D3DTEXOPCAPS(op) gives each its own bit of TextureOpCaps.
// D3DTOP_MODULATE (4) is 1 << 3 = 0x8 and D3DTOP_LERP (26) is 1 << 25, all within 32 bits.
// D3DTOP_DISABLE on a stage ends the cascade there.
enum D3DTEXTUREOP : DWORD {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,
  D3DTOP_PREMODULATE = 17,
  D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
  D3DTOP_MODULATECOLOR_ADDALPHA = 19,
  D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
  D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
  D3DTOP_BUMPENVMAP = 22,
  D3DTOP_BUMPENVMAPLUMINANCE = 23,
  D3DTOP_DOTPRODUCT3 = 24,
  D3DTOP_MULTIPLYADD = 25,
  D3DTOP_LERP = 26,
};

// Texture-stage arguments.
constexpr DWORD D3DTA_SELECTMASK = 0x0F;
// The low nibble (D3DTA_SELECTMASK) picks the source, and the 0x10 and 0x20 bits modify it. For
// example, D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12: its masked source is 2, the texture, taken as
// one minus its value.
constexpr DWORD D3DTA_DIFFUSE = 0x00;
constexpr DWORD D3DTA_CURRENT = 0x01;
constexpr DWORD D3DTA_TEXTURE = 0x02;
constexpr DWORD D3DTA_TFACTOR = 0x03;
constexpr DWORD D3DTA_SPECULAR = 0x04;
// The temporary register, which a stage writes when its D3DTSS_RESULTARG names it;
// D3DPMISCCAPS_TSSARGTEMP reports support.
constexpr DWORD D3DTA_TEMP = 0x05;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

// Texture-coordinate index: the set in the low word, a generation mode in the high word.
constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000;
// Example: D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1 is 0x30001. Masking with 0xFFFF gives back
// set 1, and masking with 0xFFFF0000 gives the mode.
constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;

// D3DTTFF_COUNTn says how many transformed coordinates the stage uses. D3DTTFF_PROJECTED is a
// separate bit, so D3DTTFF_COUNT3 | D3DTTFF_PROJECTED is 0x103 and divides the coordinates by the
// last one.
enum D3DTEXTURETRANSFORMFLAGS : DWORD {
  D3DTTFF_DISABLE = 0,
  D3DTTFF_COUNT1 = 1,
  D3DTTFF_COUNT2 = 2,
  D3DTTFF_COUNT3 = 3,
  D3DTTFF_COUNT4 = 4,
  D3DTTFF_PROJECTED = 256,
};

// For D3DTSS_MIPFILTER, D3DTEXF_NONE turns mipmapping off. The min and mag filters use POINT,
// LINEAR or ANISOTROPIC, with the last bounded by D3DTSS_MAXANISOTROPY.
enum D3DTEXTUREFILTERTYPE : DWORD {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
};

// Per-axis addressing for D3DTSS_ADDRESSU, V and W. D3DTADDRESS_BORDER returns D3DTSS_BORDERCOLOR
// outside 0..1.
enum D3DTEXTUREADDRESS : DWORD {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5,
};

// Blend factors for D3DRS_SRCBLEND and D3DRS_DESTBLEND. The BOTH values set both sides from the
// source state alone: D3DBLEND_BOTHSRCALPHA as the source factor means source alpha for the source
// and one minus source alpha for the destination.
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLEND_BOTHSRCALPHA = 12,
  D3DBLEND_BOTHINVSRCALPHA = 13,
};

enum D3DBLENDOP : DWORD {
  D3DBLENDOP_ADD = 1,
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};

// Comparisons for the depth, alpha and stencil tests. The test passes when the incoming value
// compares true against the stored or reference value, so D3DCMP_LESSEQUAL keeps fragments at or
// nearer than the stored depth.
enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};

// INCRSAT and DECRSAT clamp at the ends of the stencil range, while INCR and DECR wrap around.
enum D3DSTENCILOP : DWORD {
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5,
  D3DSTENCILOP_INVERT = 6,
  D3DSTENCILOP_INCR = 7,
  D3DSTENCILOP_DECR = 8,
};

enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// One bit per channel for D3DRS_COLORWRITEENABLE; D3DPMISCCAPS_COLORWRITEENABLE reports that the
// state is honoured.
constexpr DWORD D3DCOLORWRITEENABLE_RED = 1;
constexpr DWORD D3DCOLORWRITEENABLE_GREEN = 2;
constexpr DWORD D3DCOLORWRITEENABLE_BLUE = 4;
constexpr DWORD D3DCOLORWRITEENABLE_ALPHA = 8;

// Flexible vertex formats.
constexpr DWORD D3DFVF_RESERVED0 = 0x001;
// The position kind is a 3-bit field (bits 1 to 3), not a set of flags. Test it with (fvf &
// D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW, because D3DFVF_XYZB1 (0x6) also has the 0x4 bit set.
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
constexpr DWORD D3DFVF_XYZ = 0x002;
// Pre-transformed vertices: x and y are already in pixels, followed by depth and reciprocal w, and
// the transforms are skipped.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_XYZB1 = 0x006;
constexpr DWORD D3DFVF_XYZB2 = 0x008;
constexpr DWORD D3DFVF_XYZB3 = 0x00A;
constexpr DWORD D3DFVF_XYZB4 = 0x00C;
constexpr DWORD D3DFVF_XYZB5 = 0x00E;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_PSIZE = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// The number of coordinate sets is (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, so
// D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 (0x142) has one set. Fields lie in the order position,
// normal, point size, diffuse, specular, then the sets.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEX4 = 0x400;
constexpr DWORD D3DFVF_TEX5 = 0x500;
constexpr DWORD D3DFVF_TEX6 = 0x600;
constexpr DWORD D3DFVF_TEX7 = 0x700;
constexpr DWORD D3DFVF_TEX8 = 0x800;
constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
// Set sizes take two bits each from bit 16 up, with set s at bits 16 + 2s. The two-component
// format is 0, so 2D sets need none of these bits and D3DFVF_TEXCOORDSIZE2 ignores its set.
// D3DFVF_TEXCOORDSIZE3(1) is 1 << 18 = 0x40000, and D3DFVF_TEXCOORDSIZE1(0) is 3 << 16 = 0x30000.
constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3;
constexpr DWORD D3DFVF_TEXTUREFORMAT2 = 0;
constexpr DWORD D3DFVF_TEXTUREFORMAT3 = 1;
constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;
constexpr DWORD D3DFVF_TEXCOORDSIZE1(DWORD set) { return D3DFVF_TEXTUREFORMAT1 << (set * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE2(DWORD) { return D3DFVF_TEXTUREFORMAT2; }
constexpr DWORD D3DFVF_TEXCOORDSIZE3(DWORD set) { return D3DFVF_TEXTUREFORMAT3 << (set * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE4(DWORD set) { return D3DFVF_TEXTUREFORMAT4 << (set * 2 + 16); }

// Usage, lock, clear, creation and presentation flags.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x001;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x002;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x008;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x010;
constexpr DWORD D3DUSAGE_DONOTCLIP = 0x020;
constexpr DWORD D3DUSAGE_POINTS = 0x040;
constexpr DWORD D3DUSAGE_RTPATCHES = 0x080;
constexpr DWORD D3DUSAGE_NPATCHES = 0x100;
// Marks buffers and textures that are rewritten often, the ones locked with D3DLOCK_DISCARD or
// D3DLOCK_NOOVERWRITE; D3DCAPS2_DYNAMICTEXTURES reports dynamic texture support.
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

constexpr DWORD D3DLOCK_READONLY = 0x0010;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x0800;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
// DISCARD gives up the buffer's whole contents in exchange for fresh memory. NOOVERWRITE promises
// that the lock will not touch data already used by queued draws.
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// Bits for Clear's flags, ORed together: D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER is 3 and clears colour
// and depth at once.
constexpr DWORD D3DCLEAR_TARGET = 1;
constexpr DWORD D3DCLEAR_ZBUFFER = 2;
constexpr DWORD D3DCLEAR_STENCIL = 4;

// Behaviour flags for CreateDevice, reported back in D3DDEVICE_CREATION_PARAMETERS::BehaviorFlags.
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x04;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr DWORD D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr DWORD D3DPRESENT_INTERVAL_ONE = 1;
// The top bit, kept apart from the small counts, for FullScreen_PresentationInterval. It presents
// without waiting for vertical blank, while D3DPRESENT_INTERVAL_ONE waits for one.
constexpr DWORD D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
// A bit for D3DPRESENT_PARAMETERS::Flags that asks for a back buffer LockRect can open.
constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;

// Capability bits.
constexpr DWORD D3DCAPS2_FULLSCREENGAMMA = 0x00020000;
constexpr DWORD D3DCAPS2_CANRENDERWINDOWED = 0x00080000;
constexpr DWORD D3DCAPS2_CANCALIBRATEGAMMA = 0x00100000;
constexpr DWORD D3DCAPS2_CANMANAGERESOURCE = 0x10000000;
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x00000010;
constexpr DWORD D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x00000040;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200;
constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x00000400;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x00080000;
constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x00100000;
constexpr DWORD D3DPMISCCAPS_MASKZ = 0x00000002;
constexpr DWORD D3DPMISCCAPS_LINEPATTERNREP = 0x00000004;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040;
constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x00000080;
constexpr DWORD D3DPMISCCAPS_TSSARGTEMP = 0x00000400;
constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x00000800;
constexpr DWORD D3DPRASTERCAPS_DITHER = 0x00000001;
constexpr DWORD D3DPRASTERCAPS_PAT = 0x00000008;
constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x00000010;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x00000100;
constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x00002000;
constexpr DWORD D3DPRASTERCAPS_ZBIAS = 0x00004000;
constexpr DWORD D3DPRASTERCAPS_FOGRANGE = 0x00010000;
constexpr DWORD D3DPRASTERCAPS_ANISOTROPY = 0x00020000;
constexpr DWORD D3DPRASTERCAPS_WBUFFER = 0x00040000;
constexpr DWORD D3DPRASTERCAPS_WFOG = 0x00100000;
constexpr DWORD D3DPRASTERCAPS_ZFOG = 0x00200000;
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
// With POW2 set, NONPOW2CONDITIONAL allows other sizes under limits such as clamped addressing and
// no mipmaps; without POW2, any size is allowed.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;
constexpr DWORD D3DPTEXTURECAPS_ALPHAPALETTE = 0x00000080;
constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100;
constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x00000400;
constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x00004000;
constexpr DWORD D3DPTEXTURECAPS_MIPCUBEMAP = 0x00010000;
// The MIN, MIP and MAG filter bits sit in separate bytes (0x0000xx00, 0x00xx0000, 0xxx000000) of
// TextureFilterCaps and of the cube and volume filter fields.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x00000100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x00010000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x01000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x04000000;
// Texture operation caps: bit (op - 1) for every D3DTOP_* value.
constexpr DWORD D3DTEXOPCAPS(DWORD op) { return 1u << (op - 1); }

// ---------------------------------------------------------------------------------------------
// Records
struct D3DVECTOR {
  float x, y, z;
};
struct D3DCOLORVALUE {
  float r, g, b, a;
};
struct D3DRECT {
  LONG x1, y1, x2, y2;
};
// Each _rc name aliases m[r-1][c-1], so _41 is m[3][0]. With row vectors multiplied on the left (v
// * M), a translation sits in _41, _42 and _43.
struct D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};
struct D3DVIEWPORT8 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};
struct D3DMATERIAL8 {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  float Power;
};
// Which fields count depends on Type. Directional lights use Direction; point lights use Position,
// Range and the three attenuation terms; spot lights use all of these plus Falloff and the cone
// angles Theta (inner) and Phi (outer), in radians.
struct D3DLIGHT8 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DDISPLAYMODE {
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
};
// Passed to CreateDevice, Reset and CreateAdditionalSwapChain. A non-zero Windowed shows the
// device in hDeviceWindow, and the two FullScreen_ fields matter only when it is zero. With
// EnableAutoDepthStencil set, a depth buffer of AutoDepthStencilFormat comes with the back buffer.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth, BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT FullScreen_PresentationInterval;
};
struct D3DDEVICE_CREATION_PARAMETERS {
  UINT AdapterOrdinal;
  D3DDEVTYPE DeviceType;
  HWND hFocusWindow;
  DWORD BehaviorFlags;
};
// Driver and Description are fixed char buffers that hold at most 511 characters before the
// terminating null.
struct D3DADAPTER_IDENTIFIER8 {
  char Driver[512];
  char Description[512];
  LONGLONG DriverVersion;
  DWORD VendorId, DeviceId, SubSysId, Revision;
  GUID DeviceIdentifier;
  DWORD WHQLLevel;
};
// Size is in bytes; Width and Height are those of the described level or surface.
struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  UINT Width, Height;
};
struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};
struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};
// Pitch is the byte distance between row starts and may exceed width times bytes per pixel, so row
// y begins at static_cast<BYTE*>(pBits) + y * Pitch. For DXT formats, a row is a row of 4x4
// blocks.
struct D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
};
// Only declared, so Present's dirty-region argument can only be passed as a pointer, usually null.
struct RGNDATA;

// Filled by GetDeviceCaps on both the Direct3D object and the device. Each DWORD mask is read with
// the matching caps constants above, and TextureOpCaps with D3DTEXOPCAPS.
struct D3DCAPS8 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps, PrimitiveMiscCaps;
  DWORD RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps, ShadeCaps;
  DWORD TextureCaps, TextureFilterCaps, CubeTextureFilterCaps, VolumeTextureFilterCaps;
  DWORD TextureAddressCaps, VolumeTextureAddressCaps, LineCaps;
  DWORD MaxTextureWidth, MaxTextureHeight, MaxVolumeExtent, MaxTextureRepeat;
  DWORD MaxTextureAspectRatio, MaxAnisotropy;
  float MaxVertexW, GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom, ExtentsAdjust;
  DWORD StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages, MaxSimultaneousTextures;
  DWORD VertexProcessingCaps, MaxActiveLights, MaxUserClipPlanes, MaxVertexBlendMatrices;
  DWORD MaxVertexBlendMatrixIndex;
  float MaxPointSize;
  DWORD MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride;
  DWORD VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
  float MaxPixelShaderValue;
};

// ---------------------------------------------------------------------------------------------
// Interfaces, and the identities QueryInterface and GetContainer take. Nothing outside the
// process compares the identities, so their values are our own.
constexpr IID MakeD3D8Iid(DWORD n) {
  // Identities differ only in Data1, which is 0x7D3D8000 + n, while the other fields are the same
  // for all. n runs from 0 to 9 below, so IID_IDirect3DSwapChain8 has Data1 0x7D3D8009.
  return {0x7D3D8000u + n, 0x7D38, 0x0008, {'T', 'i', 'd', 'e', 'w', 'a', 'k', 'e'}};
}
inline constexpr IID IID_IDirect3D8 = MakeD3D8Iid(0);
inline constexpr IID IID_IDirect3DDevice8 = MakeD3D8Iid(1);
inline constexpr IID IID_IDirect3DResource8 = MakeD3D8Iid(2);
inline constexpr IID IID_IDirect3DBaseTexture8 = MakeD3D8Iid(3);
inline constexpr IID IID_IDirect3DTexture8 = MakeD3D8Iid(4);
inline constexpr IID IID_IDirect3DCubeTexture8 = MakeD3D8Iid(5);
inline constexpr IID IID_IDirect3DSurface8 = MakeD3D8Iid(6);
inline constexpr IID IID_IDirect3DVertexBuffer8 = MakeD3D8Iid(7);
inline constexpr IID IID_IDirect3DIndexBuffer8 = MakeD3D8Iid(8);
inline constexpr IID IID_IDirect3DSwapChain8 = MakeD3D8Iid(9);

struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DSurface8;

// Every interface destructor is protected, so no holder can delete an object through these
// pointers. Lifetime goes through IUnknown's reference count, and each object handed out by a
// Create call carries a reference the caller must release.
struct IDirect3DResource8 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual DWORD SetPriority(DWORD priority) = 0;
  virtual DWORD GetPriority() = 0;
  virtual void PreLoad() = 0;
  virtual D3DRESOURCETYPE GetType() = 0;

 protected:
  ~IDirect3DResource8() = default;
};

// Level 0 is the full-size image, and each further level halves both sides down to 1. So a 256x64
// texture with all levels has 9, from 256x64 down to 1x1.
struct IDirect3DBaseTexture8 : IDirect3DResource8 {
  virtual DWORD SetLOD(DWORD lod) = 0;
  virtual DWORD GetLOD() = 0;
  virtual DWORD GetLevelCount() = 0;

 protected:
  ~IDirect3DBaseTexture8() = default;
};

// Each LockRect pairs with an UnlockRect on the same level, and a null rect locks the whole level.
// AddDirtyRect marks a region for the next UpdateTexture from this texture.
struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
  virtual HRESULT AddDirtyRect(const RECT* rect) = 0;

 protected:
  ~IDirect3DTexture8() = default;
};

// Works like IDirect3DTexture8, except that each level call also names one of the six faces.
struct IDirect3DCubeTexture8 : IDirect3DBaseTexture8 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                           DWORD flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
  virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) = 0;

 protected:
  ~IDirect3DCubeTexture8() = default;
};

// Surfaces derive straight from IUnknown, so they have no priority or type. GetContainer answers
// with the texture or device that owns the surface, asked for by identity.
struct IDirect3DSurface8 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual HRESULT GetContainer(REFIID riid, void** container) = 0;
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;

 protected:
  ~IDirect3DSurface8() = default;
};

// Lock hands out through data a pointer at offset into the buffer, and Unlock must follow before
// the buffer is drawn from.
struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DVertexBuffer8() = default;
};

struct IDirect3DIndexBuffer8 : IDirect3DResource8 {
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DIndexBuffer8() = default;
};

// Extra chains come from CreateAdditionalSwapChain; their Present and GetBackBuffer work like the
// device's own.
struct IDirect3DSwapChain8 : IUnknown {
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) = 0;
  virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;

 protected:
  ~IDirect3DSwapChain8() = default;
};

// Drawing goes between BeginScene and EndScene, and Present then shows the back buffer. After a
// loss, TestCooperativeLevel answers DEVICELOST, then DEVICENOTRESET, when Reset with present
// parameters restores the device.
struct IDirect3DDevice8 : IUnknown {
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual UINT GetAvailableTextureMem() = 0;
  virtual HRESULT ResourceManagerDiscardBytes(DWORD bytes) = 0;
  virtual HRESULT GetDirect3D(IDirect3D8** d3d) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
  virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
  virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp, IDirect3DSwapChain8** swapChain) = 0;
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* pp) = 0;
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) = 0;
  virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;

  // A levels value of 0 asks for the full mipmap chain down to 1x1.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture8** texture) = 0;
  virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture8** texture) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** buffer) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer8** buffer) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                     BOOL lockable, IDirect3DSurface8** surface) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) = 0;
  virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) = 0;
  // Copies count rectangles from source to dest, each landing at its matching point. A count of 0
  // with null arrays copies the whole surface to the same place.
  virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                            IDirect3DSurface8* dest, const POINT* destPoints) = 0;
  virtual HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) = 0;

  virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) = 0;
  virtual HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // With count 0 and rects null, the whole viewport is cleared. color goes to the target, z (0..1)
  // to depth and stencil to the stencil buffer, each only when its D3DCLEAR_ bit is in flags.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT ValidateDevice(DWORD* passes) = 0;
  virtual HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) = 0;
  virtual HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) = 0;
  virtual HRESULT SetCurrentTexturePalette(UINT paletteNumber) = 0;
  virtual HRESULT GetCurrentTexturePalette(UINT* paletteNumber) = 0;

  // Reads vertices from the buffer bound to stream 0 by SetStreamSource, starting at startVertex.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // Reads indices from startIndex in the buffer set by SetIndices and adds that call's
  // baseVertexIndex to each. minIndex and numVertices bound the vertices the indices reach.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                       UINT primitiveCount) = 0;
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                  UINT stride) = 0;
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                         const void* vertices, UINT stride) = 0;

  virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                     DWORD usage) = 0;
  // On the fixed-function road, the handle is an FVF code such as D3DFVF_XYZ | D3DFVF_TEX1, not a
  // created shader.
  virtual HRESULT SetVertexShader(DWORD handle) = 0;
  virtual HRESULT GetVertexShader(DWORD* handle) = 0;
  virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
  virtual HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) = 0;
  // stride is the byte size of one vertex, for example 24 for D3DFVF_XYZ | D3DFVF_DIFFUSE |
  // D3DFVF_TEX1 (12 + 4 + 8).
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) = 0;
  virtual HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
  virtual HRESULT SetPixelShader(DWORD handle) = 0;
  virtual HRESULT GetPixelShader(DWORD* handle) = 0;
  virtual HRESULT DeletePixelShader(DWORD handle) = 0;
  virtual HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) = 0;

 protected:
  ~IDirect3DDevice8() = default;
};

// Adapter arguments are ordinals below GetAdapterCount. The Check calls answer with an HRESULT,
// D3D_OK when the combination is accepted.
struct IDirect3D8 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter) = 0;
  virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  // Level n is accepted when bit n of the adapter's multiSampleLevels is set.
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                             BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* pp, IDirect3DDevice8** device) = 0;

 protected:
  ~IDirect3D8() = default;
};

// The Direct3D object; null when the SDK version is not ours (120) or no adapter can be had.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);

// ---------------------------------------------------------------------------------------------
// Test seams. The adapter is data: tests replace it to script modes, formats, caps and
// multisample levels; the defaults answer for the machine the program runs on.
struct D3D8Adapter {
  std::string description = "Tidewake OpenGL 3.3 adapter";
  std::string driver = "tidewake-gl";
  D3DDISPLAYMODE desktop{};
  std::vector<D3DDISPLAYMODE> modes;
  D3DCAPS8 caps{};
  std::vector<D3DFORMAT> textureFormats;       // CheckDeviceFormat for textures and cube textures
  std::vector<D3DFORMAT> renderTargetFormats;  // ... with D3DUSAGE_RENDERTARGET
  std::vector<D3DFORMAT> depthFormats;         // ... with D3DUSAGE_DEPTHSTENCIL
  std::vector<D3DFORMAT> displayFormats;       // adapter (display) formats the device runs on
  // For example, 0x14 sets bits 2 and 4 and accepts D3DMULTISAMPLE_2_SAMPLES and
  // D3DMULTISAMPLE_4_SAMPLES; 16 samples needs bit 16, 0x10000.
  DWORD multiSampleLevels = 0;                 // bit n: level n accepted by CheckDeviceMultiSampleType
};

D3D8Adapter D3D8DefaultAdapter();                      // what this machine offers
void D3D8SetAdapters(const std::vector<D3D8Adapter>& adapters);  // scripted adapters
void D3D8ResetAdapters();                              // back to the machine's own

// Decode DXT on the processor even where the GL driver takes the blocks (tests both roads).
void D3D8ForceProcessorDXT(bool force);

// The call trace: every device call with its arguments, one line each ("SetRenderState(27,1)").
// Objects print as "#<serial>", null as "0".
void D3D8StartTrace(IDirect3DDevice8* device);
std::vector<std::string> D3D8TakeTrace(IDirect3DDevice8* device);

// Device loss: LoseDevice makes the device lost (TestCooperativeLevel answers DEVICELOST,
// Present fails); AllowReset then makes it answer DEVICENOTRESET until Reset.
void D3D8LoseDevice(IDirect3DDevice8* device);
void D3D8AllowReset(IDirect3DDevice8* device);
// The next `count` resource creations fail with `result` (e.g. D3DERR_OUTOFVIDEOMEMORY).
void D3D8FailCreations(IDirect3DDevice8* device, HRESULT result, int count);
// The next `count` vertex- or index-buffer locks fail with `result`, handing out no pointer.
void D3D8FailBufferLocks(IDirect3DDevice8* device, HRESULT result, int count);

// What the device sent GL for the last presented frame (from one Present to the next): draw calls,
// texture binds, program binds, fixed-function state groups sent (raster, viewport, blend, depth,
// stencil: a few GL calls each), sampler calls (parameters and binds) and uniforms sent; and
// whether it reached the window by a copy of the back buffer's texture (1) rather than drawn in
// the window and swapped (0).
struct D3D8FrameCounts {
  UINT draws = 0;
  UINT textureBinds = 0;
  UINT programBinds = 0;
  UINT stateGroups = 0;
  UINT samplerCalls = 0;
  UINT uniformCalls = 0;
  // Only 0 or 1 here. D3D8KeepBackBufferOffscreen(device, true) forces the copy road, giving 1.
  UINT presentCopies = 0;
};
// Returns a copy, so later frames cannot change counts already taken.
D3D8FrameCounts D3D8LastFrameCounts(IDirect3DDevice8* device);
// The GLSL fragment program the device generated for the fixed-function state of its last draw;
// empty before the first.
std::string D3D8LastFragmentProgram(IDirect3DDevice8* device);
// The device's back buffer is drawn in its window when it can be; this keeps it in a texture
// presented by a copy, as for a window that is not shown (tests compare both roads).
void D3D8KeepBackBufferOffscreen(IDirect3DDevice8* device, bool offscreen);

// The current render target's pixels as A8R8G8B8, rows top first.
bool D3D8ReadRenderTarget(IDirect3DDevice8* device, UINT* width, UINT* height, std::vector<DWORD>* pixels);

// Objects made by the device and not yet released, and how often the device was released by its
// last outside holder while such objects lived (each time is also reported on stderr when
// TIDEWAKE_DEBUG is set).
UINT D3D8LiveObjects(IDirect3DDevice8* device);
// Takes no device, so the count is for the whole process, summed over every device.
UINT D3D8LeakReports();
