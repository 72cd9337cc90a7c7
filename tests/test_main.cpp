// The entry of the test programs. Mesa's renderer is chosen here for the whole program, whichever
// test opens the first window: it is chosen once a process (tests/software_gl.h). Programs run as
// shards meet their suites in other orders than one suite a process.
#include <gtest/gtest.h>

#include "software_gl.h"

int main(int argc, char** argv) {
  ChooseSoftwareGL();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
