/*
 * A modal message box with one to three buttons, laid out to fit its text. The constructor counts
 * itself among the open boxes and runs the layout modally. Show first shows the layout as loaded;
 * Arrange then moves its hot spots to ids that depend on how many boxes are open, sizes the text
 * box, frame and buttons, and the box is shown again at that size. The first button closes it with
 * 1, the third with 2 and the second with 0, and RunGenericDialog turns that result into a yes or
 * no.
 */
#include "game/screens/messagebox.h"

#include <algorithm>
#include <cmath>

#include "game/screens/alphainterface.h"
#include "game/screens/globals.h"
#include "game/world/callrecord.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/widgettext.h"
#include "toolbox/tbvolume.h"

namespace {

// A button is as wide as its text plus padding, but no narrower than the minimum; the gaps go into
// the least width of the button row.
constexpr int32_t kButtonPadding = 50;
constexpr int32_t kNarrowestButton = 110;
constexpr int32_t kButtonGap = 15;
constexpr int32_t kFirstGap = 20;
// The buttons' distance from the frame's sides, and how far the button row sits above the frame's
// bottom; the frame is the wrap width and the text height plus fixed extras.
constexpr int32_t kSideMargin = 55;
constexpr int32_t kBottomRow = 65;
constexpr int32_t kFrameWidthExtra = 92;
constexpr int32_t kFrameHeightExtra = 110;
constexpr int32_t kMeasureFlags = TBTEXT_MULTILINE | TBTEXT_CENTER_BLOCK | TBTEXT_VCENTER;
constexpr int32_t kWrapFlags = TBTEXT_MULTILINE | TBTEXT_CENTER_BLOCK;
// A height large enough that measuring never cuts the text.
constexpr int32_t kTallest = 99999;

// The width of the text on one line in the widget's own text control, 0 without one.
int32_t OneLineWidth(TBIEditButton* widget, const char* text) {
  TBTextControl* control = widget != nullptr ? widget->font.control : nullptr;
  if (control == nullptr || text == nullptr) return 0;
  return control->GetTextWidth(text, -1, false);
}

// A button's width for its text: the text and 50, at least 110; 0 without a text.
int32_t ButtonWidth(TBIEditButton* button, const char* text) {
  if (text == nullptr) return 0;
  // Example: "OK" measured at 30 gives 80, which is raised to 110.
  return std::max(OneLineWidth(button, text) + kButtonPadding, kNarrowestButton);
}

void Place(TBIButton* widget, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (widget == nullptr) return;
  // Move and Resize take changes, so the targets are turned into offsets from the current position
  // and size.
  widget->Move(x - widget->x, y - widget->y, false);
  widget->Resize(w - widget->width, h - widget->height);
}

void Hide(TBHotspot* widget) {
  if (widget != nullptr) TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, widget->id, 0);
}

}  // namespace

GenericDialog::GenericDialog(const char* message_, const char* first, const char* second, const char* third)
    : message(message_ != nullptr ? message_ : ""), firstText(first), secondText(second), thirdText(third) {
  // Counted before the layout runs, so that Arrange sees this box's nesting depth;
  // RunGenericDialog reads the result as soon as construction returns.
  ++TheScreens.openGenericDialogs;
  TBMountVolume("Generic.tbv", 0, 0);
  DoModal("Generic.tbi", 0, false);
}

GenericDialog::~GenericDialog() {
  Teardown();
  --TheScreens.openGenericDialogs;
}

void GenericDialog::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  Arrange();
  // Shown again at the final size: a new buffer, centred, with the layer under it.
  PopAlphaInterface();
  // The buffer is detached before it is deleted, so the second Show builds a new one at the
  // arranged size.
  if (ownsBuffer) {
    TBBuffer* first = buffer;
    SetBuffer(nullptr);
    delete first;
    ownsBuffer = false;
  }
  DialogInterface::Show(flags);
}

void GenericDialog::Arrange() {
  // Renumbered from the base, so that nested boxes never share ids.
  baseId = GENERIC_LAYOUT_ID + GENERIC_ID_STEP * static_cast<uint32_t>(TheScreens.openGenericDialogs);
  TBIButton* widgets[GENERIC_WIDGETS] = {};
  for (uint32_t n = 0; n < GENERIC_WIDGETS; ++n) {
    TBIButton* w = TBFindButton(GENERIC_LAYOUT_ID + n);
    // Only widgets owned by this box are taken, so an outer box's widgets with the same layout ids
    // are left alone.
    if (w == nullptr || w->owner != this) continue;
    widgets[n] = w;
    if (baseId == GENERIC_LAYOUT_ID) continue;
    // Each widget is removed from the hot-spot list and unlinked before its id changes, then added
    // back under the new id.
    TBRemoveHotspots(w->id, 0);
    w->next = nullptr;
    w->prev = nullptr;
    w->id = baseId + n;
    TBAddHotspot(w);
  }
  auto* frame = widgets[GENERIC_FRAME];
  auto* box = dynamic_cast<TBIEditButton*>(widgets[GENERIC_MESSAGE]);
  auto* first = dynamic_cast<TBIEditButton*>(widgets[GENERIC_FIRST]);
  auto* third = dynamic_cast<TBIEditButton*>(widgets[GENERIC_THIRD]);
  auto* second = dynamic_cast<TBIEditButton*>(widgets[GENERIC_SECOND]);
  // Without a frame, a text box or a first button, the layout stays as loaded.
  if (frame == nullptr || box == nullptr || first == nullptr) return;

  const int32_t w1 = ButtonWidth(first, firstText);
  const int32_t w2 = ButtonWidth(second, secondText);
  const int32_t w3 = ButtonWidth(third, thirdText);
  first->flags |= TBHS_DEFAULT;
  // Example: widths of 110 and 120 with no third button give 110 + 20 + 120 + 15 = 265.
  const int32_t least = w1 + kFirstGap + (w2 != 0 ? w2 + kButtonGap : 0) + (w3 != 0 ? w3 + kButtonGap : 0);

  // A box about four times as wide as high, at least as wide as the buttons.
  box->SetText(message, 0);
  int32_t wrap = least, laidOut = 0, side = 0;
  if (TBTextControl* control = box->font.control) {
    TBControlState keep(*control);
    control->text = box->text.c_str();
    control->flags = kMeasureFlags;
    const float lineWidth = static_cast<float>(control->GetTextWidth(control->text, -1, false));
    const float lineHeight = static_cast<float>(control->GetTextHeight(control->text, -1));
    side = static_cast<int32_t>(std::sqrt(0.4f * lineWidth * lineHeight) + 15.0f);
    wrap = std::max(4 * side, least);
    control->flags = kWrapFlags;
    control->x = 0;
    control->y = 0;
    control->width = wrap;
    control->height = kTallest;
    int32_t width = 0;
    control->Measure(&width, &laidOut);
  }
  Place(box, box->x, box->y, wrap + 2, side);
  const int32_t frameW = wrap + kFrameWidthExtra;
  // The frame's height follows the measured height of the wrapped text.
  const int32_t frameH = laidOut + kFrameHeightExtra;
  Place(frame, frame->x, frame->y, frameW, frameH);
  // All the buttons sit on one row, a fixed distance above the frame's bottom.
  const int32_t row = frameH - kBottomRow;

  if (second != nullptr && secondText != nullptr) {
    // The second button is the cancel button, placed at the right margin; without it the first
    // button also takes cancel.
    second->flags |= TBHS_CANCEL;
    second->SetText(secondText, 0);
    Place(second, frameW - w2 - kSideMargin, row, w2, second->height);
  } else {
    Hide(second);
    first->flags |= TBHS_CANCEL;
  }
  if (third != nullptr && thirdText != nullptr) {
    third->SetText(thirdText, 0);
    // The third button is centred in the frame.
    Place(third, (frameW - w3) / 2, row, w3, third->height);
  } else {
    Hide(third);
  }
  int32_t firstW = w1;
  const bool withSecond = second != nullptr && secondText != nullptr;
  const bool withThird = third != nullptr && thirdText != nullptr;
  if (withSecond && !withThird) firstW = std::max(w1, second->width - kButtonGap);
  // With a second button the first widens to match it, less a gap; with a third as well, it is
  // held back from the third's left edge.
  if (withSecond && withThird) firstW = std::max(w1, std::min(second->width, third->x - kSideMargin - 10));
  first->SetText(firstText != nullptr ? firstText : "", 0);
  // The first button goes at the left margin when there is a second button, and is centred
  // otherwise.
  Place(first, withSecond ? kSideMargin : (frameW - w1) / 2, row, firstW, first->height);

  bounds.x = frame->x;
  bounds.y = frame->y;
  bounds.width = frame->width;
  bounds.height = frame->height;
}

uint32_t GenericDialog::OnButton(uint32_t id, uint32_t event) {
  // Ids are compared relative to baseId, so a renumbered nested box still maps its own buttons.
  switch (id - baseId) {
    case GENERIC_FIRST: Close(1); break;
    case GENERIC_THIRD: Close(2); break;
    case GENERIC_SECOND: Close(0); break;
    default: break;
  }
  return event;
}

bool RunGenericDialog(const char* message, const char* first, const char* second, const char* third) {
  // Null texts are recorded as empty strings.
  NoteCall("RunGenericDialog %s|%s", message != nullptr ? message : "", first != nullptr ? first : "");
  GenericDialog box(message, first, second, third);
  // False when the layout never ran, or when the box closed with 0 through its second button.
  return box.ran && TheScreens.modalResult != 0;
}
