// datalint FOLDER: checks the data set in FOLDER against what the game's code asks of it
// (tools/gamedata/datalint.h); one line per finding, status 1 when there is any.
#include <cstdio>
#include <string>

#include "game/screens/gamewidgets.h"
#include "tools/gamedata/datalint.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: datalint FOLDER\n");
    return 2;
  }
  InstallGameWidgets();
  const std::vector<LintFinding> findings = LintDataSet(argv[1], DataSetLintTable());
  ReleaseGameWidgetArt();
  for (const LintFinding& finding : findings) std::printf("%s\n", LintFindingText(finding).c_str());
  return findings.empty() ? 0 : 1;
}
