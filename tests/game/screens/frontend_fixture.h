// The front end's screens under the screen harness: their layouts and list files from the data
// set's descriptions (tools/gamedata/frontlayouts.h) written into the scratch folder, the widgets'
// art and fonts, a settings file, and anglers written by the profile's own writer.
#pragma once

#include <string>
#include <vector>

#include "game/screens/screen_fixture.h"

class FrontEndTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the layout or list file of the data set under its name.
  void WriteMember(const char* name);
  // An angler saved by Player::SaveProfile; its folder ("Player0" ...).
  std::string SaveAngler(const char* name);
  // The settings file's value, "" when there is none.
  std::string Setting(const char* section, const char* key);
  std::vector<uint8_t> Bytes(const std::string& path);

  // A scene of the lake kind with nothing in it.
  void MakeLakeScene();
};
