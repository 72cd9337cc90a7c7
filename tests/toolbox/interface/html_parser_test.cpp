// The help pages' input file, tokeniser and builder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/files_fixture.h"
#include "toolbox/interface/html/infile.h"
#include "toolbox/interface/html/parser.h"
#include "toolbox/tbvolume.h"

namespace {

// A page in memory.
class StringFile : public InFile {
 public:
  // With opens false, Open fails, standing for a page that cannot be opened.
  explicit StringFile(std::string text, bool opens = true) : text_(std::move(text)), opens_(opens) {}
  bool Open(const char*) override {
    // Open rewinds, so reopening reads the text from the start again.
    at_ = 0;
    open_ = opens_;
    return opens_;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  uint32_t GetSize() override { return static_cast<uint32_t>(text_.size()); }
  uint32_t Read(void* buffer, uint32_t bytes) override {
    // Never more than what is left; at the end each call returns 0.
    const uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(text_.size() - at_));
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  size_t at_ = 0;
  bool opens_;
  bool open_ = false;
};

// The file must be closed again after tokenising; a null result gives an empty list, so the
// comparison still runs and fails on its own.
HTMLTokens Tokens(const std::string& page) {
  StringFile file(page);
  std::unique_ptr<HTMLTokens> tokens = Tokenize(&file, "page.htm");
  EXPECT_NE(tokens, nullptr);
  EXPECT_FALSE(file.IsOpen());
  return tokens != nullptr ? *tokens : HTMLTokens{};
}

class Tokeniser : public ::testing::Test {
 protected:
  // HTMLParagraphPending is global and outlasts a page, so it is cleared around each test to keep
  // tests independent of order.
  void SetUp() override { HTMLParagraphPending = false; }
  void TearDown() override { HTMLParagraphPending = false; }
};

TEST_F(Tokeniser, CutsPagesIntoTextTagsAndReferences) {
  struct Case {
    const char* page;
    HTMLTokens tokens;
  };
  const Case cases[] = {
      // "<br>" at the end joins the next line, its line end cut at the carriage return.
      {"first line<br>\r\nsecond line\r\n", {"first line\nsecond line"}},
      {"one<br>\r\ntwo<br>\r\nthree\r\n", {"one\ntwo\nthree"}},
      // Only a line whose first "<" starts the "<br>" joins.
      {"<b>x<br>\r\ny\r\n", {"<b>", "x", "<br>", "y"}},
      {"<B>Bold</B> text\r\n", {"<b>", "Bold", "</b>", " text"}},
      {"&amp;x\r\n", {"&amp", ";x"}},
      {"fish & chips\r\n", {"fish & chips"}},
      {"a&lt;b&gt;c\r\n", {"a", "&lt", ";b", "&gt", ";c"}},
      // A tag without ">" closes at the end of its line.
      {"<FONT color=red\r\nnext\r\n", {"<font color=red>", "next"}},
      {"<A HREF=\"Page2.htm\">Go</A>\r\n", {"<a href=\"page2.htm\">", "Go", "</a>"}},
      // Lines without a carriage return keep their line feed; the last line needs none.
      {"line\nlast", {"line\n", "last"}},
      {"   \n", {"   \n"}},
      {"", {}},
      {"\r\n", {}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, since a case may leave the flag armed.
    HTMLParagraphPending = false;
    EXPECT_EQ(Tokens(c.page), c.tokens) << c.page;
  }
}

TEST_F(Tokeniser, AnEmptyLineAfterAParagraphLineBecomesAParagraphEvenOnTheNextPage) {
  // Only "<P>" in upper case arms the flag; the empty line that follows then becomes "<p>".
  EXPECT_EQ(Tokens("<P>One\r\n\r\nTwo\r\n\r\n"), (HTMLTokens{"<p>", "One", "<p>", "Two"}));
  // "<p>" in lower case does not arm the flag.
  EXPECT_EQ(Tokens("<p>\r\n\r\n"), (HTMLTokens{"<p>"}));
  EXPECT_EQ(Tokens("<P>\r\n"), (HTMLTokens{"<p>"}));
  EXPECT_TRUE(HTMLParagraphPending);
  // The flag armed by the previous page turns this page's leading bare line feed into "<p>", and
  // is then cleared.
  EXPECT_EQ(Tokens("\nText\r\n"), (HTMLTokens{"<p>", "Text"}));
  EXPECT_FALSE(HTMLParagraphPending);
}

TEST_F(Tokeniser, APageThatCannotBeOpenedGivesNoTokens) {
  StringFile missing("text", false);
  EXPECT_EQ(Tokenize(&missing, "Missing.htm"), nullptr);
  EXPECT_EQ(Tokenize(nullptr, "x.htm"), nullptr);
}

TEST_F(Tokeniser, ALongLineAndBinaryBytesStayInsideTheirBuffers) {
  // A 1 MiB line of 'w' with one space in it stays a single token; the "<b" at the end is closed
  // with ">".
  std::string huge(1 << 20, 'w');
  huge[500000] = ' ';
  EXPECT_EQ(Tokens(huge + "<b"), (HTMLTokens{huge, "<b>"}));
  std::string binary;
  // 37 is odd, so i * 37 modulo 256 runs through all 256 byte values, twice over 512 steps.
  for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>(i * 37));
  const HTMLTokens tokens = Tokens(binary);
  size_t bytes = 0;
  for (const std::string& t : tokens) bytes += t.size();
  // The tokens may add a few bytes (such as a closing ">") but no more than 16 over the input.
  EXPECT_LE(bytes, binary.size() + 16);
}

TEST(HTMLReadLine, StopsAtTheLineFeedOrTheCapacityAndNeverWritesBelowIt) {
  struct Case {
    const char* text;
    int32_t capacity;
    uint32_t stored;
    const char* line;
  };
  // A capacity of 4 stores three bytes and the terminator; 1 stores only the terminator; 0 or a
  // negative capacity leaves the buffer untouched.
  const Case cases[] = {
      {"ab\ncd", 10, 3, "ab\n"}, {"abcdef\n", 4, 3, "abc"}, {"abc", 1, 0, ""},
      {"abc", 0, 0, "untouched"}, {"abc", -5, 0, "untouched"}, {"", 10, 0, ""},
  };
  for (const Case& c : cases) {
    StringFile file(c.text);
    file.Open("x");
    char buffer[16] = "untouched";
    EXPECT_EQ(ReadLine(&file, buffer, c.capacity), c.stored) << c.text << " " << c.capacity;
    EXPECT_STREQ(buffer, c.line) << c.text << " " << c.capacity;
  }
  StringFile file("x\n");
  file.Open("x");
  // A null buffer stores nothing.
  EXPECT_EQ(ReadLine(&file, nullptr, 10), 0u);
}

class HTMLInFile : public FilesTest {};

TEST_F(HTMLInFile, ReadsAWholeFileFromTheDiskOrAVolumeIntoMemory) {
  WriteBytes("Disk.htm", SeededBytes(1000, 7));
  Pack("Help.tbv", {{"Packed.htm", SeededBytes(300, 9)}});
  ASSERT_TRUE(TBMountVolume("Help.tbv", 0, 1));
  // The same reads are checked on a plain file and on one packed in the mounted volume.
  for (auto [name, bytes] : {std::pair{"Disk.htm", SeededBytes(1000, 7)}, std::pair{"Packed.htm", SeededBytes(300, 9)}}) {
    InFileMem file;
    ASSERT_TRUE(file.Open(name)) << name;
    EXPECT_TRUE(file.IsOpen());
    ASSERT_EQ(file.GetSize(), bytes.size());
    std::vector<uint8_t> read(bytes.size() + 8);
    EXPECT_EQ(file.Read8(read.data(), 10), 10u);
    // Counts are in elements and results in bytes: five 16-bit reads give 10 bytes, and 1000
    // 32-bit reads stop at the end, bytes.size() - 20.
    EXPECT_EQ(file.Read16(read.data() + 10, 5), 10u);
    EXPECT_EQ(file.Read32(read.data() + 20, 1000), bytes.size() - 20);
    read.resize(bytes.size());
    EXPECT_EQ(read, bytes);
    // At the end, and again after Close, a read returns 0.
    EXPECT_EQ(file.Read(read.data(), 4), 0u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(read.data(), 4), 0u);
  }
  InFileMem missing;
  EXPECT_FALSE(missing.Open("Nowhere.htm"));
  EXPECT_FALSE(missing.IsOpen());
  // A count whose bytes overflow reads nothing.
  InFileMem file;
  ASSERT_TRUE(file.Open("Disk.htm"));
  uint8_t one[4];
  // 0x40000001 times 4 bytes wraps to 4 in 32 bits; the read must still return 0.
  EXPECT_EQ(file.Read32(one, 0x40000001u), 0u);
}

TEST_F(HTMLInFile, AnEmptyPageOpensAndGivesNoTokens) {
  WriteText("Empty.htm", "");
  InFileMem file;
  std::unique_ptr<HTMLTokens> tokens = Tokenize(&file, "Empty.htm");
  ASSERT_NE(tokens, nullptr);
  EXPECT_TRUE(tokens->empty());
}

// A factory whose makers write what they are asked to make into one list.
struct Made {
  // The maker's kind and the four arguments its Make received.
  std::string kind;
  HTMLAttributes attributes;
  HTMLFontState state;
  std::string text, link;
};

class RecordingMaker : public TBButtonMaker {
 public:
  // The shared counter rises here and falls in the destructor, so zero after a build shows every
  // maker was deleted.
  RecordingMaker(std::string kind, std::vector<Made>* made, int* alive) : kind_(std::move(kind)), made_(made), alive_(alive) {
    ++*alive_;
  }
  ~RecordingMaker() override { --*alive_; }
  // Records a copy of each call and always reports success.
  bool Make(const HTMLAttributes& a, const HTMLFontState& s, const std::string& t, const std::string& l) override {
    made_->push_back(Made{kind_, a, s, t, l});
    return true;
  }

 private:
  std::string kind_;
  std::vector<Made>* made_;
  int* alive_;
};

class RecordingFactory : public TBButtonMakerFactory {
 public:
  TBButtonMaker* MakeTitle() override { return New("title"); }
  TBButtonMaker* MakeText() override { return New("text"); }
  TBButtonMaker* MakeLink() override { return New("link"); }
  TBButtonMaker* MakePara() override { return New("para"); }
  TBButtonMaker* MakeImg() override { return New("img"); }
  TBButtonMaker* MakeBody() override { return New("body"); }

  std::vector<Made> made;
  int alive = 0;

 private:
  // Each call makes a new maker sharing the factory's list and counter; the checks on alive show
  // the builder deletes them.
  TBButtonMaker* New(const char* kind) { return new RecordingMaker(kind, &made, &alive); }
};

// Builds the tokens with a recording factory, checking that every maker was freed and that only
// the page's first state is left on the stack.
std::vector<Made> Build(const HTMLTokens& tokens) {
  RecordingFactory factory;
  HTMLBuilder builder;
  EXPECT_TRUE(builder.Build(&factory, tokens));
  EXPECT_EQ(factory.alive, 0);
  EXPECT_EQ(builder.Depth(), 1u);  // nothing closed the pushed states here but the tokens' own
  return factory.made;
}

TEST(HTMLBuilder, FontTagsStartFromTheDefaultUnlessTheyGiveAColour) {
  // A size alone inside a coloured font resets the colour to black.
  HTMLBuilder builder;
  RecordingFactory factory;
  bool finished = false;
  builder.ParseToken(&factory, "<font color=\"#ff8000\" size=\"5\">", nullptr, &finished);
  // "#ff8000" reads as red 0xff, green 0x80.
  EXPECT_EQ(builder.Top().red, 0xff);
  EXPECT_EQ(builder.Top().green, 0x80);
  EXPECT_EQ(builder.Top().size, 5);
  builder.ParseToken(&factory, "<font size=\"3\">", nullptr, &finished);
  EXPECT_EQ(builder.Top().size, 3);
  EXPECT_EQ(builder.Top().red, 0);
  EXPECT_EQ(builder.Top().green, 0);
  // A colour keeps the size below it.
  builder.ParseToken(&factory, "<font color=\"#00ff00\">", nullptr, &finished);
  EXPECT_EQ(builder.Top().size, 3);
  EXPECT_EQ(builder.Top().green, 0xff);
  // The page's first state plus the three font tags.
  EXPECT_EQ(builder.Depth(), 4u);
  builder.ParseToken(&factory, "</font>", nullptr, &finished);
  EXPECT_EQ(builder.Depth(), 3u);
  EXPECT_FALSE(finished);
  EXPECT_EQ(factory.alive, 0);
}

TEST(HTMLBuilder, ShortColourAndSizeAttributesReadNothingPastTheirTag) {
  HTMLBuilder builder;
  RecordingFactory factory;
  bool finished = false;
  for (const char* tag : {"<font color=\"#ff0000\">", "<font color=>"}) builder.ParseToken(&factory, tag, nullptr, &finished);
  // The empty colour gives a fresh default state: red 0, size 4.
  EXPECT_EQ(builder.Top().red, 0);
  EXPECT_EQ(builder.Top().size, 4);
  builder.ParseToken(&factory, "<font size=>", nullptr, &finished);
  EXPECT_EQ(builder.Top().size, 4);
  builder.ParseToken(&factory, "<font size=\"99999999999\">", nullptr, &finished);
  // A size past the 32-bit range is held at INT32_MAX.
  EXPECT_EQ(builder.Top().size, INT32_MAX);
}

TEST(HTMLBuilder, BoldAndHeadingsPushAndPopAsTheyMatch) {
  HTMLBuilder builder;
  RecordingFactory factory;
  bool finished = false;
  builder.ParseToken(&factory, "<h3>", nullptr, &finished);
  EXPECT_EQ(builder.Top().size, 3);
  builder.ParseToken(&factory, "<b>", nullptr, &finished);
  EXPECT_EQ(builder.Top().bold, 1);
  EXPECT_EQ(builder.Top().size, 3);
  builder.ParseToken(&factory, "</b>", nullptr, &finished);
  EXPECT_EQ(builder.Top().bold, 0);
  // A closing heading of another level leaves the stack.
  builder.ParseToken(&factory, "</h2>", nullptr, &finished);
  EXPECT_EQ(builder.Depth(), 2u);
  builder.ParseToken(&factory, "</h3>", nullptr, &finished);
  EXPECT_EQ(builder.Depth(), 1u);
  // Closing tags with nothing pushed keep the page's first state.
  for (const char* tag : {"</b>", "</font>", "</h4>"}) builder.ParseToken(&factory, tag, nullptr, &finished);
  EXPECT_EQ(builder.Depth(), 1u);
  EXPECT_EQ(builder.Top().size, 4);
}

TEST(HTMLBuilder, EachPieceGoesToItsMakerWithTheStateAtItsEnd) {
  const std::vector<Made> made = Build({"<title>", "Help", "</title>", "<body bgcolor=\"#102030\">", "<b>", "Bold", "</b>",
                                        "   ", " \n", "<p>", "<img src=\"fish.gif\">", "<img src=fish.gif>",
                                        "<a href=\"Page2.htm\" align=right>", "<img src=\"Pic.gif\">", "</a>",
                                        "<a href=\"Page3.htm>", "broken", "</a>", "<hr>"});
  // Of the two images only one is made, and "<hr>" makes nothing.
  ASSERT_EQ(made.size(), 8u);
  const char* kinds[] = {"title", "body", "text", "text", "para", "img", "link", "link"};
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i].kind, kinds[i]) << i;
  EXPECT_EQ(made[0].text, "Help");
  EXPECT_EQ(made[1].attributes, (HTMLAttributes{"bgcolor=\"#102030\""}));
  EXPECT_EQ(made[2].text, "Bold");
  EXPECT_EQ(made[2].state.bold, 1);
  EXPECT_EQ(made[3].text, " \n");
  EXPECT_EQ(made[3].state.bold, 0);
  EXPECT_EQ(made[5].text, "fish.gif");
  // An image inside a link names the link's text: an image link.
  EXPECT_EQ(made[6].text, "Pic.gif");
  EXPECT_EQ(made[6].link, "Page2.htm");
  // Every opening tag's attributes go to the maker current after it, quotes kept.
  EXPECT_EQ(made[6].attributes, (HTMLAttributes{"href=\"Page2.htm\"", "align=right", "src=\"Pic.gif\""}));
  // Without its closing quote a link still makes a link, to nowhere.
  EXPECT_EQ(made[7].text, "broken");
  EXPECT_EQ(made[7].link, "");
}

TEST(HTMLBuilder, AMakerReplacedBeforeItIsFinishedMakesNothing) {
  const std::vector<Made> made =
      Build({"<a href=\"Lost.htm\">", "lost", "<title>", "Kept", "</title>", "<a href=\"End.htm\">", "open at the end"});
  // The link replaced by the title and the link still open at the end make nothing.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].kind, "title");
  EXPECT_EQ(made[0].text, "Kept");
}

TEST(HTMLGetAttribute, ReadsNumbersColoursAndAlignments) {
  struct Case {
    HTMLAttributes list;
    const char* name;
    int32_t value;
  };
  // Alignments read left 0, centre 1, right 2, and "r" alone as right; "valign=" also matches
  // "align"; colours are hex after "#"; the first match wins; an unknown word, a missing name or a
  // broken colour gives the default, -7.
  const Case cases[] = {
      {{"valign=right"}, "align", 2},
      {{"align=center"}, "align", 1},
      {{"align=left"}, "align", 0},
      {{"bgcolor=\"#ff00ff\""}, "bgcolor", 0xff00ff},
      {{"width=120"}, "width", 120},
      {{"align=top"}, "align", -7},
      {{"href=\"x\""}, "align", -7},
      {{}, "align", -7},
      {{"color="}, "color", -7},
      {{"color=\""}, "color", -7},
      {{"color=\"#"}, "color", -7},
      {{"color=\"#zz"}, "color", -7},
      {{"align=left", "align=right"}, "align", 0},
      {{"alignment", "align=r"}, "align", 2},
  };
  // The message shows the first attribute, or nothing for an empty list.
  for (const Case& c : cases) EXPECT_EQ(GetAttribute(c.list, c.name, -7), c.value) << (c.list.empty() ? "" : c.list[0]);
}

}  // namespace
