// The data set's polygon fill (tools/gamedata/artdraw.h): the even-odd rule at pixel centres, on a
// small frame, for shapes whose pixels are worked out by hand.
#include "tools/gamedata/artdraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PolygonCase {
  const char* name;
  std::vector<float> xy;
  const char* mask;  // rows of the 8 x 6 frame, '#' where the fill colour lands
};

std::string FilledMask(const ArtFrame& f) {
  std::string mask;
  for (int32_t y = 0; y < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) mask += Get(f, x, y).r == kWhite.r ? '#' : '.';
    mask += '\n';
  }
  return mask;
}

const PolygonCase kPolygons[] = {
    {"Rectangle", {1, 1, 7, 1, 7, 5, 1, 5},
     "........\n"
     ".######.\n"
     ".######.\n"
     ".######.\n"
     ".######.\n"
     "........\n"},
    {"Triangle", {0, 0, 8, 0, 0, 6},
     "#######.\n"
     "######..\n"
     "#####...\n"
     "###.....\n"
     "##......\n"
     "#.......\n"},
    // An inner square joined to the outer one by an edge walked both ways: even-odd leaves a hole.
    {"HoleByEvenOdd", {1, 1, 7, 1, 7, 5, 1, 5, 1, 1, 3, 2, 3, 4, 5, 4, 5, 2, 3, 2},
     "........\n"
     ".######.\n"
     ".##..##.\n"
     ".##..##.\n"
     ".######.\n"
     "........\n"},
    {"ClippedByTheFrame", {-2, -2, 4, -2, 4, 3, -2, 3},
     "####....\n"
     "####....\n"
     "####....\n"
     "........\n"
     "........\n"
     "........\n"},
    // Top and bottom edges on pixel centres: a centre on the top edge is inside, on the bottom one
    // outside.
    {"EdgesOnPixelCentres", {1, 0.5f, 7, 0.5f, 7, 3.5f, 1, 3.5f},
     ".######.\n"
     ".######.\n"
     ".######.\n"
     "........\n"
     "........\n"
     "........\n"},
    // Top and bottom corners lie on pixel centres: those rows take nothing.
    {"CornersOnPixelCentres", {4, 0.5f, 7.5f, 3, 4, 5.5f, 0.5f, 3},
     "........\n"
     "...##...\n"
     ".######.\n"
     ".######.\n"
     "...##...\n"
     "........\n"},
};

class FillPolygonTest : public testing::TestWithParam<PolygonCase> {};

TEST_P(FillPolygonTest, FillsThePixelsWhoseCentresLieInsideByTheEvenOddRule) {
  const PolygonCase& c = GetParam();
  ArtFrame f = Blank(8, 6, kBlack);
  FillPolygon(f, c.xy.data(), static_cast<int32_t>(c.xy.size() / 2), kWhite);
  EXPECT_EQ(FilledMask(f), c.mask);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FillPolygonTest, testing::ValuesIn(kPolygons),
                         [](const testing::TestParamInfo<PolygonCase>& info) { return std::string(info.param.name); });

}  // namespace
