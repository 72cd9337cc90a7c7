// soundgen KIND OUTPUT: writes a one-second 440 Hz tone at 22050 Hz as "pcm" (16-bit mono),
// "ima" (IMA ADPCM) or "msadpcm" (Microsoft ADPCM), or "midi": three notes.
#include <cstdio>
#include <string>

#include "tools/soundgen/soundgen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soundgen pcm|ima|msadpcm|midi OUTPUT\n");
    return 2;
  }
  const std::string kind = argv[1];
  const auto tone = soundgen::Tone(440.0, 22050, 22050, 1, 12000);
  std::vector<uint8_t> bytes;
  if (kind == "pcm")
    bytes = soundgen::WavePcm(1, 22050, 16, soundgen::Bytes16(tone));
  else if (kind == "ima")
    bytes = soundgen::WaveImaAdpcm(1, 22050, 512, tone).file;
  else if (kind == "msadpcm")
    bytes = soundgen::WaveMsAdpcm(1, 22050, 512, tone).file;
  else if (kind == "midi")
    bytes = soundgen::Midi({{60, 96}, {64, 96}, {67, 192}});
  else {
    std::fprintf(stderr, "soundgen: unknown kind %s\n", kind.c_str());
    return 2;
  }
  if (!soundgen::WriteFile(argv[2], bytes)) {
    std::fprintf(stderr, "soundgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
