// The engine's first frame: the cleared colour, a triangle and a line at known pixels, from the
// library and from the program's PNG, both equal to the golden frame.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  EXPECT_TRUE(MatchesGolden(PictureFromARGB(frame.argb.data(), frame.width, frame.height),
                            "tools/firstframe/first_frame.png", {2, 0.001}));
}

TEST(FirstFrame, TheProgramWritesTheGoldenFrame) {
  // The program draws through OpenGL as the tests do (softpipe under the sanitizers).
  ASSERT_TRUE(PrepareGLForTests());
  const std::string path = PictureOutputPath("first_frame_program.png");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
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
  Picture picture;
  ASSERT_TRUE(ReadPng(path, &picture));
  FirstFrame read;
  read.width = picture.width;
  read.height = picture.height;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) read.argb.push_back(picture.At(x, y));
  }
  expectKnownPixels(read);
  // Softpipe and llvmpipe draw it alike; a few edge pixels may still fall otherwise elsewhere.
  EXPECT_TRUE(MatchesGolden(picture, "tools/firstframe/first_frame.png", {2, 0.001}));
}

}  // namespace
