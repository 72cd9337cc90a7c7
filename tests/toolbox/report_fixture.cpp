/*
 * Installs Record as the report sink while a ReportCapture lives, sorting assert and error texts
 * into its vectors, then restores the earlier sink.
 */
#include "toolbox/report_fixture.h"

namespace {
ReportCapture* g_capture = nullptr;

void Record(TBReportKind kind, const char* text) {
  if (!g_capture) return;
  (kind == TBReportAssert ? g_capture->asserts : g_capture->errors).emplace_back(text);
}
}  // namespace

ReportCapture::ReportCapture() : previous_(TBSetReportSink(Record)) { g_capture = this; }

ReportCapture::~ReportCapture() {
  g_capture = nullptr;
  TBSetReportSink(previous_);
}
