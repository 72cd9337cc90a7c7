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

// Where reports go. kind 0: TBErrorMessage text; kind 1: a failed TBAssert's message.
// The default sink prints to stderr when TIDEWAKE_DEBUG is set and otherwise drops the text.
enum TBReportKind { TBReportError = 0, TBReportAssert = 1 };
using TBReportSink = void (*)(TBReportKind kind, const char* text);
// Installs a sink (null restores the default) and returns the previous one.
TBReportSink TBSetReportSink(TBReportSink sink);
