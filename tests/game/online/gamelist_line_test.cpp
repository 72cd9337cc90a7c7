// A listed game's line keeps its five columns whatever name a host on the network sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/online/mpscreens.h"

namespace {

// Columns splits at each tab, so n tabs give n+1 columns and an empty line gives one empty column;
// a tab left in a name would push the count past five.
std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns(1);
  for (char c : line) {
    if (c == '\t')
      columns.emplace_back();
    else
      columns.back() += c;
  }
  return columns;
}

struct NameCase {
  const char* what;
  std::string session;
  std::string name;  // as listed
  std::string host;
};

TEST(GameListLine, ANameFromAnyHostIsCutToWhatAPlayerTypesAndKeepsEveryColumn) {
  const std::string longName(200, 'W');
  // Each session is a kind letter, the name, '+' and the host: a 200-character name or host must
  // come back cut to MPHOST_NAME_CHARS, and a tab or line break in either must show as a space.
  const NameCase cases[] = {
      {"a name of 200 characters", "T" + longName + "+Bob", std::string(MPHOST_NAME_CHARS, 'W'), "Bob"},
      {"a host of 200 characters", "FLake+" + longName, "Lake", std::string(MPHOST_NAME_CHARS, 'W')},
      {"tabs and breaks in the name", "TA\tB\nC+Bo\tb", "A B C", "Bo b"},
      {"a name of exactly the most", "T" + std::string(MPHOST_NAME_CHARS, 'x') + "+Al", std::string(MPHOST_NAME_CHARS, 'x'), "Al"},
  };
  for (const NameCase& c : cases) {
    TBCMSessionEntry entry;
    // snprintf cuts the session to the entry's name buffer and always ends it with a NUL.
    std::snprintf(entry.name, sizeof entry.name, "%s", c.session.c_str());
    entry.currentPlayers = 3;
    entry.maxPlayers = 8;
    const std::vector<std::string> columns = Columns(MPGameListLine(entry));
    ASSERT_EQ(columns.size(), 5u) << c.what;
    EXPECT_EQ(columns[0], c.name) << c.what;
    EXPECT_EQ(columns[3], c.host) << c.what;
    EXPECT_EQ(columns[4], "3/8") << c.what;
  }
}

}  // namespace
