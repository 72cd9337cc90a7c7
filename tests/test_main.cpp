// The entry of the test programs. Under the address sanitizer Mesa draws with softpipe for the
// whole program, whichever test opens the first window: the renderer is chosen once a process,
// and llvmpipe deadlocks under the sanitizer (see platform/gl_test_setup.h). Programs run as
// shards meet their suites in other orders than one suite a process.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
#ifdef __SANITIZE_ADDRESS__
  setenv("GALLIUM_DRIVER", "softpipe", 0);
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
