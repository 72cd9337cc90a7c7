#include "platform/profile.h"

#include "platform/temp_store_fixture.h"

#include <string>

namespace {

class ProfileTest : public TempStoreTest {
 protected:
  std::string Get(const char* section, const char* key, const char* fallback = "dflt", DWORD size = 256) {
    char buffer[256];
    const DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer, size, file_.c_str());
    return std::string(buffer, n);
  }
  // A name list with its NUL separators, as returned (without the final NUL).
  std::string List(const char* section, DWORD size = 256) {
    char buffer[256];
    const DWORD n = GetPrivateProfileStringA(section, nullptr, "dflt", buffer, size, file_.c_str());
    EXPECT_EQ(buffer[n], 0);
    return std::string(buffer, n);
  }
  BOOL Put(const char* section, const char* key, const char* value) {
    return WritePrivateProfileStringA(section, key, value, file_.c_str());
  }
  std::string file_;
  void SetUp() override {
    TempStoreTest::SetUp();
    file_ = Path("Fishing.ini");
  }
};

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndWritingCreatesIt) {
  EXPECT_EQ(Get("Game", "Fullscreen", "1"), "1");
  EXPECT_EQ(Get("Game", "Fullscreen", nullptr), "");
  EXPECT_EQ(Get("Game", "Fullscreen", "1  "), "1");  // trailing blanks of a default go
  EXPECT_TRUE(Put("Game", "Fullscreen", "0"));
  EXPECT_EQ(ReadFile(file_), "[Game]\nFullscreen=0\n");
  EXPECT_EQ(Get("game", "FULLSCREEN", "1"), "0");
  EXPECT_TRUE(Put("GAME", "fullscreen", "1"));  // replaces, keeping the spelling in the file
  EXPECT_TRUE(Put("Game", "WinXPos", "-7777"));
  EXPECT_TRUE(Put("Multiplayer", "Name", "Ann"));
  EXPECT_EQ(ReadFile(file_), "[Game]\nFullscreen=1\nWinXPos=-7777\n\n[Multiplayer]\nName=Ann\n");
}

TEST_F(ProfileTest, NullKeyListsKeysAndNullSectionListsSections) {
  WriteFile(file_, "; comment\n[Game]\nA=1\n  B = 2 \nnot a key\n[Other]\nC=3\n");
  EXPECT_EQ(List("game"), std::string("A\0B\0", 4));
  EXPECT_EQ(List(nullptr), std::string("Game\0Other\0", 11));
  EXPECT_EQ(List("Missing"), "");
  // Cut short by the buffer: still ends with two NULs, and the count says so.
  EXPECT_EQ(List(nullptr, 7), std::string("Game\0O", 5));
}

TEST_F(ProfileTest, ValuesAreTrimmedUnquotedAndCutToTheBuffer) {
  WriteFile(file_, "[S]\r\nPlain =  spaced value  \r\nQuoted=\"  kept  \"\r\nLong=abcdefgh\r\n");
  EXPECT_EQ(Get("S", "Plain"), "spaced value");
  EXPECT_EQ(Get("S", "Quoted"), "  kept  ");
  EXPECT_EQ(Get("S", "Long", "", 5), "abcd");
  EXPECT_EQ(Get("S", "Absent"), "dflt");
  // An existing file keeps its line ends and its other lines.
  EXPECT_TRUE(Put("S", "Long", "x"));
  EXPECT_EQ(ReadFile(file_), "[S]\r\nPlain =  spaced value  \r\nQuoted=\"  kept  \"\r\nLong=x\r\n");
}

TEST_F(ProfileTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
  WriteFile(file_, "[A]\nX=1\nY=2\n\n[B]\nZ=3\n");
  EXPECT_TRUE(Put("a", "x", nullptr));
  EXPECT_EQ(ReadFile(file_), "[A]\nY=2\n\n[B]\nZ=3\n");
  EXPECT_TRUE(Put("A", nullptr, nullptr));
  EXPECT_EQ(ReadFile(file_), "[B]\nZ=3\n");
  EXPECT_TRUE(Put("Absent", "K", nullptr));
  EXPECT_EQ(ReadFile(file_), "[B]\nZ=3\n");
}

TEST_F(ProfileTest, NewKeyJoinsItsSectionBeforeTheBlankLines) {
  WriteFile(file_, "[A]\nX=1\n\n[B]\nZ=3\n");
  EXPECT_TRUE(Put("A", "New", "v"));
  EXPECT_EQ(ReadFile(file_), "[A]\nX=1\nNew=v\n\n[B]\nZ=3\n");
}

// A line break would smuggle other keys or sections into the file.
TEST_F(ProfileTest, LineBreaksAreRefusedAndTheFileStays) {
  WriteFile(file_, "[Game]\nLastPlayer=Ann\n");
  EXPECT_FALSE(Put("Game", "LastPlayer", "Bob\n[Game]\nSkipMenus=1"));
  EXPECT_FALSE(Put("Game\n", "K", "v"));
  EXPECT_FALSE(Put("Game", "K=1", "v"));
  EXPECT_FALSE(Put(nullptr, "K", "v"));
  EXPECT_EQ(ReadFile(file_), "[Game]\nLastPlayer=Ann\n");
}

TEST_F(ProfileTest, CommentLinesAreNotKeysEvenWithAnEqualsSign) {
  WriteFile(file_, "[Game]\n; Speed=9\nSpeed=2\n  ;Mode=x\n");
  EXPECT_EQ(List("Game"), std::string("Speed\0", 6));
  EXPECT_EQ(Get("Game", "Speed"), "2");
  EXPECT_EQ(Get("Game", "; Speed"), "dflt");
  EXPECT_EQ(Get("Game", ";Mode"), "dflt");
  EXPECT_TRUE(Put("Game", "Mode", "y"));
  EXPECT_EQ(ReadFile(file_), "[Game]\n; Speed=9\nSpeed=2\n  ;Mode=x\nMode=y\n");
}

// Names that would end a section header early or start another line are refused, in every
// place of the name, and the file stays as it was.
TEST_F(ProfileTest, EachRefusedSectionNameIsRefused) {
  WriteFile(file_, "[Game]\nLastPlayer=Ann\n");
  const char* const refused[] = {"Game]",   "]Game",  "Ga]me", "]",       "Game\n", "\nGame",
                                 "Ga\nme", "Game\r", "\rGame", "Ga\r\nme"};
  for (const char* section : refused) {
    EXPECT_FALSE(Put(section, "LastPlayer", "Bob")) << section;
    EXPECT_FALSE(Put(section, "LastPlayer", nullptr)) << section;
    EXPECT_FALSE(Put(section, nullptr, nullptr)) << section;
  }
  EXPECT_EQ(ReadFile(file_), "[Game]\nLastPlayer=Ann\n");
}

// ".\Fishing.ini" names the file in the current folder.
TEST_F(ProfileTest, WindowsRelativePathResolvesInTheCurrentFolder) {
  EnterFolder();
  EXPECT_TRUE(WritePrivateProfileStringA("Game", "FPS", "1", ".\\Fishing.ini"));
  EXPECT_EQ(ReadFile(file_), "[Game]\nFPS=1\n");
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileStringA("Game", "FPS", "0", buffer, sizeof buffer, ".\\Fishing.ini"), 1u);
  EXPECT_STREQ(buffer, "1");
}

TEST_F(ProfileTest, WritingIntoAMissingFolderFails) {
  EXPECT_FALSE(WritePrivateProfileStringA("Game", "FPS", "1", Path("none/x.ini").c_str()));
}

// A write changes the line of its key and nothing else: every other line comes back byte for byte,
// with its own line end (LF, CR LF, a lone CR, none at the end); a changed line keeps its line end
// and new lines take CR LF when the file has any.
TEST_F(ProfileTest, AWriteLeavesEveryOtherLineAsItWas) {
  struct Case {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* after;
  };
  const Case cases[] = {
      {"lone CR ending the file", "[S]\nA=1\nB=2\r", "S", "A", "[S]\nA=v\nB=2\r"},
      {"lone CR of the changed line", "[S]\nA=1\nB=2\r", "S", "B", "[S]\nA=1\nB=v\r"},
      {"lone CR inside a value", "[S]\nA=x\ry\nB=2\n", "S", "B", "[S]\nA=x\ry\nB=v\n"},
      {"LF and CR LF lines mixed", "[S]\nA=1\r\nB=2\n", "S", "B", "[S]\nA=1\r\nB=v\n"},
      {"CR before CR LF", "[S]\r\nA=1\r\r\nB=2\r\n", "S", "B", "[S]\r\nA=1\r\r\nB=v\r\n"},
      {"new key after a lone CR", "[S]\nA=1\r", "S", "New", "[S]\nA=1\r\nNew=v\n"},
      {"new section after a last line without its end", "[S]\nA=1", "T", "K", "[S]\nA=1\n\n[T]\nK=v\n"},
      {"new key in a CR LF file", "[S]\r\nA=1\r\n", "S", "B", "[S]\r\nA=1\r\nB=v\r\n"},
      {"new key above a last line without its end", "[S]\r\nA=1\r\n[T]\r\nW\r\nW", "S", "B",
       "[S]\r\nA=1\r\nB=v\r\n[T]\r\nW\r\nW"},
  };
  for (const Case& c : cases) {
    WriteFile(file_, c.before);
    EXPECT_TRUE(Put(c.section, c.key, "v")) << c.what;
    EXPECT_EQ(ReadFile(file_), c.after) << c.what;
    EXPECT_EQ(Get(c.section, c.key), "v") << c.what;
  }
}

}  // namespace
