// The MIDI music device against the scripted sequencer: the command strings it sends, song
// priorities, looping, and the music volume curve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound.h"
#include "sound_fixture.h"
#include "tools/soundgen/soundgen.h"

namespace {

using Log = std::vector<std::string>;

// Drains the scripted MCI log, so each comparison sees only the strings sent since the previous
// call.
Log TakeLog() { return PlatformMciTakeLog(); }

class TBSoundMidiTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // Starts each test from full aux volume; the volume test expects Close to give back what the
    // first SetVolume found.
    auxSetVolume(0, 0xFFFFFFFFu);
    ASSERT_EQ(TBSound::Instance->CreateDevice("Midi", 5000, 999), 1);
    for (int handle = 5001; handle <= 5003; ++handle)
      WriteBytes("sx_" + std::to_string(handle) + ".mid", soundgen::Midi({{60, 96}, {64, 96}, {67, 96}}));
    // Drops the probe strings sent by CreateDevice and any from the setup steps, so a test's first
    // log holds only its own strings.
    TakeLog();
  }
  void TearDown() override {
    SoundTest::TearDown();
    auxSetVolume(0, 0xFFFFFFFFu);
  }
  // Builds the exact open string Play must send for a handle; log entries compare byte for byte,
  // including the double space in "stop  tbMIDIaudio".
  std::string Open(int handle) {
    return "open \"sequencer!" + Win("sx_" + std::to_string(handle) + ".mid") + "\" alias tbMIDIaudio";
  }
  int Play(int handle, unsigned priority, int flags = 0) {
    return TBSound::Instance->Play(handle, priority, flags, 0, -1, 0);
  }
};

TEST_F(SoundTest, FirstMidiDeviceProbesTheSequencer) {
  TakeLog();
  ASSERT_EQ(TBSound::Instance->CreateDevice("Midi", 5000, 999), 1);
  EXPECT_EQ(TakeLog(), (Log{"open sequencer alias tbMIDIaudio", "close tbMIDIaudio"}));
  ASSERT_EQ(TBSound::Instance->CreateDevice("Midi", 6000, 99), 1);
  EXPECT_EQ(TakeLog(), Log{});
  // A device whose range starts at 6099 is refused after the 6000/99 one.
  EXPECT_EQ(TBSound::Instance->CreateDevice("Midi", 6099, 10), 0);
  TBSound::Instance->Close();
  PlatformSequencerScript().failOpen = true;  // a machine without a sequencer
  EXPECT_EQ(TBSound::Instance->CreateDevice("Midi", 5000, 999), 0);
  PlatformSequencerScript().failOpen = false;
}

TEST_F(TBSoundMidiTest, PlayStopAndLoopSendTheirStringsInOrder) {
  ASSERT_EQ(Play(5001, 5, TBSOUND_LOOP), 1);
  EXPECT_EQ(TakeLog(), (Log{Open(5001), "play tbMIDIaudio from 0"}));
  EXPECT_EQ(TBSound::Instance->IsPlaying(5001), 1);
  PlatformSequencerScript().mode = "stopped";  // the song reached its end
  EXPECT_EQ(TBSound::Instance->IsPlaying(5001), 1);  // a looping song counts as playing
  TBSound::Instance->Update();
  EXPECT_EQ(PlatformSequencerScript().mode, "playing");
  TBSound::Instance->Update();
  TBSound::Instance->Stop(5001);
  EXPECT_EQ(TBSound::Instance->IsPlaying(5001), 0);
  EXPECT_EQ(TakeLog(),
            (Log{"status tbMIDIaudio mode", "status tbMIDIaudio mode", "status tbMIDIaudio mode",
                 "play tbMIDIaudio from 0", "status tbMIDIaudio mode", "stop  tbMIDIaudio", "close tbMIDIaudio"}));
}

TEST_F(TBSoundMidiTest, SongThatEndsWithoutLoopIsClosedByUpdate) {
  ASSERT_EQ(Play(5001, 5), 1);
  PlatformSequencerScript().mode = "stopped";
  // Queried by the device's handle, not the song's: a stopped song without the loop flag no longer
  // counts as playing.
  EXPECT_EQ(TBSound::Instance->IsPlaying(5000), 0);
  TakeLog();
  TBSound::Instance->Update();
  EXPECT_EQ(TakeLog(), (Log{"status tbMIDIaudio mode", "stop  tbMIDIaudio", "close tbMIDIaudio"}));
  // An empty openPath means the scripted sequencer has nothing open.
  EXPECT_EQ(PlatformSequencerScript().openPath, "");
  // Nothing is current any more: a song of any priority may start.
  EXPECT_EQ(Play(5002, 0), 1);
}

TEST_F(TBSoundMidiTest, PrioritiesDecideWhichSongPlays) {
  ASSERT_EQ(Play(5001, 5), 1);
  TakeLog();
  // Priority 3 below the current 5 is refused, and so is an equal priority with TBSOUND_NO_STEAL;
  // neither refusal sends a string.
  EXPECT_EQ(Play(5002, 3), 0);
  EXPECT_EQ(Play(5002, 5, TBSOUND_NO_STEAL), 0);
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(Play(5002, 5), 1);
  EXPECT_EQ(TakeLog(),
            (Log{"stop  tbMIDIaudio", "close tbMIDIaudio", Open(5002), "play tbMIDIaudio from 0"}));
  EXPECT_EQ(TBSound::Instance->IsPlaying(5001), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(5002), 1);
}

TEST_F(TBSoundMidiTest, MissingSongIsRefusedAndLeavesNothingOpen) {
  // Handle 5009 has no file. When play fails, the file that was just opened is closed again.
  EXPECT_EQ(Play(5009, 5), 0);
  PlatformSequencerScript().failPlay = true;
  EXPECT_EQ(Play(5001, 5), 0);
  PlatformSequencerScript().failPlay = false;
  EXPECT_EQ(PlatformSequencerScript().openPath, "");
  EXPECT_EQ(Play(5001, 5), 1);
}

TEST_F(TBSoundMidiTest, SuspendAndDisableStopTheSong) {
  ASSERT_EQ(Play(5001, 5, TBSOUND_LOOP), 1);
  // While suspended, Play is refused; resuming returns 0 here and does not bring the song back.
  EXPECT_EQ(TBSound::Instance->Suspend(5000, 1), 1);
  EXPECT_EQ(PlatformSequencerScript().openPath, "");
  EXPECT_EQ(Play(5001, 5), 0);
  EXPECT_EQ(TBSound::Instance->Suspend(5000, 0), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(5001), 0);  // resuming does not restart it
  ASSERT_EQ(Play(5001, 5), 1);
  // Disabling also closes the song and refuses Play until the device is enabled again.
  EXPECT_EQ(TBSound::Instance->Enable(5000, 0), 1);
  EXPECT_EQ(PlatformSequencerScript().openPath, "");
  EXPECT_EQ(Play(5001, 5), 0);
  EXPECT_EQ(TBSound::Instance->Enable(5000, 1), 0);
}

TEST_F(TBSoundMidiTest, VolumeFollowsTheCurveOnTheMusicVolumeAndIsGivenBackAtTheEnd) {
  struct Case {
    DWORD before;
    int volume;
    DWORD after;
    int result;
  };
  // Each row gives the aux volume before, the SetVolume argument, the aux volume after and
  // SetVolume's result; -1 leaves the volume unchanged and only reports it.
  const Case cases[] = {
      {0xFFFFFFFFu, 50, (20315u << 16) | 20315u, 100},
      {(20315u << 16) | 20315u, -1, (20315u << 16) | 20315u, 49},  // 30 %: curve 19 at most
      {0x7FFFFFFFu, 100, (32767u << 16) | 65535u, 82},  // the balance stays: left louder
      {0xFFFF4000u, 100, (65535u << 16) | 16384u, 75},
      {0, 30, (7864u << 16) | 7864u, 5},  // curve 8: 8 × 100 / 64 = 12 %
      {0xFFFFFFFFu, 0, 0, 100},
  };
  for (const Case& c : cases) {
    auxSetVolume(0, c.before);
    EXPECT_EQ(TBSound::Instance->SetVolume(5000, c.volume), c.result) << c.volume;
    DWORD after = 0;
    auxGetVolume(0, &after);
    EXPECT_EQ(after, c.after) << std::hex << c.before << " " << std::dec << c.volume;
  }
  // The last row left the aux volume at 0, so the check after Close shows the first value was kept
  // and given back.
  TBSound::Instance->Close();
  DWORD restored = 0;
  auxGetVolume(0, &restored);
  EXPECT_EQ(restored, 0xFFFFFFFFu);  // as the first SetVolume found it
}

// The real sequencer refuses a file that is not MIDI; nothing stays open.
TEST_F(SoundTest, GarbageMidiFileIsRefused) {
  // Uses the real sequencer rather than the script, so the 400 seeded bytes are judged as a file.
  PlatformSequencerUseScripted(false);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Midi", 5000, 999), 1);
  WriteBytes("sx_5001.mid", SeededBytes(400, 11));
  EXPECT_EQ(TBSound::Instance->Play(5001, 5, 0, 0, -1, 0), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(5000), 0);
  // A fresh open under another alias returns 0, which shows the refused play left the sequencer
  // free.
  EXPECT_EQ(mciSendStringA("open sequencer alias probe", nullptr, 0, nullptr), 0u);
  mciSendStringA("close probe", nullptr, 0, nullptr);
}

}  // namespace
