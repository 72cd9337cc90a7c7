// fontbuild FACE HEIGHT OUTPUT.tbf [--mode N] [--weight N] [--italic] [--version N]: builds a ".tbf"
// font from an installed outline font.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/fontbuild/fontbuild.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: fontbuild FACE HEIGHT OUTPUT.tbf [--mode N] [--weight N] [--italic] [--version N]\n"
               "  mode 0: 1-bit glyphs, 4: 1-bit at HEIGHT reduced to an eighth of it, other: alpha (default 1)\n");
  return 2;
}

// True only when the whole text is a decimal number: "22" passes, while "22px" and "" fail.
bool Number(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  FontbuildFace face;
  face.face = argv[1];
  long value = 0;
  // A height of 0 is refused; a negative height is kept as it is.
  if (!Number(argv[2], value) || value == 0) return Usage();
  face.height = static_cast<int32_t>(value);
  uint16_t version = 1002;
  // Options follow the three fixed arguments, and every option except --italic takes the next
  // argument as its number.
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--italic") {
      face.italic = true;
      continue;
    }
    // The value is checked before the option's name, so an unknown option that has a number still
    // ends at the usage in the last else.
    if (i + 1 >= argc || !Number(argv[i + 1], value)) return Usage();
    ++i;
    if (option == "--mode") face.mode = static_cast<int32_t>(value);
    else if (option == "--weight") face.weight = static_cast<int32_t>(value);
    else if (option == "--version") version = static_cast<uint16_t>(value);
    else return Usage();
  }
  std::string error;
  if (!FontbuildFromFace(face, argv[3], version, error)) {
    std::fprintf(stderr, "fontbuild: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
