// The mixer's cost: 16 voices of 22050 Hz 16-bit sound, each panned and attenuated, mixed into one
// second of 44100 Hz stereo output (resampled with interpolation). The time per iteration is the
// processor time one second of sound costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/sound.h"
#include "tools/soundgen/soundgen.h"

namespace {

void BM_Mixer16VoicesOneSecond(benchmark::State& state) {
  PlatformSoundUseManualOutput(true, 44100);
  IDirectSound* ds = nullptr;
  if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) {
    state.SkipWithError("no DirectSound");
    return;
  }
  std::vector<IDirectSoundBuffer*> voices;
  for (int v = 0; v < 16; ++v) {
    const std::vector<uint8_t> bytes = soundgen::Bytes16(soundgen::Tone(110.0 * (v + 1), 22050, 22050, 1, 2000));
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, static_cast<DWORD>(bytes.size()),
                      0, &f, GUID{}};
    IDirectSoundBuffer* b = nullptr;
    ds->CreateSoundBuffer(&desc, &b, nullptr);
    void* p = nullptr;
    DWORD n = 0;
    b->Lock(0, static_cast<DWORD>(bytes.size()), &p, &n, nullptr, nullptr, 0);
    std::memcpy(p, bytes.data(), n);
    b->Unlock(p, n, nullptr, 0);
    b->SetVolume(-100 * v);
    b->SetPan(1000 * (v - 8));
    b->Play(0, 0, DSBPLAY_LOOPING);
    voices.push_back(b);
  }
  std::vector<int16_t> out(2 * 44100);
  for (auto _ : state) {
    PlatformSoundRender(out.data(), 44100);
    benchmark::DoNotOptimize(out.data());
  }
  for (IDirectSoundBuffer* b : voices) b->Release();
  ds->Release();
  PlatformSoundUseManualOutput(false);
}
BENCHMARK(BM_Mixer16VoicesOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
