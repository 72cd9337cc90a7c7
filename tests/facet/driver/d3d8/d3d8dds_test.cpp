// ".dds" files on the Direct3D 8 driver: compressed and plain textures, the decode road for a
// device without the format, and hostile files.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8dxttex.h"
#include "facet/engine_fixture.h"

namespace d3d8drivertest {
namespace {

namespace fs = std::filesystem;

// "DDS ", then the 124-byte header with the fields this reader looks at, then `data`.
std::vector<uint8_t> DDSFile(uint32_t width, uint32_t height, uint32_t formatFlags, uint32_t fourCC, uint32_t bits,
                             uint32_t redMask, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes = {'D', 'D', 'S', ' '};
  std::vector<uint32_t> header(31, 0);
  header[0] = 124;
  header[1] = 0x1 | 0x2 | 0x4 | 0x1000;
  header[2] = height;
  header[3] = width;
  header[18] = 32;
  header[19] = formatFlags;
  header[20] = fourCC;
  header[21] = bits;
  header[22] = redMask;
  header[26] = 0x1000;
  for (uint32_t word : header) putU32(bytes, word);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

class DDSTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    folder = fs::temp_directory_path() / ("tidewake-dds-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    fs::remove_all(folder);
    DriverTest::TearDown();
  }
  void StartOn(const D3D8Adapter& adapter) {
    Script({adapter});
    ASSERT_TRUE(Start());
    baimage_SetPath((folder.string() + "/").c_str());
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder / (name + ".dds"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
  }
  fs::path folder;
};

// One 4 x 4 DXT1 block: red and blue endpoints, row 0 takes index 1.
const std::vector<uint8_t> dxt1Block = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x00, 0x00, 0x00};

TEST_F(DDSTest, ACompressedFileKeepsItsBlocksOnADeviceThatTakesThem) {
  StartOn(BaseAdapter());
  Write("scales", DDSFile(4, 4, 0x4, D3DFMT_DXT1, 0, 0, dxt1Block));
  auto texture = owned(d3d8dxttex_TextureReadDDS("scales"));
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->name, "scales");
  EXPECT_EQ(d3d8dxttex_RasterIsCompressed(texture->raster), 1);
  uint8_t* blocks = baraster_Lock(texture->raster, 0, RASTER_LOCKREAD);
  ASSERT_NE(blocks, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(blocks, blocks + 8), dxt1Block);
  baraster_Unlock(texture->raster);
}

TEST_F(DDSTest, WithoutTheFormatTheFirstSurfaceIsDecoded) {
  D3D8Adapter adapter = BaseAdapter();
  std::erase(adapter.textureFormats, D3DFMT_DXT1);
  StartOn(adapter);
  Write("scales", DDSFile(4, 4, 0x4, D3DFMT_DXT1, 0, 0, dxt1Block));
  auto texture = owned(d3d8dxttex_TextureReadDDS("scales"));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(d3d8dxttex_RasterIsCompressed(texture->raster), 0);
  EXPECT_EQ(texture->raster->format & (RASTER_PIXELFORMATMASK >> 8), RASTER_FORMAT_565 >> 8) << "no transparent pixel";
  uint8_t texel[4];
  ASSERT_NE(baimras_RasterGetPixelRGBA(texel, texture->raster, 0, 0), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{0, 0, 248, 255}));
  ASSERT_NE(baimras_RasterGetPixelRGBA(texel, texture->raster, 0, 1), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{248, 0, 0, 255}));
}

TEST_F(DDSTest, APlainFileFillsItsRows) {
  StartOn(BaseAdapter());
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 4; ++i) {
    putU32(pixels, 0xFF000000u | static_cast<uint32_t>(i * 0x102030));  // X8R8G8B8
  }
  Write("plain", DDSFile(2, 2, 0x40, 0, 32, 0xFF0000, pixels));
  auto texture = owned(d3d8dxttex_TextureReadDDS("plain"));
  ASSERT_NE(texture, nullptr);
  uint8_t texel[4];
  ASSERT_NE(baimras_RasterGetPixelRGBA(texel, texture->raster, 1, 1), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{0x30, 0x60, 0x90, 255}));
}

TEST_F(DDSTest, HostileFilesAreRefused) {
  StartOn(BaseAdapter());
  std::vector<uint8_t> wrongMagic = DDSFile(4, 4, 0x4, D3DFMT_DXT1, 0, 0, dxt1Block);
  wrongMagic[3] = 'X';
  std::vector<uint8_t> noFlags = DDSFile(4, 4, 0x4, D3DFMT_DXT1, 0, 0, dxt1Block);
  std::memset(noFlags.data() + 8, 0, 4);
  std::vector<uint8_t> manyLevels = DDSFile(4, 4, 0x4, D3DFMT_DXT1, 0, 0, dxt1Block);
  manyLevels[8 + 2] = 0x02;  // the mip-count flag
  manyLevels[4 + 24] = 200;
  std::vector<uint8_t> cut = DDSFile(4, 4, 0x4, D3DFMT_DXT1, 0, 0, {});
  cut.resize(60);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"another magic", wrongMagic},
      {"no size flags", noFlags},
      {"cut inside the header", cut},
      {"blocks missing", DDSFile(4, 4, 0x4, D3DFMT_DXT1, 0, 0, {1, 2, 3})},
      {"blocks missing on the decode road", DDSFile(8, 8, 0x4, D3DFMT_DXT5, 0, 0, {1, 2, 3})},
      {"no width", DDSFile(0, 4, 0x4, D3DFMT_DXT1, 0, 0, dxt1Block)},
      {"a huge size", DDSFile(0x40000000, 0x40000000, 0x4, D3DFMT_DXT3, 0, 0, dxt1Block)},
      {"an unknown FourCC", DDSFile(4, 4, 0x4, MAKEFOURCC('A', 'T', 'I', '2'), 0, 0, dxt1Block)},
      {"an unknown mask", DDSFile(2, 2, 0x40, 0, 32, 0x00FF00, std::vector<uint8_t>(16, 1))},
      {"bits that disagree with the mask", DDSFile(2, 2, 0x40, 0, 16, 0xFF0000, std::vector<uint8_t>(16, 1))},
      {"rows missing", DDSFile(2, 2, 0x40, 0, 32, 0xFF0000, std::vector<uint8_t>(9, 1))},
      {"more levels than data", manyLevels},
  };
  for (const auto& c : cases) {
    Write("bad", c.bytes);
    EXPECT_EQ(d3d8dxttex_TextureReadDDS("bad"), nullptr) << c.what;
    ErrorRecord e;
    baerr_ErrorGet(&e);
  }
  EXPECT_EQ(d3d8dxttex_TextureReadDDS("absent"), nullptr);
}

// A cube's faces are square: a file whose header gives a cube 4 wide and 8 high (two block rows a
// face, where the device's faces hold one) is refused without a row written past a face. The same
// cube 4 high reads.
TEST_F(DDSTest, ACubeWhoseFacesAreNotSquareIsRefusedWithoutWritingPastThem) {
  StartOn(BaseAdapter());
  for (const uint32_t height : {8u, 4u}) {
    std::vector<uint8_t> bytes;
    for (int face = 0; face < 6; ++face) {
      for (uint32_t row = 0; row < height / 4; ++row) bytes.insert(bytes.end(), dxt1Block.begin(), dxt1Block.end());
    }
    bytes = DDSFile(4, height, 0x4, D3DFMT_DXT1, 0, 0, bytes);
    bytes[4 + 104] |= 0x8;  // complex
    bytes[4 + 109] = 0xFE;  // every face (caps2 0xFE00)
    Write("cube", bytes);
    auto texture = owned(d3d8dxttex_TextureReadDDS("cube"));
    ErrorRecord e;
    baerr_ErrorGet(&e);
    if (height == 8) {
      EXPECT_EQ(texture, nullptr);
    } else {
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(d3d8raster_GetExt(texture->raster)->cube, 1);
    }
  }
}

// A file is read whole before a texture is made for it: one whose header gives 3080 x 4 blocks of
// DXT5 in two levels but holds a few bytes of them, plain or compressed, on a device that takes
// the format and on one that does not, is refused with no texture asked of the device.
TEST_F(DDSTest, AFileWhoseSurfacesAreNotAllThereIsRefusedBeforeATextureIsMade) {
  for (const bool dxt : {true, false}) {
    D3D8Adapter adapter = BaseAdapter();
    if (!dxt) std::erase(adapter.textureFormats, D3DFMT_DXT5);
    StartOn(adapter);
    std::vector<uint8_t> dxt5 = DDSFile(3080, 4, 0x4, D3DFMT_DXT5, 0, 0, std::vector<uint8_t>(22, 0x5A));
    dxt5[8 + 2] = 0x02;  // the mip-count flag
    dxt5[4 + 24] = 2;
    std::vector<uint8_t> plain = DDSFile(3080, 4, 0x40, 0, 32, 0xFF0000, std::vector<uint8_t>(22, 0x5A));
    plain[8 + 2] = 0x02;
    plain[4 + 24] = 2;
    for (const auto& [what, bytes] : {std::pair{"DXT5", dxt5}, std::pair{"plain", plain}}) {
      Write("cut", bytes);
      Trace();
      EXPECT_EQ(d3d8dxttex_TextureReadDDS("cut"), nullptr) << what << (dxt ? " on a DXT device" : "");
      ErrorRecord e;
      baerr_ErrorGet(&e);
      EXPECT_EQ(Calls("CreateTexture("), std::vector<std::string>{}) << what << (dxt ? " on a DXT device" : "");
    }
    Stop();
  }
}

}  // namespace
}  // namespace d3d8drivertest
