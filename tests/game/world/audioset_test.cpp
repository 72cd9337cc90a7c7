// The default data set's sounds and music: every id the game plays is in the builder's table and
// in "Audio.tbv" as clean mono PCM (no clipping, no offset, a length that fits its role); the loops
// run on from their last frame into their first; the bytes are the same on every build; and every
// sound plays on the program's own devices under SDL's dummy audio driver.
#include "tools/gamedata/audioset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "toolbox/files_fixture.h"
#include "game/online/session.h"
#include "game/screens/depthsounder.h"
#include "game/screens/fishcaught.h"
#include "game/screens/livewell.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tourscreens.h"
#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/sim/pole.h"
#include "game/world/dummysound_fixture.h"
#include "game/world/gamesound.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "platform/clock.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbtimer.h"

namespace {

// Every id the game's code names for a sound, from its own constants.
std::set<int32_t> AudioSetGameIds() {
  std::set<int32_t> ids(std::begin(kPreloadedSounds), std::end(kPreloadedSounds));
  ids.insert(std::begin(kPitchedSounds), std::end(kPitchedSounds));
  for (int32_t id = SOUND_AMBIENT_SHORE; id <= SOUND_AMBIENT_SHORE + 4; ++id) ids.insert(id);
  for (int32_t id = SOUND_AMBIENT_LAKE; id <= SOUND_AMBIENT_LAKE + 18; ++id) ids.insert(id);
  ids.insert({SOUND_RAIN, SOUND_FISH_JUMP, SOUND_FISH_JUMP + 1, SOUND_FIGHT_MUSIC, SOUND_STRIKE_CUE,
              SOUND_MUSIC_FIRST_TRACK});
  for (int32_t id = SOUND_FISH_SPLASH; id <= SOUND_FISH_SPLASH + 3; ++id) ids.insert(id);
  // The exclamation sets: strike 9 and lost fish 7 for voice 0, 8 and 10 for voice 1.
  for (int32_t r = 0; r < 9; ++r) ids.insert(SOUND_EXCLAIM_SET + r);
  for (int32_t r = 0; r < 7; ++r) ids.insert(SOUND_EXCLAIM_SET + 20 + r);
  for (int32_t r = 0; r < 8; ++r) ids.insert(SOUND_EXCLAIM_SET_ALT + r);
  for (int32_t r = 0; r < 10; ++r) ids.insert(SOUND_EXCLAIM_SET_ALT + 20 + r);
  for (int32_t e = 0; e < PLAYER_HINT_EVENTS; ++e) ids.insert(e == 0 ? PLAYER_HINT_SOUND_FIRST_LOOK : PLAYER_HINT_SOUND_EVENT1 + e - 1);
  ids.insert({POLE_SOUND_PAYOUT_CASTING, POLE_SOUND_REEL_CASTING, POLE_SOUND_REEL_SPINNING, POLE_SOUND_PAYOUT_SPINNING,
              POLE_SOUND_SNAP});
  for (int32_t offset : kDragOffsets) {
    if (offset != 0) ids.insert(POLE_SOUND_DRAG_BASE + offset);
  }
  for (int32_t i = 0; i < 5; ++i) ids.insert(BOAT_SOUND_TROLLING_IDLE + i);
  for (int32_t i = 0; i < 3; ++i) ids.insert(BOAT_SOUND_TROLLING_LOOP + i);
  ids.insert({BOAT_SOUND_BIG_MOTOR_STOP, BOAT_SOUND_BUMP, BOAT_SOUND_TO_TROLLING, BOAT_SOUND_TO_BIG_MOTOR,
              BOAT_SOUND_LOW_LOOP, BOAT_SOUND_MEDIUM_LOOP, BOAT_SOUND_HIGH_LOOP});
  ids.insert({FISHERMAN_SOUND_MIDDLE_CAST, FISHERMAN_SOUND_LONG_CAST, SOUNDER_SOUND_ALARM, SIM_SOUND_ALARM,
              SIM_SOUND_MOTOR_OFF, SIM_SOUND_MOTOR_ON, ONLINE_CHAT_SOUND});
  ids.insert({FISHCAUGHT_SOUND_KEEP, FISHCAUGHT_SOUND_RELEASE, FISHCAUGHT_FANFARE_BIG, FISHCAUGHT_FANFARE_PLAIN,
              FISHCAUGHT_FANFARE_RECORD, LIVEWELL_SOUND_OPEN, LIVEWELL_SOUND_CLOSE, LIVEWELL_SOUND_RELEASE});
  ids.insert({TOURSTANDINGS_SOUND_LAST, TOURSTANDINGS_SOUND_MIDDLE, TOURSTANDINGS_SOUND_HIGH, TOURSTANDINGS_SOUND_TOP});
  ids.insert({3050, 3051, 3052});  // the lure's landing sounds (game/sim/lure.cpp)
  ids.insert({3001, 3002, 3003});  // the buttons' defaults
  return ids;
}

// A member's PCM file, read back.
struct AudioSetWave {
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

AudioSetWave AudioSetRead(const std::vector<uint8_t>& bytes) {
  AudioSetWave w;
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0) {
    return w;
  }
  std::memcpy(&w.format, bytes.data() + 20, 2);
  std::memcpy(&w.channels, bytes.data() + 22, 2);
  std::memcpy(&w.rate, bytes.data() + 24, 4);
  std::memcpy(&w.bits, bytes.data() + 34, 2);
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + 40, 4);
  if (size > bytes.size() - 44) return w;
  w.samples.resize(size / 2);
  std::memcpy(w.samples.data(), bytes.data() + 44, w.samples.size() * 2);
  return w;
}

const AudioSetSound& AudioSetEntry(int32_t id) {
  for (const AudioSetSound& s : AudioSetSounds()) {
    if (s.id == id) return s;
  }
  static const AudioSetSound none{0, AUDIO_EFFECT, ""};
  return none;
}

// The members, built once for the whole program.
const std::vector<VolpackMember>& AudioSetBuilt() {
  static const std::vector<VolpackMember> members = AudioSetMembers();
  return members;
}

TEST(AudioSet, EveryIdTheGamePlaysIsInTheTableAndTheVolume) {
  std::set<int32_t> table;
  for (const AudioSetSound& s : AudioSetSounds()) EXPECT_TRUE(table.insert(s.id).second) << s.id << " twice";
  for (int32_t id : AudioSetGameIds()) EXPECT_TRUE(table.count(id)) << "sound " << id << " is missing";
  for (int32_t id = SOUND_MUSIC_FIRST_TRACK; id < SOUND_MUSIC_FIRST_TRACK + kAudioMusicTracks; ++id) {
    EXPECT_EQ(AudioSetEntry(id).role, AUDIO_MUSIC) << id;
  }
  EXPECT_EQ(AudioSetEntry(SOUND_FIGHT_MUSIC).role, AUDIO_MUSIC);
  EXPECT_EQ(AudioSetEntry(SOUND_STRIKE_CUE).role, AUDIO_MUSIC) << "the cue loops on the stream";
  EXPECT_EQ(AudioSetEntry(SOUND_RAIN).role, AUDIO_LOOP);
  for (int32_t id : kPitchedSounds) EXPECT_EQ(AudioSetEntry(id).role, AUDIO_LOOP) << id;

  // The volume holds exactly the table, named as the devices look the ids up.
  const std::vector<VolpackMember>& members = AudioSetBuilt();
  ASSERT_EQ(members.size(), AudioSetSounds().size());
  for (size_t i = 0; i < members.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "sx_%04d.wav", AudioSetSounds()[i].id);
    EXPECT_EQ(members[i].name, name);
  }
}

TEST(AudioSet, EverySoundIsCleanMonoPcmOfItsRolesLength) {
  struct Bounds {
    AudioRole role;
    int rate;
    double shortest, longest;
  };
  const Bounds bounds[] = {{AUDIO_EFFECT, kAudioEffectRate, 0.03, 4.0},
                           {AUDIO_LOOP, kAudioEffectRate, 0.4, 5.0},
                           {AUDIO_MUSIC, kAudioMusicRate, 20.0, 40.0},
                           {AUDIO_FANFARE, kAudioMusicRate, 1.0, 8.0}};
  const std::vector<VolpackMember>& members = AudioSetBuilt();
  size_t total = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    const AudioSetSound& sound = AudioSetSounds()[i];
    SCOPED_TRACE(members[i].name);
    total += members[i].bytes.size();
    const AudioSetWave w = AudioSetRead(members[i].bytes);
    ASSERT_FALSE(w.samples.empty());
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    const Bounds& b = bounds[sound.role];
    EXPECT_EQ(w.rate, static_cast<uint32_t>(b.rate));
    const double seconds = static_cast<double>(w.samples.size()) / w.rate;
    EXPECT_GE(seconds, b.shortest);
    EXPECT_LE(seconds, b.longest);
    int peak = 0;
    double sum = 0.0;
    for (int16_t s : w.samples) {
      peak = std::max(peak, std::abs(static_cast<int>(s)));
      sum += s;
    }
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_GT(peak, 8000) << "too quiet";
    EXPECT_LT(std::fabs(sum / static_cast<double>(w.samples.size())), 330.0) << "an offset (DC)";
    if (sound.role == AUDIO_EFFECT || sound.role == AUDIO_FANFARE) {
      // A one-shot sound starts and ends at rest.
      EXPECT_LT(std::abs(w.samples.front()), 300);
      EXPECT_LT(std::abs(w.samples.back()), 300);
    }
  }
  EXPECT_LT(total, 12u << 20) << "the sounds' share of the data set";
}

// Played around, a loop bends its wave at the seam (last frame, first frame) no more than at 99 %
// of its own frames: a cut note or a gap shows up there as a jump. Neither end is silent.
TEST(AudioSet, LoopsRunOnFromTheirLastFrameIntoTheirFirst) {
  const std::vector<VolpackMember>& members = AudioSetBuilt();
  int loops = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    const AudioSetSound& sound = AudioSetSounds()[i];
    if (sound.role != AUDIO_LOOP && sound.role != AUDIO_MUSIC) continue;
    ++loops;
    SCOPED_TRACE(members[i].name);
    const std::vector<int16_t> s = AudioSetRead(members[i].bytes).samples;
    const size_t n = s.size();
    ASSERT_GT(n, 1000u);
    auto bend = [&s, n](size_t k) {  // the second difference at frame k, around the loop
      return std::abs(s[(k + 1) % n] - 2 * s[k] + s[(k + n - 1) % n]);
    };
    std::vector<int> bends;
    for (size_t k = 1; k + 1 < n; ++k) bends.push_back(bend(k));
    std::nth_element(bends.begin(), bends.begin() + bends.size() * 99 / 100, bends.end());
    const int usual = bends[bends.size() * 99 / 100];
    EXPECT_LE(bend(0), usual) << "a jump at the seam";
    EXPECT_LE(bend(n - 1), usual) << "a jump at the seam";
    // Neither 20 ms at the ends is silence.
    const size_t edge = static_cast<size_t>(0.02 * (sound.role == AUDIO_MUSIC ? kAudioMusicRate : kAudioEffectRate));
    double head = 0.0, tail = 0.0;
    for (size_t k = 0; k < edge; ++k) {
      head += std::fabs(static_cast<double>(s[k]));
      tail += std::fabs(static_cast<double>(s[n - 1 - k]));
    }
    EXPECT_GT(head / edge, 100.0) << "silence at the start";
    EXPECT_GT(tail / edge, 100.0) << "silence at the end";
  }
  EXPECT_EQ(loops, 3 + 3 + 2 + 1 + kAudioMusicTracks + 2) << "motors, trolling, reels, rain, tracks, fight, strike";
}

// FNV-1a over every member's name and bytes.
uint64_t AudioSetDigest(const std::vector<VolpackMember>& members) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (const VolpackMember& m : members) {
    add(reinterpret_cast<const uint8_t*>(m.name.data()), m.name.size());
    add(m.bytes.data(), m.bytes.size());
  }
  return h;
}

// The synthesis runs on our own arithmetic: built again, and on any machine, the same bytes. A
// change to a recipe changes the pinned digest on purpose; print the new one and pin it.
TEST(AudioSet, TheSameBytesOnEveryBuild) {
  const std::vector<VolpackMember> again = AudioSetMembers();
  ASSERT_EQ(again.size(), AudioSetBuilt().size());
  for (size_t i = 0; i < again.size(); ++i) EXPECT_TRUE(again[i].bytes == AudioSetBuilt()[i].bytes) << again[i].name;
  EXPECT_EQ(AudioSetDigest(again), 0x4431d63a26cd91bdull) << std::hex << AudioSetDigest(again);
}

// The program's own devices under SDL's dummy audio driver, with the data set's "Audio.tbv".
class AudioSetDummyDriverTest : public DummySoundTest {};

TEST_F(AudioSetDummyDriverTest, EverySoundPlaysAndThePlaylistHoldsTheFightMusicAndTheTracks) {
  Pack("Audio.tbv", AudioSetBuilt());
  SetUpSound();
  SetUpStreamSound();
  ASSERT_NE(sound_.FindDevice(3001), nullptr) << "the effects device";
  ASSERT_NE(sound_.FindDevice(4001), nullptr) << "the stream device";
  for (const AudioSetSound& s : AudioSetSounds()) {
    const int flags = s.role == AUDIO_LOOP ? TBSOUND_LOOP : 0;
    EXPECT_NE(sound_.Play(s.id, 0, flags, 0, -1, 0), 0) << s.id << " (" << s.what << ") does not play";
    EXPECT_NE(sound_.IsPlaying(s.id), 0) << s.id;
    sound_.Stop(s.id);
  }

  UpdateMusic();
  ASSERT_EQ(GameSounds.playlist.count, 1 + kAudioMusicTracks);
  EXPECT_EQ(GameSounds.playlist[0], SOUND_FIGHT_MUSIC);
  for (int i = 1; i <= kAudioMusicTracks; ++i) EXPECT_EQ(GameSounds.playlist[i], SOUND_MUSIC_FIRST_TRACK + i - 1);
  EXPECT_NE(sound_.IsPlaying(SOUND_GROUP_MUSIC), 0) << "a track streams";
}

}  // namespace
