// The process entry point: hands the application object to the Toolbox and calls its WinMain
// with the command line rebuilt from argv.
#include <string>

#include "game/shell/fishing.h"
#include "platform/process.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"

int main(int argc, char** argv) {
  TBTheApp = &TheFishing;
  std::string line = TBJoinCommandLine(argc - 1, argv + 1);
  return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
}
