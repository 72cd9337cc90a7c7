// The help view's state: the settings, the layout, the page resources, the page's widget ids and
// the one view with its page history. Makers and page widgets read it while a page is built.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/interface/html/layout.h"
#include "toolbox/interface/html/parser.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbtexttable.h"

class HTMLButton;
class TBBitmapTable;
class TBBuffer;
class TBFont;

constexpr uint32_t HTML_FIRST_ID = 31100;
constexpr uint32_t HTML_DEFAULT_GROUP = 50000;
constexpr int32_t HTML_TEXT_STYLE = 9;  // word wrap and the original's left alignment bit

// "Generic.tbb", the fonts "HTML%d.tbf" and "HTML%db.tbf" of sizes 1 to 6 and "Generic.tbt".
struct HTMLResources {
  // Loads what is not loaded yet; false, reported, unless the bitmaps and the first normal and
  // bold fonts are there.
  bool Load(const HTMLSettings& settings);
  void Release();
  // The font of the state: size clamped to 1 to 6, bold or not; a size without its own file
  // takes the nearest smaller one.
  TBFont* FontFor(const HTMLFontState& state) const;

  TBBitmapTable* bitmaps = nullptr;
  TBFont* fonts[6] = {};
  TBFont* boldFonts[6] = {};
  TBTextTable texts;
  bool textsLoaded = false;
};

// The page history: names with a current position (-1 while empty).
class HTMLHistory {
 public:
  // Nothing when the name is the current entry; else drops the entries after it and appends.
  void Record(const std::string& name);
  // One step back or forward (never past either end); the name there, empty when none.
  std::string Back();
  std::string Forward();
  const std::vector<std::string>& Names() const { return names_; }
  int32_t Position() const { return position_; }
  void Clear();

 private:
  std::vector<std::string> names_;
  int32_t position_ = -1;
};

// The page interface: the page's widgets in the view's group, which the group counter never gave
// out, so clearing it gives nothing back to the counter.
// The page's layout. Its widgets share the hotspot group of the screen that lends the view its
// buffer, so what the layout does to its group it does to its own widgets only.
class HTMLPageInterface : public TBInterface {
 public:
  ~HTMLPageInterface() override { Clear(); }
  void Clear() override;
  void Move(int32_t dx, int32_t dy);
  void SetBuffer(TBBuffer* newBuffer);

 private:
  // The page's own widgets, in list order.
  std::vector<TBIButton*> Own() const;
};

class HTMLView {
 public:
  ~HTMLView() {
    DestroyPage();
    ReleaseImages();
  }
  // Opening by name: the first call builds straight from it, later ones fall back on
  // "Missing.htm" for a page that cannot be found.
  void Open(const std::string& name);
  // A page named by a link: one that would leave the help pages shows "Missing.htm".
  void OpenLink(const std::string& name);
  // Opening after the first call: the fallback, the old page destroyed, the new one built.
  void OpenLater(const std::string& name);
  // Builds the page of the current name.
  void Build();
  void DestroyPage();
  // Gives up the image tables the last page built held.
  void ReleaseImages();
  // Couples the scroll bar of scrollBarId to the page: range, value, redraw.
  void CoupleScrollBar();

  HTMLHistory history;
  TBBuffer* buffer = nullptr;
  std::unique_ptr<HTMLPageInterface> page;
  uint32_t group = HTML_DEFAULT_GROUP;
  std::string name;
  int32_t scroll = 0;
  uint32_t scrollBarId = 0;
  bool firstCall = true;
  // The image tables of the last page built, each with a reference of the view's, kept until the
  // next page is built so that the images both pages show are not read again.
  std::map<std::string, TBBitmapTable*> images;
};

// The shared state of the page being built and shown.
struct HTMLState {
  HTMLSettings settings;
  HTMLLayout layout;
  HTMLResources resources;
  uint32_t nextId = HTML_FIRST_ID;
  HTMLButton* previous = nullptr;  // the piece placed last; null: the next one starts the layout
  HTMLButton* first = nullptr;     // the first piece of the page (its background after a title)
  // The last text piece placed, for the next one its source writes against it (no blank between):
  // the layout's cursor after it (-1: none), its row, the columns left after its letters (the
  // fudge and the layout's gap) and whether its run ended in a blank; and how far the pieces of
  // the row are drawn left of their columns.
  struct {
    int32_t cursor = -1;
    int32_t y = 0;
    int32_t gap = 0;
    bool endedInBlank = true;
    int32_t shift = 0;
  } join;
  TBRegistry* store = nullptr;     // null: the system registry
  // While a page is built: the image tables its pieces opened, by the name opened, each with a
  // reference of the page's (a page's images open each name once).
  std::map<std::string, TBBitmapTable*>* images = nullptr;
};
extern HTMLState HTMLThe;

// The one view, made on first use.
HTMLView& HTMLTheView();
// Whether a name taken from a page stays among the pages: no absolute path, drive or "..".
bool HTMLNameIsSafe(const std::string& name);
