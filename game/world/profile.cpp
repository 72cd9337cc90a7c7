// The angler's profile: the record and its defaults, "Player.sav" field by field, the angler
// folders "Player%d" with their "Profile of %s.txt", and the record tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/world/application.h"
#include "game/world/gamesound.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "platform/files.h"
#include "platform/savefile.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbvolume.h"

namespace {

constexpr uint8_t kProfileFormat = 1;
constexpr const char* kDefaultFolder = "Player0";
constexpr const char* kDefaultLake = "SacDelta";
// Characters a file name cannot hold; each becomes an underscore.
constexpr const char* kUnsafeNameCharacters = "\\/:*?\"<>|";
// Trimmed from both ends of a name before it is compared with the new angler's.
constexpr char kBlank = ' ';
constexpr char kPadding = static_cast<char>(250);

// Colour, type and the first three rod settings of each default slot; the last two rod settings
// keep their defaults.
struct DefaultSlot {
  int32_t colour, type, model, variant, lineTest;
};
constexpr DefaultSlot kDefaultSlots[PLAYER_TACKLE_SLOTS] = {
    {7, 2, 1, 1, 12}, {14, 1, 1, 2, 20}, {10, 0, 1, 1, 12}, {20, 1, 0, 0, 6}, {0, 0, 1, 1, 10},
};

// The assistance values by skill level: none below 2, half at 2, full from 3.
float AssistanceFor(int32_t skill) { return skill < 2 ? 0.0f : skill == 2 ? 50.0f : 100.0f; }

void CopyText(char* to, size_t size, const char* text) {
  std::snprintf(to, size, "%s", text != nullptr ? text : "");
}

bool InOnlineGame() { return Online.Session != nullptr && Online.Session() != nullptr; }

// ---- reading ----------------------------------------------------------------------------------

// Reads a profile's fields in order; the first field that the file cuts short marks the reader
// and every read after it fails.
class ProfileReader {
 public:
  explicit ProfileReader(TBFile& file) : file_(file) {}

  bool Cut() const { return cut_; }
  // Every byte read: the file ends here.
  bool AtEnd() { return !cut_ && file_.Tell() >= 0 && static_cast<uint32_t>(file_.Tell()) >= file_.GetSize(); }

  bool Bytes(void* to, uint32_t n) {
    if (cut_) return false;
    if (file_.Read(to, n) != n) cut_ = true;
    return !cut_;
  }
  // One byte, sign-extended.
  bool Byte(int32_t& value) {
    int8_t b = 0;
    if (!Bytes(&b, 1)) return false;
    value = b;
    return true;
  }
  bool I32(int32_t& value) { return !cut_ && (TBReadI32(file_, value) || (cut_ = true, false)); }
  bool F32(float& value) { return !cut_ && (TBReadF32(file_, value) || (cut_ = true, false)); }
  // Characters up to the NUL or max - 1 of them (a longer string goes on into the next field, as
  // the Toolbox reader leaves it); always terminated.
  bool String(char* to, uint32_t max) {
    uint32_t stored = 0;
    to[0] = '\0';
    while (!cut_) {
      char c = 0;
      if (file_.Read(&c, 1) != 1) {
        cut_ = true;
        break;
      }
      if (c == '\0') break;
      if (stored == max - 1) {
        file_.Seek(-1, 1);
        break;
      }
      to[stored++] = c;
      to[stored] = '\0';
    }
    return !cut_;
  }
  // A fixed block of characters, terminated in its last byte.
  bool Chars(char* to, uint32_t size) {
    if (!Bytes(to, size)) return false;
    to[size - 1] = '\0';
    return true;
  }

 private:
  TBFile& file_;
  bool cut_ = false;
};

bool WriteByte(TBFile& file, int32_t value) { return TBWriteU8(file, static_cast<uint8_t>(value)); }
bool WriteString(TBFile& file, const char* text, uint32_t max) {
  return file.WriteString(text, max, '\0') == std::min<uint32_t>(TBStrLen(text), max - 1) + 1;
}
bool WriteChars(TBFile& file, const char* text, uint32_t size) { return file.Write(text, size) == size; }

bool ReadSpecies(ProfileReader& in, SpeciesRecord& r) {
  return in.F32(r.weight) && in.Chars(r.lake, sizeof r.lake) && in.F32(r.scale[0]) && in.F32(r.scale[1]) &&
         in.F32(r.scale[2]) && in.I32(r.textureFamily);
}
bool WriteSpecies(TBFile& f, const SpeciesRecord& r) {
  return TBWriteF32(f, r.weight) && WriteChars(f, r.lake, sizeof r.lake) && TBWriteF32(f, r.scale[0]) &&
         TBWriteF32(f, r.scale[1]) && TBWriteF32(f, r.scale[2]) && TBWriteU32(f, static_cast<uint32_t>(r.textureFamily));
}
// The species group rides in the lake block's last byte (player.h): a reader that knows nothing
// of it ends the text there, as before.
int32_t GroupOfByte(uint8_t stored) {
  const int32_t group = static_cast<int32_t>(stored) - 1;
  return group >= 0 && group <= PLAYER_SPECIES_GROUP_HIGHEST ? group : -1;
}
bool ReadTournament(ProfileReader& in, TournamentResult& r) {
  if (!in.F32(r.total) || !in.Bytes(r.lake, sizeof r.lake)) return false;
  r.group = GroupOfByte(static_cast<uint8_t>(r.lake[sizeof r.lake - 1]));
  r.lake[sizeof r.lake - 1] = '\0';
  return in.I32(r.place) && in.I32(r.value) && in.I32(r.id);
}
bool WriteTournament(TBFile& f, const TournamentResult& r) {
  char lake[sizeof r.lake];
  std::memcpy(lake, r.lake, sizeof lake);
  lake[sizeof lake - 2] = '\0';
  const bool known = r.group >= 0 && r.group <= PLAYER_SPECIES_GROUP_HIGHEST;
  lake[sizeof lake - 1] = static_cast<char>(known ? r.group + 1 : 0);
  return TBWriteF32(f, r.total) && WriteChars(f, lake, sizeof lake) && TBWriteU32(f, static_cast<uint32_t>(r.place)) &&
         TBWriteU32(f, static_cast<uint32_t>(r.value)) && TBWriteU32(f, static_cast<uint32_t>(r.id));
}
bool ReadCareer(ProfileReader& in, CareerResult& r) {
  return in.I32(r.primary) && in.I32(r.secondary) && in.I32(r.value) && in.I32(r.stage) && in.I32(r.id);
}
bool WriteCareer(TBFile& f, const CareerResult& r) {
  for (int32_t v : {r.primary, r.secondary, r.value, r.stage, r.id})
    if (!TBWriteU32(f, static_cast<uint32_t>(v))) return false;
  return true;
}
bool ReadTackle(ProfileReader& in, TackleSetting& t) {
  return in.I32(t.lureColour) && in.I32(t.lureType) && in.I32(t.rod.model) && in.I32(t.rod.variant) &&
         in.I32(t.rod.lineTest) && in.I32(t.rod.lineType) && in.F32(t.rod.reelSpeed);
}
bool WriteTackle(TBFile& f, const TackleSetting& t) {
  for (int32_t v : {t.lureColour, t.lureType, t.rod.model, t.rod.variant, t.rod.lineTest, t.rod.lineType})
    if (!TBWriteU32(f, static_cast<uint32_t>(v))) return false;
  return TBWriteF32(f, t.rod.reelSpeed);
}

// One field of "Player.sav", in file order: how it is read, written, and put back to its default
// when the file ends before it.
struct ProfileField {
  std::function<bool(ProfileReader& in, Player& p)> read;
  std::function<bool(TBFile& f, const Player& p)> write;
  std::function<void(Player& p, const Player& defaults)> restore;
  // Added after the first files were written: a file that ends just before it is whole, and the
  // field keeps its default.
  bool added = false;
};

// A setting kept as its low byte, read back sign-extended.
ProfileField ByteField(int32_t Player::*field) {
  return {[field](ProfileReader& in, Player& p) { return in.Byte(p.*field); },
          [field](TBFile& f, const Player& p) { return WriteByte(f, p.*field); },
          [field](Player& p, const Player& d) { p.*field = d.*field; }};
}

ProfileField WordField(int32_t Player::*field) {
  return {[field](ProfileReader& in, Player& p) { return in.I32(p.*field); },
          [field](TBFile& f, const Player& p) { return TBWriteU32(f, static_cast<uint32_t>(p.*field)); },
          [field](Player& p, const Player& d) { p.*field = d.*field; }};
}

template <size_t N>
ProfileField StringField(char (Player::*field)[N]) {
  return {[field](ProfileReader& in, Player& p) { return in.String(p.*field, N); },
          [field](TBFile& f, const Player& p) { return WriteString(f, p.*field, N); },
          [field](Player& p, const Player& d) { std::memcpy(p.*field, d.*field, N); }};
}

// One element of an array field, read and written whole.
template <typename T, size_t N>
ProfileField ElementField(T (Player::*field)[N], size_t i, bool (*read)(ProfileReader&, T&),
                          bool (*write)(TBFile&, const T&)) {
  return {[=](ProfileReader& in, Player& p) {
            T element = (p.*field)[i];
            if (!read(in, element)) return false;
            (p.*field)[i] = element;
            return true;
          },
          [=](TBFile& f, const Player& p) { return write(f, (p.*field)[i]); },
          [=](Player& p, const Player& d) { (p.*field)[i] = (d.*field)[i]; }};
}

template <typename T, size_t N>
void AddElements(std::vector<ProfileField>& fields, T (Player::*field)[N], bool (*read)(ProfileReader&, T&),
                 bool (*write)(TBFile&, const T&)) {
  for (size_t i = 0; i < N; ++i) fields.push_back(ElementField(field, i, read, write));
}

bool ReadI32(ProfileReader& in, int32_t& v) { return in.I32(v); }
bool WriteI32(TBFile& f, const int32_t& v) { return TBWriteU32(f, static_cast<uint32_t>(v)); }
bool ReadLowByte(ProfileReader& in, int32_t& v) { return in.Byte(v); }
bool WriteLowByte(TBFile& f, const int32_t& v) { return WriteByte(f, v); }

std::vector<ProfileField> MakeProfileFields() {
  std::vector<ProfileField> fields;
  fields.push_back({[](ProfileReader& in, Player&) { int32_t format = 0; return in.Byte(format); },  // ignored
                    [](TBFile& f, const Player&) { return WriteByte(f, kProfileFormat); }, [](Player&, const Player&) {}});
  fields.push_back(StringField(&Player::name));
  fields.push_back(StringField(&Player::homeTown));
  fields.push_back(StringField(&Player::homeState));
  fields.push_back(StringField(&Player::netName));
  for (int32_t Player::*setting : {&Player::woman, &Player::skillLevel, &Player::soundVolume, &Player::musicVolume,
                                   &Player::graphicSetting, &Player::gamePad, &Player::controlOption})
    fields.push_back(ByteField(setting));
  fields.push_back(StringField(&Player::lastLake));
  AddElements(fields, &Player::tripValues, ReadLowByte, WriteLowByte);
  AddElements(fields, &Player::biggestCatches, ReadSpecies, WriteSpecies);
  AddElements(fields, &Player::tournamentResults, ReadTournament, WriteTournament);
  AddElements(fields, &Player::careerResults, ReadCareer, WriteCareer);
  fields.push_back(ByteField(&Player::currentTackleSlot));
  AddElements(fields, &Player::tackleSlots, ReadTackle, WriteTackle);
  AddElements(fields, &Player::hintCounters, ReadI32, WriteI32);
  fields.push_back(ByteField(&Player::cutLineAnswer));
  fields.push_back({[](ProfileReader& in, Player& p) {
                      int32_t set = 0;
                      if (!in.Byte(set)) return false;
                      p.audioHelp = set != 0;
                      return true;
                    },
                    [](TBFile& f, const Player& p) { return WriteByte(f, p.audioHelp ? 1 : 0); },
                    [](Player& p, const Player& d) { p.audioHelp = d.audioHelp; }});
  fields.push_back(WordField(&Player::tournamentsCounter));
  fields.push_back(WordField(&Player::careerCounter));
  // The options' lure view, which the first files did not keep.
  ProfileField lureView = ByteField(&Player::lureView);
  lureView.added = true;
  fields.push_back(lureView);
  return fields;
}

const std::vector<ProfileField>& ProfileFields() {
  static const std::vector<ProfileField> fields = MakeProfileFields();
  return fields;
}

// What a hostile or damaged file may hold is brought back into range: a skill above 4 would
// index the skill tables past their end, a tackle slot outside 0..4 indexes past the slots.
void KeepInRange(Player& p) {
  p.skillLevel = std::clamp(p.skillLevel, 0, PLAYER_SKILL_HIGHEST);
  if (p.currentTackleSlot < 0 || p.currentTackleSlot >= PLAYER_TACKLE_SLOTS) p.currentTackleSlot = 0;
}

// ---- folders ----------------------------------------------------------------------------------

std::string ProfilePath(const char* folder) { return std::string(folder) + "\\Player.sav"; }

// Calls visit with the name of every folder "Player*" beside the program.
template <typename Fn>
void ForEachAnglerFolder(Fn visit) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA("Player*", &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) visit(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// ... and of those that hold a profile on disk.
template <typename Fn>
void ForEachProfileFolder(Fn visit) {
  ForEachAnglerFolder([&](const char* name) {
    if (TBFileExists(ProfilePath(name).c_str(), true)) visit(name);
  });
}

// The smallest n >= 0 that no "Player%d" folder with a profile uses.
int FreeFolderNumber() {
  std::vector<int> used;
  ForEachProfileFolder([&](const char* name) {
    int n = 0;
    if (std::strlen(name) > 6 && std::sscanf(name + 6, "%d", &n) == 1) used.push_back(n);
  });
  int n = 0;
  while (std::find(used.begin(), used.end(), n) != used.end()) ++n;
  return n;
}

// The name without blanks and padding characters at either end.
std::string TrimmedName(const char* name) {
  std::string s = name;
  const auto trimmed = [](char c) { return c == kBlank || c == kPadding; };
  while (!s.empty() && trimmed(s.front())) s.erase(s.begin());
  while (!s.empty() && trimmed(s.back())) s.pop_back();
  return s;
}

std::string FileSafeName(const char* name) {
  std::string s = name;
  for (char& c : s)
    if (c != '\0' && std::strchr(kUnsafeNameCharacters, c) != nullptr) c = '_';
  return s;
}

// Deletes the folder's "Profile*.txt" files but the one named `kept`.
void DeleteOtherProfileTexts(const char* folder, const std::string& kept) {
  const std::string pattern = std::string(folder) + "\\Profile*.txt";
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && TBStrICmp(found.cFileName, kept.c_str()) != 0)
      names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  for (const std::string& name : names) DeleteFileA((std::string(folder) + "\\" + name).c_str());
}

// The game's Latin-1 text in the UTF-8 that file names are read in: a name with letters beyond
// ASCII would otherwise be named in bytes that no other program shows as those letters.
std::string Latin1AsUtf8(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
  return out;
}

// Saving replaces a text file of an earlier name, among them one named in Latin-1 bytes by an
// earlier version; nothing reads them back (the folder's angler is in its profile).
std::string ProfileTextName(const char* name) { return "Profile of " + Latin1AsUtf8(FileSafeName(name)) + ".txt"; }

// The text file that says whose folder it is; its content ends in one zero byte.
bool WriteProfileText(const char* folder, const char* name) {
  const std::string path = std::string(folder) + "\\" + ProfileTextName(name);
  TBFile text;
  if (!text.OpenSave(path.c_str())) return false;
  text.Printf("The folder contains the profile, saved games and customizations of %s.", name);
  const char end = '\0';
  if (text.Write(&end, 1) != 1) return false;
  return text.Close() == 0;
}

// Moves a damaged profile to the first free "Player.sav.bad", "Player.sav.bad2" ...; the name it
// got, or empty when it could not be moved.
std::string KeepDamagedProfile(const char* folder) {
  constexpr int kMostKept = 99;
  const std::string path = ProfilePath(folder);
  for (int n = 1; n <= kMostKept; ++n) {
    const std::string aside = path + ".bad" + (n > 1 ? std::to_string(n) : "");
    if (GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    return MoveFileExA(path.c_str(), aside.c_str(), 0) ? aside : "";
  }
  return "";
}

// The player's message for a profile cut short, naming the angler (its folder when not even the
// name was read) and where the file went.
void DescribeDamage(Player& p, const std::string& aside) {
  const std::string who = TBStrICmp(TrimmedName(p.name).c_str(), PLAYER_NEW_NAME) == 0 || TrimmedName(p.name).empty()
                              ? std::string("the angler in ") + p.folder
                              : std::string(p.name);
  if (aside.empty())
    std::snprintf(p.damage, sizeof p.damage,
                  "The profile of %s could not be read: it is cut short. The defaults are used for what it lacks.", who.c_str());
  else
    std::snprintf(p.damage, sizeof p.damage,
                  "The profile of %s could not be read: it is cut short. It was kept as \"%s\" in the folder %s; the "
                  "defaults are used for what it lacks.",
                  who.c_str(), aside.substr(aside.rfind('\\') + 1).c_str(), p.folder);
}

// The player's message for a profile that could not be written: the file on the disk, if any,
// is the one saved before.
void DescribeUnsaved(Player& p) {
  std::snprintf(p.damage, sizeof p.damage,
                "The profile of %s could not be saved: the disk may be full, or the folder %s cannot be written. "
                "The profile saved before is kept.",
                p.name, p.folder);
}

// ---- settings in effect -----------------------------------------------------------------------

// A level of 0..9 as a group volume: 0 for off, else 10 x level + 10.
int32_t GroupVolume(int32_t level) { return level > 0 ? 10 * level + 10 : 0; }

void ApplyGroupVolume(TBSound& sound, SoundGroup group, int32_t level) {
  const int32_t volume = GroupVolume(level);
  sound.SetVolume(group, volume);
  if (volume == 0) sound.Stop(group);
  if (volume >= 1) sound.Enable(group, 1);
}

// Better results sort first.
bool Better(const TournamentResult& a, const TournamentResult& b) {
  return a.place > b.place || (a.place == b.place && a.total > b.total);
}
bool Better(const CareerResult& a, const CareerResult& b) {
  return a.primary > b.primary || (a.primary == b.primary && a.secondary > b.secondary);
}

// Keeps the best ten sorted: a result of the same id is replaced only when the new one is better;
// another goes in at its place, the last dropping out.
template <typename Result>
void KeepBest(Result (&table)[PLAYER_RESULTS], const Result& result) {
  for (Result& stored : table) {
    if (stored.id != result.id) continue;
    if (!Better(result, stored)) return;
    stored = result;
    std::stable_sort(std::begin(table), std::end(table), [](const Result& a, const Result& b) { return Better(a, b); });
    return;
  }
  int at = 0;
  while (at < PLAYER_RESULTS && !Better(result, table[at])) ++at;
  if (at == PLAYER_RESULTS) return;
  std::move_backward(table + at, table + PLAYER_RESULTS - 1, table + PLAYER_RESULTS);
  table[at] = result;
}

}  // namespace

void RemoveAnglerSaveLeftovers() {
  // A folder whose first profile never reached its place holds no profile, only the temporary.
  ForEachAnglerFolder([](const char* name) {
    std::string folder;
    if (PlatformPosixPath(name, folder)) PlatformRemoveSaveTemporaries(folder);
  });
}

// ---- the record -------------------------------------------------------------------------------

Player::Player() { Reset(); }

void Player::Reset() {
  lakeObjectsCreated = false;
  CopyText(folder, sizeof folder, kDefaultFolder);
  CopyText(name, sizeof name, PLAYER_NEW_NAME);
  homeTown[0] = homeState[0] = netName[0] = '\0';
  woman = 0;
  skillLevel = 1;
  soundVolume = musicVolume = PLAYER_VOLUME_HIGHEST;
  graphicSetting = TheApplication != nullptr ? TheApplication->graphicLevel : 0;
  gamePad = 0;
  controlOption = 1;
  CopyText(lastLake, sizeof lastLake, kDefaultLake);
  tripValues[0] = 0, tripValues[1] = 0, tripValues[2] = 3;
  for (SpeciesRecord& r : biggestCatches) r = SpeciesRecord{};
  for (TournamentResult& r : tournamentResults) r = TournamentResult{};
  for (CareerResult& r : careerResults) r = CareerResult{0, 0, 0, -1, 0};
  std::fill(std::begin(assistance), std::end(assistance), AssistanceFor(skillLevel));
  currentTackleSlot = 0;
  for (int i = 0; i < PLAYER_TACKLE_SLOTS; ++i) {
    const DefaultSlot& d = kDefaultSlots[i];
    tackleSlots[i] = TackleSetting{d.colour, d.type, RodSettings{}};
    tackleSlots[i].rod.model = d.model, tackleSlots[i].rod.variant = d.variant, tackleSlots[i].rod.lineTest = d.lineTest;
  }
  tournamentsCounter = careerCounter = 0;
  std::fill(std::begin(hintCounters), std::end(hintCounters), 0);
  cutLineAnswer = CUT_LINE_UNANSWERED;
  audioHelp = true;
  lureView = 0;
}

const char* Player::GetName() const { return InOnlineGame() && netName[0] != '\0' ? netName : name; }

const char* Player::GetNetName() const { return netName[0] != '\0' ? netName : name; }

void Player::SetName(const char* text) {
  if (InOnlineGame())
    SetNetName(text);
  else
    CopyText(name, sizeof name, text);
}

void Player::SetNetName(const char* text) { CopyText(netName, sizeof netName, text); }
void Player::SetFolder(const char* text) { CopyText(folder, sizeof folder, text); }
void Player::SetCity(const char* text) { CopyText(homeTown, sizeof homeTown, text); }
void Player::SetState(const char* text) { CopyText(homeState, sizeof homeState, text); }
void Player::SetWoman(bool isWoman) { woman = isWoman ? 1 : 0; }

const char* Player::GetHomeTown() const {
  static char text[sizeof homeTown + sizeof homeState + 2];
  if (homeTown[0] != '\0' && homeState[0] != '\0')
    std::snprintf(text, sizeof text, "%s, %s", homeTown, homeState);
  else
    CopyText(text, sizeof text, homeTown[0] != '\0' ? homeTown : homeState);
  return text;
}

bool Player::SetSkillLevel(int32_t level) {
  if (level < 0 || level > PLAYER_SKILL_HIGHEST) return false;
  skillLevel = level;
  std::fill(std::begin(assistance), std::end(assistance), AssistanceFor(level));
  return true;
}

TackleSetting Player::GetTackleSlot(int slot) const {
  return tackleSlots[slot >= 0 && slot < PLAYER_TACKLE_SLOTS ? slot : currentTackleSlot];
}

void Player::SetTackleSlot(int slot, const TackleSetting& setting) {
  tackleSlots[slot >= 0 && slot < PLAYER_TACKLE_SLOTS ? slot : currentTackleSlot] = setting;
}

int Player::GetGamePadInUse() const {
  if (TheApplication == nullptr) return 0;
  const Gamepad& pads = TheApplication->gamePads;
  return pads.count > 1 && gamePad != 0 && pads.selected >= 0 ? gamePad : 0;
}

void Player::ApplyVolumes() {
  TBSound* sound = TBSound::Instance;
  if (sound == nullptr) return;
  ApplyGroupVolume(*sound, SOUND_GROUP_EFFECTS, soundVolume);
  ApplyGroupVolume(*sound, SOUND_GROUP_MUSIC, musicVolume);
}

// ---- the profile file -------------------------------------------------------------------------

void Player::FindProfiles(TBArray<ProfileEntry>& out) {
  out.Clear();
  ForEachProfileFolder([&](const char* found) {
    TBFile file;
    if (!file.Open(ProfilePath(found).c_str(), "rb")) return;
    ProfileReader in(file);
    ProfileEntry entry{};
    CopyText(entry.folder, sizeof entry.folder, found);
    int32_t format = 0;
    in.Byte(format);
    in.String(entry.name, sizeof entry.name);
    out.Append(entry);
  });
}

bool Player::Select(const ProfileEntry& entry) {
  Reset();
  SetFolder(entry.folder);
  return LoadProfile();
}

bool Player::LoadProfile() {
  damage[0] = '\0';
  TBUnmountVolumes(PLAYER_VOLUME_GROUP);
  TBFile file;
  if (!file.Open(ProfilePath(folder).c_str(), "rb")) return false;
  TBMountVolume((std::string(".\\") + folder).c_str(), PLAYER_VOLUME_GROUP, 0);

  ProfileReader in(file);
  const Player defaults;
  bool whole = true;
  bool ended = false;
  for (const ProfileField& field : ProfileFields()) {
    ended = ended || (whole && field.added && in.AtEnd());
    if (ended) {
      field.restore(*this, defaults);
      continue;
    }
    if (whole && field.read(in, *this)) continue;
    if (whole) TBErrorMessage("Player::LoadProfile: '%s' is cut short; the rest keeps its defaults", ProfilePath(folder).c_str());
    whole = false;
    field.restore(*this, defaults);
  }
  KeepInRange(*this);

  SetSkillLevel(skillLevel);
  ApplyVolumes();
  file.Close();
  if (!whole) DescribeDamage(*this, KeepDamagedProfile(folder));
  if (TheApplication != nullptr && gamePad < TheApplication->gamePads.count) TheApplication->gamePads.Select(gamePad);
  const TackleSetting& slot = tackleSlots[currentTackleSlot];
  currentRod = slot.rod;
  chosenLureColour = slot.lureColour;
  chosenLureType = slot.lureType;
  cutLineAnswer = CUT_LINE_UNANSWERED;
  return whole;
}

bool Player::SaveProfile() {
  if (TBStrICmp(TrimmedName(name).c_str(), PLAYER_NEW_NAME) == 0) return false;
  if (folder[0] == '\0') {
    std::snprintf(folder, sizeof folder, "Player%d", FreeFolderNumber());
    CreateDirectoryA(folder, nullptr);
  }
  // The new text is in place before the old ones go: a crash leaves one of them at least.
  if (WriteProfileText(folder, name))
    DeleteOtherProfileTexts(folder, ProfileTextName(name));
  else
    TBErrorMessage("Player::SaveProfile: couldn't write the profile text of '%s'", folder);

  TBFile file;
  if (!file.OpenSave(ProfilePath(folder).c_str())) {
    TBErrorMessage("Player::SaveProfile: couldn't open '%s'", ProfilePath(folder).c_str());
    DescribeUnsaved(*this);
    return false;
  }
  bool written = true;
  for (const ProfileField& field : ProfileFields()) written = written && field.write(file, *this);
  const bool saved = written ? file.Close() == 0 : (file.Discard(), false);
  if (!saved) {
    TBErrorMessage("Player::SaveProfile: couldn't write '%s'", ProfilePath(folder).c_str());
    DescribeUnsaved(*this);
  }
  return saved;
}

// ---- the record tables ------------------------------------------------------------------------

bool Player::RecordBiggestCatch(const CaughtFish& fish, const char* lakeName) {
  if (fish.species < 0 || fish.species >= PLAYER_SPECIES) return false;
  SpeciesRecord& record = biggestCatches[fish.species];
  if (!(fish.weight > record.weight)) return false;
  record.textureFamily = fish.textureFamily;
  record.weight = fish.weight;
  std::copy_n(fish.scale, 3, record.scale);
  CopyText(record.lake, sizeof record.lake, lakeName);
  return true;
}

void Player::RecordTournamentResult(const TournamentResult& result) {
  TournamentResult kept = result;
  kept.lake[sizeof kept.lake - 2] = '\0';
  KeepBest(tournamentResults, kept);
}

void Player::RecordCareerResult(const CareerResult& result) {
  CareerResult kept = result;
  kept.stage = std::min(kept.stage, PLAYER_CAREER_STAGE_HIGHEST);
  KeepBest(careerResults, kept);
}

// ---- a catch in the livewell ------------------------------------------------------------------

void CatchRecord::Assign(const Point3F& fromFish, float fishWeight, int32_t fishSpecies) {
  vector = fromFish;
  weight = fishWeight;
  species = fishSpecies;
  text[0] = '\0';
}

bool CatchRecord::Write(TBFile& file) const {
  if (file.stream == nullptr) return false;
  return TBWriteF32(file, vector.x) && TBWriteF32(file, vector.y) && TBWriteF32(file, vector.z) &&
         TBWriteF32(file, weight) && TBWriteU8(file, static_cast<uint8_t>(species)) && WriteString(file, text, 29);
}

bool CatchRecord::Read(TBFile& file) {
  if (file.stream == nullptr) return false;
  ProfileReader in(file);
  uint8_t speciesByte = 0;
  const bool read = in.F32(vector.x) && in.F32(vector.y) && in.F32(vector.z) && in.F32(weight) &&
                    in.Bytes(&speciesByte, 1) && in.String(text, 29);
  species = speciesByte;
  return read;
}
