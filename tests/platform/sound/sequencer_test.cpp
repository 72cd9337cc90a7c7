// The MCI sequencer (scripted and FluidSynth) and the auxiliary music volume.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sound.h"
#include "tools/soundgen/soundgen.h"
#include "temp_folder.h"

namespace {

// Each test gets its own temporary folder holding a three-note song and a 300-byte file that is
// not MIDI. TearDown closes the alias, whether or not it is still open, and turns off the scripted
// sequencer and manual output, so no state leaks into the next test.
class SequencerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempFolder("tidewake-mci");
    ASSERT_FALSE(folder.empty());
    song = folder + "/song.mid";
    ASSERT_TRUE(soundgen::WriteFile(song, soundgen::Midi({{60, 48}, {64, 48}, {67, 96}})));
    garbage = folder + "/garbage.mid";
    ASSERT_TRUE(soundgen::WriteFile(garbage, std::vector<uint8_t>(300, 0x5A)));
    // Drains commands logged by earlier tests, so a log check sees only this test's commands.
    PlatformMciTakeLog();
  }
  void TearDown() override {
    mciSendStringA("close tune", nullptr, 0, nullptr);
    PlatformSequencerUseScripted(false);
    PlatformSoundUseManualOutput(false);
    std::system(("rm -rf " + folder).c_str());
  }

  // The answer is preset to "unset", so a status call that writes nothing shows up in the returned
  // text.
  std::string Mode() {
    char answer[40] = "unset";
    EXPECT_EQ(mciSendStringA("status tune mode", answer, sizeof answer, nullptr), 0u);
    return answer;
  }

  std::string folder, song, garbage;
};

TEST_F(SequencerTest, ScriptedSequencerFollowsTheCommandsAndLogsThem) {
  PlatformSequencerUseScripted(true);
  // The path goes after "sequencer!" in its Windows form, quoted as one token.
  const std::string open = "open \"sequencer!" + PlatformWindowsPath(song.c_str()) + "\" alias tune";
  EXPECT_EQ(mciSendStringA("open sequencer alias tune", nullptr, 0, nullptr), 0u);
  // Opened without a file, the device reports "not ready".
  EXPECT_EQ(Mode(), "not ready");
  EXPECT_EQ(mciSendStringA("close tune", nullptr, 0, nullptr), 0u);
  ASSERT_EQ(mciSendStringA(open.c_str(), nullptr, 0, nullptr), 0u);
  // The script records the path it was opened with; close clears it, as checked further down.
  EXPECT_EQ(PlatformSequencerScript().openPath, PlatformWindowsPath(song.c_str()));
  EXPECT_EQ(mciSendStringA("play tune from 0", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(Mode(), "playing");
  // The test sets the script's mode itself to play the part of the song ending.
  PlatformSequencerScript().mode = "stopped";  // the song ends
  EXPECT_EQ(Mode(), "stopped");
  // Command words and the alias are matched regardless of case and extra spaces, and the log keeps
  // the text exactly as sent.
  EXPECT_EQ(mciSendStringA("PLAY   Tune", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(mciSendStringA("stop  tune", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(Mode(), "stopped");
  EXPECT_EQ(mciSendStringA("close tune", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(PlatformSequencerScript().openPath, "");
  // Every command is logged in order, including each status query Mode sent.
  EXPECT_EQ(PlatformMciTakeLog(),
            (std::vector<std::string>{"open sequencer alias tune", "status tune mode", "close tune", open,
                                      "play tune from 0", "status tune mode", "status tune mode", "PLAY   Tune",
                                      "stop  tune", "status tune mode", "close tune"}));
}

TEST_F(SequencerTest, RefusesWhatTheSequencerCannotDo) {
  PlatformSequencerUseScripted(true);
  // A file that does not exist is refused when the device is opened.
  EXPECT_EQ(mciSendStringA("open \"sequencer!C:\\no\\such.mid\" alias tune", nullptr, 0, nullptr),
            MCIERR_FILE_NOT_FOUND);
  EXPECT_EQ(mciSendStringA("open sequencer alias tune extra", nullptr, 0, nullptr), MCIERR_UNRECOGNIZED_KEYWORD);
  ASSERT_EQ(mciSendStringA("open sequencer alias tune", nullptr, 0, nullptr), 0u);
  // A second open is refused while one device is open, even under a new alias.
  EXPECT_EQ(mciSendStringA("open sequencer alias other", nullptr, 0, nullptr), MCIERR_DEVICE_OPEN);
  struct Case {
    const char* command;
    MCIERROR expected;
  };
  const Case cases[] = {
      {"play tune from 0", MCIERR_UNSUPPORTED_FUNCTION},  // no song
      {"play tune from 5", MCIERR_UNRECOGNIZED_KEYWORD},
      {"seek tune to start", MCIERR_UNRECOGNIZED_COMMAND},
      {"status tune position", MCIERR_UNRECOGNIZED_KEYWORD},
      {"stop tune now", MCIERR_UNRECOGNIZED_KEYWORD},
  };
  // Each case checks the error code a command word or argument the sequencer does not take
  // returns.
  for (const Case& c : cases) EXPECT_EQ(mciSendStringA(c.command, nullptr, 0, nullptr), c.expected) << c.command;
  EXPECT_EQ(mciSendStringA("close tune", nullptr, 0, nullptr), 0u);
  const std::string open = "open \"sequencer!" + PlatformWindowsPath(song.c_str()) + "\" alias tune";
  ASSERT_EQ(mciSendStringA(open.c_str(), nullptr, 0, nullptr), 0u);
  // Makes the script fail the next play, which comes back as a hardware error.
  PlatformSequencerScript().failPlay = true;
  EXPECT_EQ(mciSendStringA("play tune", nullptr, 0, nullptr), MCIERR_HARDWARE);
}

// FluidSynth plays a three-note song as far as the output has rendered, then stops by itself.
TEST_F(SequencerTest, FluidSynthPlaysAThreeNoteSongToItsEnd) {
  ASSERT_FALSE(PlatformSequencerSoundFont().empty()) << "the General MIDI sound font is missing";
  // The synthesizer's sound is pulled out by PlatformSoundRender at 22050 Hz.
  PlatformSoundUseManualOutput(true, 22050);
  const std::string open = "open \"sequencer!" + PlatformWindowsPath(song.c_str()) + "\" alias tune";
  ASSERT_EQ(mciSendStringA(open.c_str(), nullptr, 0, nullptr), 0u);
  ASSERT_EQ(mciSendStringA("play tune from 0", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(Mode(), "playing");
  std::vector<int16_t> out(2 * 22050);
  ASSERT_TRUE(PlatformSoundRender(out.data(), 22050));  // the notes last a second
  int loudest = 0;
  // The largest absolute sample; above 500 shows the notes actually sounded.
  for (int16_t v : out) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  EXPECT_GT(loudest, 500);
  // The sequencer lets the last note ring out before it reports the end.
  for (int tenth = 0; tenth < 100 && Mode() == "playing"; ++tenth) ASSERT_TRUE(PlatformSoundRender(out.data(), 2205));
  EXPECT_EQ(Mode(), "stopped");
  // Played again from the start.
  ASSERT_EQ(mciSendStringA("play tune from 0", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(Mode(), "playing");
  // The music volume scales what is heard: silent at 0.
  auxSetVolume(0, 0);
  // Filled with 1s, so all zeros afterwards proves the render overwrote every sample.
  std::vector<int16_t> muted(2 * 4000, 1);
  ASSERT_TRUE(PlatformSoundRender(muted.data(), 4000));
  EXPECT_EQ(muted, std::vector<int16_t>(muted.size(), 0));
  // 0xFFFFFFFF puts left and right back at full volume for later tests.
  auxSetVolume(0, 0xFFFFFFFFu);
  EXPECT_EQ(mciSendStringA("close tune", nullptr, 0, nullptr), 0u);
}

TEST_F(SequencerTest, FluidSynthRefusesAFileThatIsNotMidi) {
  const std::string open = "open \"sequencer!" + PlatformWindowsPath(garbage.c_str()) + "\" alias tune";
  // The real sequencer path, not the scripted one, rejects bytes that are not MIDI.
  EXPECT_EQ(mciSendStringA(open.c_str(), nullptr, 0, nullptr), MCIERR_INVALID_FILE);
  // The refused open registered no alias, so the name itself is unknown.
  EXPECT_EQ(mciSendStringA("status tune mode", nullptr, 0, nullptr), MCIERR_INVALID_DEVICE_NAME);
}

TEST(AuxVolume, OneMusicDeviceWithLeftAndRightVolume) {
  // Only device 0 exists; id 1 is refused below.
  ASSERT_EQ(auxGetNumDevs(), 1u);
  AUXCAPSA caps{};
  ASSERT_EQ(auxGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wTechnology, AUXCAPS_MUSIC);
  EXPECT_EQ(caps.dwSupport & AUXCAPS_VOLUME, AUXCAPS_VOLUME);
  EXPECT_EQ(auxGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  // A caps size one byte short is refused.
  EXPECT_EQ(auxGetDevCapsA(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);
  DWORD before = 0;
  ASSERT_EQ(auxGetVolume(0, &before), MMSYSERR_NOERROR);
  ASSERT_EQ(auxSetVolume(0, 0x12345678u), MMSYSERR_NOERROR);
  DWORD now = 0;
  auxGetVolume(0, &now);
  // The volume comes back exactly as it was set.
  EXPECT_EQ(now, 0x12345678u);
  EXPECT_EQ(auxSetVolume(3, 0), MMSYSERR_BADDEVICEID);
  // The earlier volume is put back, because it outlives this test.
  auxSetVolume(0, before);
}

}  // namespace
