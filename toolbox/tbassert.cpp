/*
 * Routes every failure report through one replaceable sink function. TBAssert and TBErrorMessage
 * hand their text to whichever sink is installed, while the message-box routines show text
 * directly. TBMessageBoxEx keeps only the listed values of each flags field before calling
 * MessageBoxA.
 */
#include "toolbox/tbassert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/messagebox.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

void DefaultSink(TBReportKind kind, const char* text) {
  const char* debug = std::getenv("TIDEWAKE_DEBUG");
  // An unset or empty variable drops the report.
  if (!debug || !*debug) return;
  std::fprintf(stderr, "%s%s\n", kind == TBReportAssert ? "assert: " : "", text);
}

TBReportSink g_sink = DefaultSink;

}  // namespace

TBReportSink TBSetReportSink(TBReportSink sink) {
  TBReportSink old = g_sink;
  // Falling back to the default keeps g_sink non-null, so TBAssert and TBErrorMessage call it
  // unchecked.
  g_sink = sink ? sink : DefaultSink;
  return old;
}

bool TBAssert(bool failed, const char* message) {
  if (failed) g_sink(TBReportAssert, message ? message : "");
  return failed;
}

void TBErrorMessage(const char* format, ...) {
  if (!format) return;
  char text[4096];
  va_list args;
  va_start(args, format);
  TBFormatV(text, sizeof text, format, args);
  va_end(args);
  g_sink(TBReportError, text);
}

int TBMessageBoxEx(const char* caption, const char* text, int flags, TBWindow* owner) {
  const UINT given = static_cast<UINT>(flags);
  UINT type = 0;
  // Example: flags 0x2134 keeps buttons 4, icon 0x30, default button 0x100 and modality 0x2000;
  // buttons 6 would become 0.
  if ((given & MB_TYPEMASK) <= MB_RETRYCANCEL) type |= given & MB_TYPEMASK;
  const UINT icon = given & MB_ICONMASK;
  if (icon >= MB_ICONHAND && icon <= MB_ICONASTERISK) type |= icon;
  const UINT defaultButton = given & MB_DEFMASK;
  if (defaultButton >= MB_DEFBUTTON2 && defaultButton <= MB_DEFBUTTON4) type |= defaultButton;
  const UINT modality = given & MB_MODEMASK;
  if (modality == MB_SYSTEMMODAL || modality == MB_TASKMODAL) type |= modality;
  const int answer = MessageBoxA(owner ? owner->handle : nullptr, text, caption, type);
  return answer >= IDCANCEL && answer <= IDHELP ? answer : IDOK;
}

int TBMessageBox(int flags, const char* caption, const char* format, ...) {
  // The buffer is static, so every call overwrites the same text.
  static char text[4096];
  va_list args;
  va_start(args, format);
  TBFormatV(text, sizeof text, format, args);
  va_end(args);
  // With no system window the box has no owner.
  return TBMessageBoxEx(caption, text, flags, TBTheSysWindow ? TBTheSysWindow->mainWindow : nullptr);
}
