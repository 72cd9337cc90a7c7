// datalint FOLDER: checks the data set in FOLDER against what the game's code asks of it
// (tools/gamedata/datalint.h) and every text of its layouts for fit and contrast
// (tools/gamedata/layoutcheck.h); one line per finding, status 1 when there is any.
#include <cstdio>
#include <string>

#include "game/screens/gamewidgets.h"
#include "toolbox/tbbitmaploader.h"
#include "tools/gamedata/datalint.h"
#include "tools/gamedata/layoutcheck.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: datalint FOLDER\n");
    return 2;
  }
  // The skins are drawn under the texts: the bitmap loaders read them.
  TBInstallBitmapLoaders();
  InstallGameWidgets();
  std::vector<LintFinding> findings = LintDataSet(argv[1], DataSetLintTable());
  for (LintFinding& finding : CheckLayoutTexts(argv[1], LayoutFillTable())) findings.push_back(std::move(finding));
  ReleaseGameWidgetArt();
  for (const LintFinding& finding : findings) std::printf("%s\n", LintFindingText(finding).c_str());
  return findings.empty() ? 0 : 1;
}
