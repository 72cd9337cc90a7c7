/*
 * Sets up the help view's test fixture and writes the files its pages need. SetUp clears the
 * view's global state after the base fixture's setup and hands the view a settings registry of its
 * own; TearDown clears the view again before releasing that registry. WriteResources writes the
 * generic bitmap table, its two texts and the fonts of number 1, then sets "useFontNum" through
 * Setting, which needs the store that SetUp made. Pieces walks the global hotspot list and keeps
 * only the view's buttons, sorted by id.
 */
#include "toolbox/interface/html_fixture.h"

#include <algorithm>

#include "toolbox/interface/html.h"
#include "toolbox/interface/html/buttons.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbtexttable.h"
#include "tools/fontbuild/fontbuild.h"

void HTMLTest::SetUp() {
  InterfaceTest::SetUp();
  // Cleared before the new store is set, so nothing left by an earlier test reaches this one.
  HTMLResetForTests();
  store = std::make_unique<TBRegistry>(Win("help.ini").c_str());
  HTMLSetSettingsStore(store.get());
}

void HTMLTest::TearDown() {
  // The view is reset before the registry is released, because it was given the store as a raw
  // pointer.
  HTMLResetForTests();
  store.reset();
  InterfaceTest::TearDown();
}

void HTMLTest::WriteFonts(int number, int height) {
  // A regular face (weight 400) and a bold one (weight 700); the bold name gains a "b", so number
  // 1 gives "HTML1.tbf" and "HTML1b.tbf".
  for (bool bold : {false, true}) {
    FontbuildFace face;
    face.height = height;
    face.weight = bold ? 700 : 400;
    std::string error;
    const std::string name = "HTML" + std::to_string(number) + (bold ? "b" : "") + ".tbf";
    ASSERT_TRUE(FontbuildFromFace(face, name, 1002, error)) << error;
  }
}

void HTMLTest::WriteImage(const std::string& name, int width, int height, uint32_t seed) {
  // Drops the last extension: "fish.tbb" gives "fish"; a name without a dot is kept whole, since
  // rfind gives npos.
  const std::string stem = name.substr(0, name.rfind('.'));
  TBBitmapTable* table = Generate(stem, GeneratedTable{TBPF_8888, {{width, height}}, seed, false, true});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Save(name.c_str()));
  table->Remove();
}

void HTMLTest::WriteResources() {
  TBBitmapTable* generic = Generate("Generic", GeneratedTable{TBPF_8888, {{8, 8}, {16, 4}}, 3, false, true});
  ASSERT_NE(generic, nullptr);
  ASSERT_TRUE(generic->Save("Generic.tbb"));
  generic->Remove();
  TBTextTable texts;
  texts.Add(1, "Back");
  texts.Add(2, "Forward");
  TBFile file;
  ASSERT_TRUE(file.Open("Generic.tbt", "wt"));
  // Both texts added above must be written.
  ASSERT_EQ(texts.WriteText(&file), 2u);
  file.Close();
  texts.Clear();
  WriteFonts(1);
  // Goes through the store, so WriteResources must run after SetUp.
  Setting("useFontNum", 1);
}

void HTMLTest::Setting(const char* key, int value) { ASSERT_TRUE(store->WriteInt("HTMLControl", key, value)); }

void HTMLTest::WritePage(const std::string& name, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteText(name, text);
}

std::vector<HTMLButton*> HTMLTest::Pieces() const {
  std::vector<HTMLButton*> pieces;
  for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next)
    if (auto* b = dynamic_cast<HTMLButton*>(h); b != nullptr && h->group == HTMLTheView().group) pieces.push_back(b);
  // Sorted because the hotspot list's order need not follow the ids.
  std::sort(pieces.begin(), pieces.end(), [](const HTMLButton* a, const HTMLButton* b) { return a->id < b->id; });
  return pieces;
}
