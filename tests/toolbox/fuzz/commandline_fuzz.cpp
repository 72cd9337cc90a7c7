// Fuzz target over the command-line splitter and the joiner the entry point builds its line with.
// Any bytes are split as a line (up to the first NUL): the arguments are no longer than the line,
// and joined they split back the same. The bytes cut at each NUL are also a list of arguments,
// which the joined line gives back whole. Seeds: lines the joiner makes and argument lists.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "toolbox/tbapp.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> args;
  char** vector = TBSplitCommandLine(line.c_str());
  if (vector == nullptr) return args;
  for (char** p = vector; *p != nullptr; ++p) args.emplace_back(*p);
  std::free(vector);
  return args;
}

std::string Join(const std::vector<std::string>& args) {
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  return TBJoinCommandLine(static_cast<int>(pointers.size()), pointers.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string seeds = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteSeed(seeds, "line", Join({"-lobby", "C:\\Games\\Tidewake\\", "my file.txt", "", "say \"hi\""}));
  FuzzWriteSeed(seeds, "args", std::string("-connect\0host name\0a\"b\0\0\"\0C:\\a b\\\0x\\\"y", 38));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string line = bytes.substr(0, bytes.find('\0'));
  const std::vector<std::string> args = Split(line);
  size_t total = 0;
  for (const std::string& arg : args) total += arg.size();
  Check(total <= line.size());
  Check(Split(Join(args)) == args);

  std::vector<std::string> given;
  if (size > 0) {
    for (size_t start = 0;;) {
      const size_t end = bytes.find('\0', start);
      given.push_back(bytes.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  Check(Split(Join(given)) == given);
  return 0;
}
