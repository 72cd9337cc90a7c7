// The help screen and the intro movies.
// Help is a modal dialog ("Help.tbv", "Help.tbi") that shows "Tidewake Help.htm" through the HTML
// help view (toolbox/interface/html.h) in a page buffer of its own over the page area:
//   31000 present while the help layout is loaded, 31001 close, 31003 the page's scroll bar,
//   31004 the page area (the wheel over the screen scrolls the bar by -6 a notch)
// It opens from the main menu, the system menu and the help key; opened while help shows it does
// nothing. The intro movies, "Brackwen.avi" then "Facet.avi", play in the main window before the
// first screen; a press skips the rest, a movie that is not found is passed over.
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/interface/tbhotspot.h"

class FacetBuffer;

enum : uint32_t {
  HELP_MARK = 31000,
  HELP_CLOSE = 31001,
  HELP_SCROLLBAR = 31003,
  HELP_PAGE = 31004,
};

constexpr const char* HELP_PAGE_NAME = "Tidewake Help.htm";
// Bar steps a wheel notch scrolls (up is negative).
constexpr int32_t HELP_WHEEL_STEP = -6;

class Help : public DialogInterface {
 public:
  // Mounts "Help.tbv"; runs only when "Help.tbi" is on disk and no help shows yet.
  Help();
  ~Help() override;

  // The dialog show; the page buffer over 31004 lent to the help view, the bar tied to it, the
  // page opened.
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  // Closes the help view and deletes the page buffer first.
  void Close(int32_t result) override;

  FacetBuffer* page = nullptr;

 private:
  static uint32_t PageStep(TBHotspot* hotspot, uint32_t event);
  void ScrollPage();
};

// Runs the help screen when none is open.
void RunHelp();

// The movies of the intro table, in order.
void PlayIntroMovies();
// The table's names ("Brackwen.avi", "Facet.avi").
const char* const* IntroMovieNames();
constexpr int INTRO_MOVIES = 2;
