// Help pages over a table of pages, compared with recorded digests (recorded again when the
// view's layout changes on purpose): every widget of the page in list order (its kind, id, group,
// rectangle, flags, text, target and image), the page height, and the pixels the draw pass paints.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "toolbox/interface/html.h"
#include "toolbox/interface/html/buttons.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/interface/html_fixture.h"
#include "toolbox/tbbuffer.h"

namespace {

// A 64-bit FNV-1a hash: it starts from the FNV offset basis and folds in each byte in turn.
class Digest {
 public:
  void Add(const void* bytes, size_t n) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Each byte is XORed in and the value multiplied by the FNV prime, wrapping modulo 2^64.
    for (size_t i = 0; i < n; ++i) value_ = (value_ ^ b[i]) * 0x100000001B3ull;
  }
  // An integer is hashed as its eight bytes in memory, so the digests depend on the machine's byte
  // order.
  void Add(int64_t v) { Add(&v, sizeof v); }
  void Add(const std::string& s) {
    // The length goes in first, so "ab" then "c" hashes apart from "a" then "bc".
    Add(static_cast<int64_t>(s.size()));
    Add(s.data(), s.size());
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

std::string Section(int i) {
  return "<h2><b>Section " + std::to_string(i) + "</b></h2>\r\n<P>\r\n\r\n"
         "Bass hold close to cover in the warm months; cast past the weed line and work the lure back "
         "slowly. <font color=\"#a02020\">Watch the sounder</font> for arcs below the boat.<br>\r\n"
         "<a href=\"Other.htm\">Lures and line</a> <img src=\"fish.gif\" align=right>\r\n<P>\r\n\r\n";
}

// The help benchmark's page: about 50 KB of sections.
std::string LongPage() {
  std::string page = "<title>Help</title>\r\n<body bgcolor=\"#f4f0e0\">\r\n";
  // Whole sections are appended until the size reaches 50 000, so the page ends a little past it.
  for (int i = 0; page.size() < 50000; ++i) page += Section(i);
  return page;
}

std::string Words(int n, const char* stem) {
  std::string text;
  // i * 7919 % 1000 scatters the numbers (i = 1 gives 919, i = 2 gives 838); every ninth word is
  // followed by two spaces instead of one.
  for (int i = 0; i < n; ++i) text += stem + std::to_string(i * 7919 % 1000) + (i % 9 == 8 ? "  " : " ");
  return text;
}

struct Page {
  const char* what;
  std::string text;
  // Must be recorded anew whenever the layout is changed on purpose; the failure message prints
  // the value to copy.
  uint64_t digest;  // recorded
};

std::vector<Page> Pages() {
  return {
      {"the benchmark's 50 KB page", LongPage(), 0xca3af0dccfb57472},
      {"a few sections", "<title>Help</title>\r\n" + Section(1) + Section(2) + Section(3), 0xe1e05b84a358455e},
      {"headings, sizes and colours",
       "<title>Sizes</title>\r\n<h1>One</h1><h3>Three</h3><h6>Six</h6><h9>Nine</h9>\r\n<P>\r\n"
       "<font size=\"4\">four</font> <font color=\"#0000ff\" size=\"2\">blue two</font> <b>bold</b> plain\r\n"
       "<font color=\"#00ff00\"><b>green bold " + Words(30, "g") + "</b></font>\r\n",
       0x38a153f95316dbaa},
      {"images left, centre and right, and image links",
       "<img src=\"fish.gif\"> <img src=\"fish.gif\" align=center> <img src=\"boat.bmp\" align=right>\r\n"
       "text beside " + Words(40, "w") + "\r\n<a href=\"P2.htm\">fish.gif</a> <img src=\"none.jpg\">\r\n"
       "<img src=\"boat.bmp\" align=right><img src=\"boat.bmp\" align=right><img src=\"fish.gif\" align=right>\r\n"
       "after the right ones " + Words(25, "r") + "\r\n",
       0xf3ac3d2fc8e8dde1},
      {"a second title restarts the ids",
       "<title>One</title>\r\n" + Words(80, "a") + "\r\n<P>\r\n<title>Two</title>\r\n" + Words(80, "b") + "\r\n",
       0x2ec851fe740ea291},
      {"words wider than the page",
       std::string(900, 'x') + " short " + std::string(300, 'y') + "\r\n<P>\r\n" + Words(50, "z") + "\r\n", 0xa3b86307aa7a1e70},
      {"breaks and paragraphs",
       "one<br>\r\ntwo<br>\r\n<P>\r\n<P>\r\nthree<br>\r\n<P>\r\n" + Words(200, "p") + "<br>\r\n" + Words(10, "q") +
           "\r\n",
       0x7710ad6be4ee5d9c},
      {"many links", [] {
         std::string page = "<title>Links</title>\r\n";
         // 300 links on one line, each to its own page.
         for (int i = 0; i < 300; ++i) page += "<a href=\"L" + std::to_string(i) + ".htm\">link " + std::to_string(i) + "</a> ";
         return page;
       }(),
       0x12a77fdbfafa35c1},
      {"an empty page", "", 0x125725b314eae465},
  };
}

class HTMLPagesTable : public HTMLTest {
 protected:
  void SetUp() override {
    HTMLTest::SetUp();
    WriteResources();
    WriteImage("fish.tbb", 48, 32, 11);
    WriteImage("boat.tbb", 24, 16, 12);
    // 640 x 480, the benchmark's buffer size, so the 50 KB page is drawn as there.
    canvas = MakeBuffer(640, 480);
    HTMLSetBuffer(canvas, kGroup);
  }
  TBBuffer* canvas = nullptr;
};

TEST_F(HTMLPagesTable, PagesAreTheRecordedOnes) {
  int n = 0;
  for (const Page& page : Pages()) {
    SCOPED_TRACE(page.what);
    const std::string name = "T" + std::to_string(n++) + ".htm";
    WriteText(name, page.text);
    HTMLOpenPage(name.c_str());
    Digest d;
    d.Add(HTMLGetPageHeight());
    for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next) {
      d.Add(std::string(typeid(*h).name()));
      // Two 32-bit fields packed into one 64-bit value; y goes through uint32_t so a negative y
      // does not sign-extend over x.
      d.Add(int64_t{h->id} << 32 | h->group);
      d.Add(int64_t{h->x} << 32 | static_cast<uint32_t>(h->y));
      d.Add(int64_t{h->width} << 32 | static_cast<uint32_t>(h->height));
      d.Add(int64_t{h->flags} << 32 | h->redraw);
      if (auto* t = dynamic_cast<HTMLTextButton*>(h)) d.Add(t->text);
      if (auto* l = dynamic_cast<HTMLLinkButton*>(h)) d.Add(l->target);
      if (auto* i = dynamic_cast<HTMLImgButton*>(h)) d.Add(i->loadedName);
      if (auto* i = dynamic_cast<HTMLImgLinkButton*>(h)) d.Add(i->target);
      if (auto* b = dynamic_cast<HTMLBGButton*>(h)) d.Add(b->GetColor());
    }
    // Cleared to opaque black first, so pixels of the previous page cannot reach this page's
    // digest.
    canvas->Clear(0xFF000000u);
    // The draw pass's return value is hashed too.
    d.Add(TBDrawHotspots(0, 0));
    for (int32_t y = 0; y < canvas->image.height; ++y)
      d.Add(canvas->image.pixels + static_cast<size_t>(y) * canvas->image.pitch, static_cast<size_t>(canvas->image.width) * 4);
    // Printed in hex to match the table's form.
    EXPECT_EQ(d.value(), page.digest) << std::hex << "expected 0x" << page.digest << ", got 0x" << d.value();
  }
}

}  // namespace
