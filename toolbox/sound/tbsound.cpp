/*
 * Routes sound calls from the single manager, a TBWinXSound object, to the device that owns each
 * handle. Devices link themselves to the front of a global list when built and unlink when
 * destroyed, both under a recursive lock that is never destroyed; the manager walks that list for
 * the all-handles broadcast and asks each device Owns(handle) to route the rest. Device types are
 * registered by name with a factory: TBSoundStartUp registers Midi, Direct and Stream and hooks
 * window activation, and CreateDevice builds a device by type name. ReadWave loads a wave file, or
 * just its 44-byte header, for the devices.
 */
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/sound/tbsoundlist.h"
#include "toolbox/sound/tbsoundmidi.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsyswindow.h"

namespace {

// The single manager; Instance points at it, so its destructor closes every device at exit.
TBWinXSound gSound;

struct DeviceType {
  std::string name;
  TBSoundDeviceFactory create;
};

std::vector<DeviceType>& DeviceTypes() {
  // Built on first use and never freed, so registration works whenever it is first called and the
  // list outlives other static objects.
  static auto* types = new std::vector<DeviceType>;
  return *types;
}

// Handle -1 applies `op` to every device with its own handle and answers `allAnswer`; any other
// handle goes to the device that owns it (0 when none does).
template <class Op>
int EachOrOwner(TBSound& sound, int handle, int allAnswer, Op op) {
  // Each device gets its own first handle in the broadcast, and the answers of op are dropped.
  if (handle == TBSOUND_ALL) {
    for (TBSoundDevice* device = TBSoundDevice::List; device != nullptr; device = device->next)
      op(*device, static_cast<int>(device->first));
    return allAnswer;
  }
  TBSoundDevice* device = sound.FindDevice(handle);
  // A handle no device owns answers 0.
  return device != nullptr ? op(*device, handle) : 0;
}

bool IsTag(const uint8_t* at, const char* tag) { return std::memcmp(at, tag, 4) == 0; }

// The window procedure's activation: the front resumes, the background stops and suspends.
void Activate(bool active, bool stop) {
  // Becoming active resumes every device through Suspend with state 0; going to the background
  // stops all sounds first only when asked, then suspends.
  if (active) {
    TBSound::Instance->Suspend(TBSOUND_ALL, 0);
    return;
  }
  if (stop) TBSound::Instance->Stop(TBSOUND_ALL);
  TBSound::Instance->Suspend(TBSOUND_ALL, 1);
}

}  // namespace

TBSound* TBSound::Instance = &gSound;
TBSoundDevice* TBSoundDevice::List = nullptr;

std::recursive_mutex& TBSoundDeviceListLock() {
  // Never destroyed: devices still open unlink themselves from static destructors at exit.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// --- Devices ---------------------------------------------------------------------------------

TBSoundDevice::TBSoundDevice() : next(nullptr), first(0), count(0) {
  // A new device goes to the front, so walks and searches meet the newest first.
  std::lock_guard<std::recursive_mutex> held(TBSoundDeviceListLock());
  next = List;
  List = this;
}

TBSoundDevice::~TBSoundDevice() { Unlink(); }

void TBSoundDevice::Unlink() {
  std::lock_guard<std::recursive_mutex> held(TBSoundDeviceListLock());
  // Walks the links by address so unlinking the head needs no special case; a device not in the
  // list changes nothing, so unlinking twice is harmless.
  for (TBSoundDevice** link = &List; *link != nullptr; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      break;
    }
  }
}

// The base device plays nothing and answers 0.
int TBSoundDevice::Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) {
  (void)handle, (void)priority, (void)flags, (void)pan, (void)volume, (void)frequency;
  return 0;
}

// --- The manager -----------------------------------------------------------------------------

TBSound::~TBSound() { TBSound::Close(); }

// The devices close here, while the object is still whole: until the last DirectSound device is
// closed the timer thread calls into the manager.
TBWinXSound::~TBWinXSound() { Close(); }

int TBSound::CreateDevice(const char* type, uint32_t first, uint32_t count) {
  (void)type, (void)first, (void)count;
  return 0;
}

int TBWinXSound::CreateDevice(const char* type, uint32_t first, uint32_t count) {
  // Type names match case-blind; the answer is 1 only when the factory reports success, 0 for a
  // null or unknown type.
  if (type == nullptr) return 0;
  for (const DeviceType& t : DeviceTypes())
    if (TBStrICmp(t.name.c_str(), type) == 0) return t.create(first, count) ? 1 : 0;
  return 0;
}

void TBSound::Close() {
  // Each Close deletes its device: the next link is read first.
  for (TBSoundDevice* device = TBSoundDevice::List; device != nullptr;) {
    TBSoundDevice* next = device->next;
    device->Close();
    device = next;
  }
}

TBSoundDevice* TBSound::FindDevice(int handle) {
  std::lock_guard<std::recursive_mutex> held(TBSoundDeviceListLock());
  // The first device in list order whose Owns accepts the handle wins.
  for (TBSoundDevice* device = TBSoundDevice::List; device != nullptr; device = device->next)
    if (device->Owns(handle)) return device;
  return nullptr;
}

int TBSound::Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) {
  TBSoundDevice* device = FindDevice(handle);
  return device != nullptr ? device->Play(handle, priority, flags, pan, volume, frequency) : 0;
}

void TBSound::Stop(int handle) {
  // Stop gives no answer, so the 0 each call returns is only for the helper.
  EachOrOwner(*this, handle, 0, [](TBSoundDevice& device, int h) {
    device.Stop(h);
    return 0;
  });
}

void TBSound::Update() {
  for (TBSoundDevice* device = TBSoundDevice::List; device != nullptr; device = device->next) device->Update();
}

int TBSound::IsPlaying(int handle) {
  TBSoundDevice* device = FindDevice(handle);
  return device != nullptr ? device->IsPlaying(handle) : 0;
}

int TBSound::Preload(int handle) {
  TBSoundDevice* device = FindDevice(handle);
  return device != nullptr ? device->Preload(handle) : 0;
}

int TBSound::Unload(int handle) {
  // Unloading every handle answers 1; one handle answers its owner's result, or 0 when none owns
  // it.
  return EachOrOwner(*this, handle, 1, [](TBSoundDevice& device, int h) { return device.Unload(h); });
}

int TBSound::Enable(int handle, int state) {
  // Enable and Suspend pass no handle to the device, so one handle switches its whole owning
  // device.
  return EachOrOwner(*this, handle, 0, [state](TBSoundDevice& device, int) { return device.Enable(state); });
}

int TBSound::Suspend(int handle, int state) {
  return EachOrOwner(*this, handle, 0, [state](TBSoundDevice& device, int) { return device.Suspend(state); });
}

int TBSound::SetVolume(int handle, int volume) {
  TBSoundDevice* device = FindDevice(handle);
  return device != nullptr ? device->SetVolume(handle, volume) : 0;
}

int TBSound::SetPan(int handle, int pan) {
  TBSoundDevice* device = FindDevice(handle);
  return device != nullptr ? device->SetPan(handle, pan) : 0;
}

int TBSound::SetFrequency(int handle, int hertz) {
  TBSoundDevice* device = FindDevice(handle);
  return device != nullptr ? device->SetFrequency(handle, hertz) : 0;
}

int TBSound::Slot15(int handle, int value) {
  TBSoundDevice* device = FindDevice(handle);
  // Only the value reaches the owner's Slot13; the handle just picks the device.
  return device != nullptr ? device->Slot13(value) : 0;
}

void TBSound::Notify(int handle, int value) {
  if (TBSoundDevice* device = FindDevice(handle)) device->Notify(value);
}

const char* TBSound::Describe(int handle) {
  TBSoundDevice* device = FindDevice(handle);
  return device != nullptr ? device->Describe(handle) : nullptr;
}

uint8_t* TBSound::ReadWave(const char* name, bool headerOnly, uint32_t* bytesRead) {
  // Zeroed first so each failure leaves the count at 0.
  if (bytesRead != nullptr) *bytesRead = 0;
  TBFile file;
  if (name == nullptr || !file.Open(name, "rb")) return nullptr;
  file.Seek(0, 2);
  const int32_t length = file.Tell();
  // The length comes from seeking to the end; a negative Tell refuses the file.
  file.Seek(0, 0);
  if (length < 0) return nullptr;
  uint32_t size = static_cast<uint32_t>(length);
  // With headerOnly only the header is read, e.g. a 100000-byte file reads 44 bytes.
  if (headerOnly && size > 44) size = 44;
  // At least one byte is asked for, so an empty file still gets a block, which the got >= 44 test
  // then refuses.
  auto* block = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (block == nullptr) {
    TBErrorMessage("TBSound::ReadWave();\nUnable to allocate memory for wave file (%s).  %d bytes needed.", name,
                   static_cast<int>(size));
    return nullptr;
  }
  const uint32_t got = file.Read(block, size);
  // A file shorter than the 44-byte header is refused before any word past what was read.
  const bool riff = got >= 44 && IsTag(block, "RIFF") && IsTag(block + 8, "WAVE") && IsTag(block + 12, "fmt ");
  const bool data = riff && IsTag(block + 36, "data");
  // Only a full read needs the data tag at offset 36; a header read is accepted without it. On
  // success the caller owns the block, made with malloc.
  if (!riff || (!headerOnly && !data)) {
    std::free(block);
    return nullptr;
  }
  if (bytesRead != nullptr) *bytesRead = got;
  return block;
}

// --- Wiring ----------------------------------------------------------------------------------

void TBSoundRegisterDevice(const char* type, TBSoundDeviceFactory create) {
  // Registering a known name again, case-blind, replaces its factory instead of adding a second
  // entry.
  for (DeviceType& t : DeviceTypes()) {
    if (TBStrICmp(t.name.c_str(), type) == 0) {
      t.create = create;
      return;
    }
  }
  DeviceTypes().push_back({type, create});
}

void TBSoundStartUp() {
  TBSoundRegisterDevice("Midi", TBSoundDeviceMidi::Create);
  // Direct and Stream share one factory and differ only in its last argument, 0 or 1.
  TBSoundRegisterDevice("Direct", [](uint32_t first, uint32_t count) {
    return TBSoundDeviceDirect::Create(first, count, 0);
  });
  TBSoundRegisterDevice("Stream", [](uint32_t first, uint32_t count) {
    return TBSoundDeviceDirect::Create(first, count, 1);
  });
  // Window activation now reaches Activate, which acts on Instance, so the manager must be set up
  // before activation events come.
  TBWindowServiceTable.soundActivate = Activate;
}
