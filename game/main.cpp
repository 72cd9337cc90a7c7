// The process entry point: the Toolbox's WinMain with the command line rebuilt from argv.
#include <string>

#include "game/shell/fishing.h"
#include "platform/process.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"

int main(int argc, char** argv) {
  // Naming the application object links it in (and with it its registration in TBTheApp).
  (void)&TheFishing;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    const std::string arg = argv[i];
    // The splitter knows no escapes: an argument with blanks is quoted whole.
    if (arg.empty() || arg.find(' ') != std::string::npos) {
      line += '"' + arg + '"';
    } else {
      line += arg;
    }
  }
  return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
}
