#include "toolbox/tbassert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "toolbox/report_fixture.h"

namespace {

TEST(TBAssert, ReturnsTheConditionAndReportsOnlyFailures) {
  ReportCapture reports;
  EXPECT_FALSE(TBAssert(false, "TBArray::Append - Array is read only"));
  EXPECT_TRUE(TBAssert(true, "TBArray::Resize - Block size is 0"));
  EXPECT_EQ(reports.asserts, std::vector<std::string>{"TBArray::Resize - Block size is 0"});
  EXPECT_TRUE(reports.errors.empty());
}

TEST(TBErrorMessage, FormatsItsText) {
  ReportCapture reports;
  TBErrorMessage("TBDirty::Init()\nUnable to allocate %d dirty rectangles.", 64);
  EXPECT_EQ(reports.errors, std::vector<std::string>{"TBDirty::Init()\nUnable to allocate 64 dirty rectangles."});
}

// The reports are discarded unless TIDEWAKE_DEBUG is set; then they go to standard error.
TEST(TBErrorMessage, PrintsToStandardErrorOnlyWithTheDebugVariable) {
  const char* old = std::getenv("TIDEWAKE_DEBUG");
  const std::string saved = old ? old : "";
  for (const char* value : {static_cast<const char*>(nullptr), "", "1"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) setenv("TIDEWAKE_DEBUG", value, 1); else unsetenv("TIDEWAKE_DEBUG");
    testing::internal::CaptureStderr();
    TBErrorMessage("Cannot create %s", "scene");
    TBAssert(true, "TBArray::Sort - No compare function available");
    TBAssert(false, "not shown");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, value && *value ? "Cannot create scene\nassert: TBArray::Sort - No compare function available\n" : "");
  }
  if (old) setenv("TIDEWAKE_DEBUG", saved.c_str(), 1); else unsetenv("TIDEWAKE_DEBUG");
}

}  // namespace
