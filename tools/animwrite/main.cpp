// animwrite [--version N] SCRIPT OUTPUT.tba: writes a ".tba" animation from a script (see
// tools/animwrite/animwrite.h for its statements).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/animwrite/animwrite.h"

int main(int argc, char** argv) {
  int16_t version = 1005;
  int first = 1;
  // "--version" is recognised only as the first of exactly four arguments. atoi gives 0 for a
  // non-number, and the result is cut to 16 bits.
  if (argc == 5 && std::string(argv[1]) == "--version") {
    version = static_cast<int16_t>(std::atoi(argv[2]));
    first = 3;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: animwrite [--version N] SCRIPT OUTPUT.tba\n");
    return 2;
  }
  std::ifstream in(argv[first]);
  if (!in) {
    std::fprintf(stderr, "animwrite: cannot read %s\n", argv[first]);
    return 1;
  }
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AnimwriteAnim anim;
  std::string error;
  // Script and write failures share one error string and exit status 1; a usage error exits with
  // 2.
  if (!AnimwriteParse(script, anim, error) || !AnimwriteFile(anim, argv[first + 1], version, error)) {
    std::fprintf(stderr, "animwrite: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
