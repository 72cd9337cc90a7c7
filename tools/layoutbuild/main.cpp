// layoutbuild DESCRIPTION OUTPUT.tbi: writes an interface layout from a description (see
// tools/layoutbuild/layoutbuild.h for its statements).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/layoutbuild/layoutbuild.h"

// Exit status 2 means a wrong argument count, 1 an unreadable description or a failed parse or
// write, and 0 success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: layoutbuild DESCRIPTION OUTPUT.tbi\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "layoutbuild: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LayoutbuildLayout layout;
  std::string error;
  // Both steps share `error`, and the write runs only after a successful parse, so the message
  // printed comes from whichever step failed first.
  if (!LayoutbuildParse(text, layout, error) || !LayoutbuildWrite(layout, argv[2], error)) {
    std::fprintf(stderr, "layoutbuild: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
