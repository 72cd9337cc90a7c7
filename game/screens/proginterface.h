// Screens. Every screen of the game is a ProgInterface: a game layout (FishingInterface) loaded
// from a ".tbi", drawn into a buffer, with three slots of its own: Show, OnButton and Close.
// Every widget of a shown screen clicks through DispatchButton into its screen's OnButton.
//
// A DialogInterface is modal: its constructor mounts its volume and calls DoModal, which loads
// and shows the screen centred in a private buffer over the translucent layer
// (alphainterface.h), moves its widgets to the modal group (50000 for the first run, 100 more
// for each nested one), and runs frames of the dialog loop (modal.h) until Close stores a result
// other than MODAL_RUNNING, the program's quit flag is set, or a deferred call asks every run
// to leave. The caller reads the result word (TheScreens.modalResult) once DoModal returned, and
// only when the screen ran: a layout that does not load leaves the word as it was and `ran`
// false, which every run operation takes as cancel.
//
// A PopupInterface is modeless: made with new and LoadInterface, it lives across frames of the
// play loop and is deleted by its owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/screens/fishinginterface.h"

// Show flags. A modal run adds both.
enum : uint32_t {
  SHOW_PRIVATE_BUFFER = 1,  // the screen draws into a FacetBuffer of its own size
  SHOW_AT_ORIGIN = 2,       // the layout moves to (0, 0) of its buffer
};

// The longest layout name a screen keeps.
constexpr size_t PROGINTERFACE_NAME_CHARS = 31;
// The tiles of a private buffer.
constexpr int32_t PROGINTERFACE_TILE = 64;

class ProgInterface : public FishingInterface {
 public:
  ProgInterface() = default;
  // Teardown (harmless after Close: the fields are zero).
  ~ProgInterface() override;

  // Mounts "Common.tbv" (group 1) the first time any screen loads, reads the layout from the
  // name's folder, keeps the file-name part as the layout name, shows the screen and draws its
  // widgets once. False, with "<name> Interface Load Failed" reported, when the layout does not
  // load; nothing of it stays listed, and the player is told in a message box
  // (TellScreenCannotLoad).
  bool LoadInterface(const char* name, uint32_t flags);
  // Loads (flags | 3), shows and runs the screen modally; returns whether it ran (see above).
  // With restorePointer the pointer goes back where it was when the run began.
  bool DoModal(const char* name, uint32_t flags, bool restorePointer);

  // Chooses the draw buffer (the current one, or a private one with SHOW_PRIVATE_BUFFER), places
  // it, gives it to the widgets, clears it and hooks every widget's click to DispatchButton.
  virtual void Show(uint32_t flags);
  // A click of one of the screen's widgets; the base returns the event unchanged.
  virtual uint32_t OnButton(uint32_t id, uint32_t event) { (void)id; return event; }
  // Stores the result in the result word, then Teardown.
  virtual void Close(int32_t result);
  // Once a frame of the screen's own modal run (not while a nested screen runs), after the
  // frame's widget pass, while the screen still runs.
  virtual void OnFrame() {}
  // The widget that holds the keys once the modal run has chosen its default button: it gets the
  // key focus and the capture, as a click into it would give (0: the default button keeps them).
  virtual uint32_t FirstKeyWidget() const { return 0; }

  // The click hook of every widget of a screen: OnButton of the widget's screen, or the event
  // back when its layout is not a screen.
  static uint32_t DispatchButton(uint32_t id, uint32_t event);
  // Gives the pointer back to window coordinates (and puts the mouse where it was when the
  // pointer was in this screen's buffer), deletes a private buffer or hides a shared facet
  // buffer, clears the layout and zeroes the screen's fields.
  void Teardown();

  bool ownsBuffer = false;                           // Show made a private buffer
  char layoutName[PROGINTERFACE_NAME_CHARS + 1] = {};  // the ".tbi"'s file-name part, cut to 31
  bool ran = false;                                  // the last DoModal loaded and ran the screen
};

// Modal: centred on the display over the translucent layer; Close also keeps the saved result
// and pops the layer.
class DialogInterface : public ProgInterface {
 public:
  void Show(uint32_t flags) override;
  void Close(int32_t result) override;
};

// Modeless, shown during play.
class PopupInterface : public ProgInterface {
 public:
  ~PopupInterface() override = default;
};

// The innermost modal screen (the owner of the modal group's widgets, not the help page's that share
// the group); null when none runs.
ProgInterface* InnermostScreen();
// Tears down every modal screen still running, innermost first, and leaves no modal group: the
// program ends inside their runs (the quit flag, a signal, the window closed), which never return
// to let them go, and their private buffers hold textures of the device.
void TeardownRunningScreens();

// What the player is told when a screen's layout cannot load because a file of the data set was
// found damaged (TBDamagedVolume): the layout and that file.
std::string ScreenCannotLoadText(const char* layout, const char* damagedVolume);
// When a damaged file is known, reports that text and shows it to the player once for each layout
// in the system's message box; the damaged file is forgotten.
void TellScreenCannotLoad(const char* layout);
