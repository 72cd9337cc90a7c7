/*
 * Checks the string table's reverse character search on a fixed path: each case expects a pointer
 * to the last match, null when the character is absent, and the terminator at offset 20 when
 * searching for zero.
 */
#include "facet/core/bafsys.h"

#include <gtest/gtest.h>

#include "facet/engine_fixture.h"

using StringTableTest = EngineTest;

TEST_F(StringTableTest, TheReverseCharacterSearchFindsTheLastOne) {
  const StringFunctions* strings = bastring_GetStringInterface();
  const char path[] = "lakes\\north\\dock.bsp";
  struct Case {
    int c;
    const char* expected;
  };
  const Case cases[] = {
      {'\\', path + 11}, {'l', path + 0}, {'p', path + 19}, {'o', path + 13}, {'z', nullptr}, {0, path + 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strings->strrchr(path, c.c), c.expected) << "'" << static_cast<char>(c.c) << "'";
  }
  EXPECT_EQ(strings->strrchr("", 'a'), nullptr);
}
