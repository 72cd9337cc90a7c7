// The engine's first frame: the cleared colour, a triangle and a line at known pixels, from the
// library and from the program's PNG.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "picture.h"
#include "platform/gl_test_setup.h"
#include "tools/firstframe/firstframe.h"

namespace {

uint32_t rgbAt(const FirstFrame& f, int x, int y) { return f.argb[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF; }

// The known pixels of a 160 x 120 frame.
void expectKnownPixels(const FirstFrame& f) {
  ASSERT_EQ(f.width, 160);
  ASSERT_EQ(f.height, 120);
  const uint32_t clear = FIRSTFRAME_CLEAR & 0xFFFFFF;
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{159, 0}, std::pair{0, 119}, std::pair{159, 119},
                             std::pair{20, 30}, std::pair{140, 30}}) {
    EXPECT_EQ(rgbAt(f, x, y), clear) << x << "," << y;
  }
  // Inside the triangle near each corner its colour leads.
  const uint32_t top = rgbAt(f, 80, 25), left = rgbAt(f, 30, 88), right = rgbAt(f, 130, 88);
  EXPECT_GT(top >> 16 & 0xFF, top >> 8 & 0xFF);
  EXPECT_GT(top >> 16 & 0xFF, top & 0xFF);
  EXPECT_GT(left & 0xFF, left >> 16 & 0xFF);
  EXPECT_GT(right >> 8 & 0xFF, right >> 16 & 0xFF);
  // The line along row 108, from column 16 to 143.
  for (int x = 17; x < 143; ++x) ASSERT_EQ(rgbAt(f, x, 108), FIRSTFRAME_LINE & 0xFFFFFF) << x;
  EXPECT_EQ(rgbAt(f, 80, 107), clear);
  EXPECT_EQ(rgbAt(f, 80, 109), clear);
  EXPECT_EQ(rgbAt(f, 10, 108), clear);
}

TEST(FirstFrame, HoldsTheClearColourATriangleAndALine) {
  ASSERT_TRUE(PrepareGLForTests());
  FirstFrame frame;
  std::string error;
  ASSERT_TRUE(FirstFrameDraw(160, 120, &frame, &error)) << error;
  expectKnownPixels(frame);
}

TEST(FirstFrame, TheProgramWritesItAsAPng) {
  // The program draws through OpenGL as the tests do (softpipe under the sanitizers).
  ASSERT_TRUE(PrepareGLForTests());
  const std::string path = PicturePath("first_frame_program.png");
  std::remove(path.c_str());
  const pid_t pid = fork();
  if (pid == 0) {
    execl(TIDEWAKE_FIRSTFRAME, "firstframe", path.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(PictureReadPng(path, width, height, rgba));
  FirstFrame read;
  read.width = width;
  read.height = height;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    read.argb.push_back(0xFF000000u | uint32_t{rgba[i]} << 16 | uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
  }
  expectKnownPixels(read);
}

}  // namespace
