#include "toolbox/tbstartup.h"

#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbsysbuffer.h"

void TBStartUp() {
  // The buffer sweep's exit function first, so that it runs after every later one.
  TBWinXBufferManager::Install();
  TBInstallBitmapLoaders();
  TBSoundStartUp();
  // Widgets play their state sounds through the sound manager.
  TBPlayButtonSound = [](int32_t sound) { TBSound::Instance->Play(sound, 0, 0, 0, -1, 0); };
  // The mouse asks the cursor for its position and capture, so the cursor comes first.
  TBInstallSysCursor();
  TBInstallKeyboard();
  TBInstallMouse();
}
