// The message box: a modal dialog showing a message and one to three buttons, sized to its texts
// ("Generic.tbv", "Generic.tbi"). The layout gives five widgets their looks:
//   9000 the frame (its rectangle becomes the dialog's), 9001 the message text box,
//   9002 the first button (default, result 1), 9003 the third (middle, result 2),
//   9004 the second (cancel, result 0).
// Shown, they are renumbered from 9000 + 10 x n (n: the message boxes open, this one included),
// so nested boxes never share ids. The texts are borrowed for the run.
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"

enum : uint32_t {
  GENERIC_FRAME = 0,
  GENERIC_MESSAGE = 1,
  GENERIC_FIRST = 2,
  GENERIC_THIRD = 3,
  GENERIC_SECOND = 4,
  GENERIC_WIDGETS = 5,
  GENERIC_LAYOUT_ID = 9000,  // the layout's first id
  GENERIC_ID_STEP = 10,      // per open message box
};

class GenericDialog : public DialogInterface {
 public:
  // Counts itself open, mounts "Generic.tbv" and runs "Generic.tbi" modally. A null message
  // shows an empty one; second and third may be null (hidden).
  GenericDialog(const char* message, const char* first, const char* second, const char* third);
  ~GenericDialog() override;

  // The dialog show, then the layout sized to the texts and shown again at its final size.
  void Show(uint32_t flags) override;
  // Id - base: the first button closes with 1, the third with 2, the second with 0.
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  uint32_t baseId = 0;
  const char* message;
  const char* firstText;
  const char* secondText;
  const char* thirdText;

 private:
  void Arrange();
};

// Runs a message box; true for the first or third button, false for the second, and false when
// the box could not be shown.
bool RunGenericDialog(const char* message, const char* first, const char* second, const char* third);
