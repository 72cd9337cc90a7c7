// The lock of the sound device list. The game thread takes it to link or unlink a device; the
// sound timer's thread holds it while it finds a voice's device and services the voice, so a
// device is never deleted under the timer. Recursive; taken after the DirectSound section,
// never before it.
#pragma once

#include <mutex>

std::recursive_mutex& TBSoundDeviceListLock();
