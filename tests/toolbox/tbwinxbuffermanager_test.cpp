/*
 * Tests that a sweep of the window-buffer manager removes only TBWinXBuffer objects from the
 * buffer ring reached from TBBuffer::Default(), reporting each removal, and that the installed
 * manager sweeps when the process exits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "toolbox/report_fixture.h"
#include "toolbox/tbsysbuffer.h"

namespace {

// Follows `next` links from the default buffer until it either returns to the start or reaches
// null, so it works on both a circular list and an ended one.
bool InRing(const TBBuffer* wanted) {
  TBBuffer* start = TBBuffer::Default();
  TBBuffer* b = start;
  do {
    if (b == wanted) return true;
    b = b->next;
  } while (b != nullptr && b != start);
  return false;
}

TEST(TBWinXBufferManager, TheSweepDeletesWindowBuffersAndNothingElse) {
  ReportCapture reports;
  auto* first = new TBWinXBuffer(4, 4, TBPF_8888, true);
  auto* second = new TBWinXBuffer(8, 2, TBPF_565, true);
  TBBuffer plain(4, 4, TBPF_8888, true);
  TBSysBuffer memory(4, 4, TBPF_8888, true);
  // Only the two window buffers are swept; the plain and system buffers stay linked.
  EXPECT_EQ(TBWinXBufferManager::Sweep(), 2);
  char expected[96];
  std::snprintf(expected, sizeof expected, "TBWinXBufferManager : Cleaning up WinX buffer (%p) at exit.",
                static_cast<void*>(first));
  ASSERT_EQ(reports.errors.size(), 2u);
  // The sweep order isn't fixed, so the first buffer's report may be either line.
  EXPECT_TRUE(reports.errors[0] == expected || reports.errors[1] == expected);
  EXPECT_FALSE(InRing(first));
  EXPECT_FALSE(InRing(second));
  EXPECT_TRUE(InRing(&plain));
  EXPECT_TRUE(InRing(&memory));
  // Nothing is left to remove, so a second sweep counts zero.
  EXPECT_EQ(TBWinXBufferManager::Sweep(), 0);
}

TEST(TBWinXBufferManager, RunsWhenTheProcessExits) {
  // The child process installs the manager, leaks one window buffer and exits; its last stderr
  // line must be the exit-time report.
  EXPECT_EXIT(
      {
        setenv("TIDEWAKE_DEBUG", "1", 1);
        TBWinXBufferManager::Install();
        new TBWinXBuffer(4, 4, TBPF_8888, true);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "Cleaning up WinX buffer \\(0x[0-9a-f]+\\) at exit\\.\n$");
}

}  // namespace
