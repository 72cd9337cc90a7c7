// Failure reports of the Toolbox: the assertion check every container operation runs, the
// program-wide error report routine and the formatted message box.
// Reports are discarded; with TIDEWAKE_DEBUG set in the environment they also go to stderr.
// Tests may install a sink to see them (TBSetReportSink).
#pragma once

// Returns `failed` unchanged; callers skip the guarded operation when it is true.
// The message names the class, the operation and the reason.
bool TBAssert(bool failed, const char* message);

// printf-style report of an error or warning ("Cannot create scene").
void TBErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats the text printf-style and shows it in a message box owned by the main window
// (TBMessageBoxEx). Returns the answer as TBMessageBoxEx does.
int TBMessageBox(int flags, const char* caption, const char* format, ...) __attribute__((format(printf, 3, 4)));

class TBWindow;

// Shows a message box owned by the given window (or none). flags holds four
// fields, each passed on only when it holds a listed value (otherwise that field is 0):
//   bits 0-3 buttons: 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel
//   bits 4-7 icon: 0x10 stop, 0x20 question, 0x30 exclamation, 0x40 information
//   bits 8-11 default button: 0x100 second, 0x200 third, 0x300 fourth
//   bits 12-15 modality: 0x1000 system modal, 0x2000 task modal
// Returns the answer when it is 2 to 9 (2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No,
// 8 Close, 9 Help) and 1 otherwise (OK, or a box that could not be shown).
int TBMessageBoxEx(const char* caption, const char* text, int flags, TBWindow* owner);

// Where reports go. kind 0: TBErrorMessage text; kind 1: a failed TBAssert's message.
// The default sink prints to stderr when TIDEWAKE_DEBUG is set and otherwise drops the text.
enum TBReportKind { TBReportError = 0, TBReportAssert = 1 };
using TBReportSink = void (*)(TBReportKind kind, const char* text);
// Installs a sink (null restores the default) and returns the previous one.
TBReportSink TBSetReportSink(TBReportSink sink);
