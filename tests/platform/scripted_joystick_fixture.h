// Scripted joysticks in place of SDL's, on a registry store of the test's own (devices publish
// their names in the registry's joystick entries).
#pragma once

#include "platform/joystick.h"
#include "platform/temp_store_fixture.h"

class ScriptedJoystickTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    PlatformJoystickUseScripted(true);
  }
  void TearDown() override {
    PlatformJoystickUseScripted(false);
    TempStoreTest::TearDown();
  }
};
