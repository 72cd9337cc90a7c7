#include "toolbox/tbassert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void DefaultSink(TBReportKind kind, const char* text) {
  const char* debug = std::getenv("TIDEWAKE_DEBUG");
  if (!debug || !*debug) return;
  std::fprintf(stderr, "%s%s\n", kind == TBReportAssert ? "assert: " : "", text);
}

TBReportSink g_sink = DefaultSink;

}  // namespace

TBReportSink TBSetReportSink(TBReportSink sink) {
  TBReportSink old = g_sink;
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
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_sink(TBReportError, text);
}
