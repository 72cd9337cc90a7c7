// Captures what the Toolbox reports (TBErrorMessage texts and failed TBAssert messages) for the
// lifetime of the object.
#pragma once

#include <string>
#include <vector>

#include "toolbox/tbassert.h"

class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  std::vector<std::string> errors;
  std::vector<std::string> asserts;

 private:
  TBReportSink previous_;
};
