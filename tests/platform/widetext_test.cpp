// The code page maps 8-bit bytes and 16-bit units one to one, so texts survive the round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/widetext.h"

namespace {

// Bytes 1 to 255 are converted with a length of -1, so the terminating zero is counted too: 255
// characters plus the terminator give the expected 256, and each unit must equal its own byte
// value.
TEST(WideText, EveryByteValueSurvivesTheRoundTrip) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  std::vector<WCHAR> wide(bytes.size() + 1);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, wide.data(), static_cast<int>(wide.size())), 256);
  for (int b = 1; b < 256; ++b) ASSERT_EQ(wide[b - 1], b) << "byte " << b;
  std::vector<char> back(wide.size());
  // The way back is also asked with a length of -1, so the terminator is written as well and
  // back.data() can be read as a C string.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, back.data(), static_cast<int>(back.size()), nullptr,
                                nullptr),
            256);
  EXPECT_EQ(std::string(back.data()), bytes);
  // Byte 0 too, with an explicit length.
  const char zero = 0;
  // The unit starts at 1, so reading 0 afterwards shows that the call wrote the zero byte and did
  // not leave the unit as it was.
  WCHAR unit = 1;
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, &zero, 1, &unit, 1), 1);
  EXPECT_EQ(unit, 0);
}

TEST(WideText, ASizeOfZeroAnswersTheSizeAndAShortBufferGetsNothing) {
  // With a null buffer and a size of 0 the call answers the size needed: the four letters plus the
  // terminator give 5 with length -1, while an explicit length of 4 counts no terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Bass", -1, nullptr, 0), 5);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Bass", 4, nullptr, 0), 4);
  WCHAR wide[4] = {u'x', u'x', u'x', u'x'};
  // The 4-unit buffer is one short of the 5 needed, so the call returns 0 and writes no partial
  // text.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Bass", -1, wide, 4), 0);
  EXPECT_EQ(wide[0], u'x') << "a refused conversion writes nothing";
  const WCHAR text[] = u"Lake";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 5);
  char narrow[3] = {'x', 'x', 'x'};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(narrow[0], 'x');
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "Bass", -1, wide, 4), 0) << "only the system code page";
}

TEST(WideText, AUnitAboveTwoFiftyFiveBecomesTheDefaultCharacter) {
  const WCHAR text[] = {u'a', u'\u20AC', u'b', 0};
  char narrow[4];
  BOOL used = FALSE;
  // The euro sign is above 255, so it becomes '?', and `used` is set; the count of 4 includes the
  // terminator.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, 4, nullptr, &used), 4);
  EXPECT_STREQ(narrow, "a?b");
  EXPECT_TRUE(used);
  const char star = '*';
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, 4, &star, &used), 4);
  EXPECT_STREQ(narrow, "a*b");
}

}  // namespace
