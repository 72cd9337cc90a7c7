// The game messages of a multiplayer game: their types and their bodies. Every body is packed
// little-endian and written and read here field by field; a reader takes only a body of its exact
// length (a text: one that ends with a NUL inside its length) and returns false otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum OnlineMessageType : uint32_t {
  MSG_QUICK_TEXT = 1000,         // text: a catch or a loss, shown as a quick message
  MSG_LOBBY_DATA = 1001,         // LobbyData
  MSG_REQUEST_LOBBY = 1002,      // no body, to the host
  MSG_GO_FISHING = 1003,         // LobbyData, the start
  MSG_SCENE_SETTINGS = 1004,     // SceneSettings
  MSG_REQUEST_SCENE = 1005,      // no body, to the host
  MSG_CLOCK = 1006,              // u32 milliseconds of the game day
  MSG_SET_FLAGS = 1007,          // u32 status bits the receivers set
  MSG_MASTER = 1008,             // u32 the host's player id
  MSG_FISH_TOTALS = 1009,        // request: no body; reply: FishTotals
  MSG_ANGLER_INFO = 1010,        // AnglerTable
  MSG_DAY_OVER = 1011,           // no body
  MSG_TOURNAMENT_OVER = 1013,    // no body
  MSG_START_DAY = 1014,          // no body
  MSG_NAME_NUMBER = 1015,        // NameNumber
  MSG_HOST_ADDRESS = 1016,       // text
  MSG_GAME_INFO = 1017,          // request: no body; reply: GameInfo
  MSG_CHAT = 1030,               // text
  MSG_CHAT_PRIVATE = 1031,       // text, ignored
  MSG_SYSTEM_MENU = 1036,        // no body
  MSG_BUSY = 1039,               // held off nested polls while handled; no handler
  MSG_STATUS = 1050,             // u32 the sender's status flags
};

// Body sizes of the fixed messages.
constexpr uint32_t LOBBY_DATA_BYTES = 10;
constexpr uint32_t SCENE_SETTINGS_BYTES = 20;
constexpr uint32_t WORD_BYTES = 4;
constexpr uint32_t FISH_TOTALS_BYTES = 10;
constexpr uint32_t NAME_NUMBER_BYTES = 5;
constexpr uint32_t ANGLER_RECORD_BYTES = 52;
constexpr int32_t ANGLER_RECORDS = 100;
constexpr uint32_t ANGLER_TABLE_BYTES = 1 + ANGLER_RECORD_BYTES * ANGLER_RECORDS;  // 5,201

// 1001 and 1003: the lobby's settings; bytes 5 to 9 are zero. All signed.
struct LobbyData {
  int8_t skillLevel = 0;
  int8_t species = 0;    // 0 outside tournaments
  int8_t lake = 0;       // the session's lake index
  int8_t season = 0;     // of the trip conditions
  int8_t dayLength = 0;  // minutes
};

// 1004: the scene of the day. Bytes 8 and 9 carry the trip's day of year plus one (u16), on which
// the water's temperature across the lake turns; zero there (a sender that leaves them zero, as
// bytes 7 and 10 to 19 are) reads as -1, no day sent.
struct SceneSettings {
  int8_t lake = 0;
  int8_t dayLength = 0;
  int8_t season = 0;
  int8_t weather = 0;
  int8_t lightingSlot = 0;
  int8_t airTemperature = 0;
  int8_t waterTemperature = 0;
  int16_t dayOfYear = -1;
};

// 1009 reply: u8 count at 0, f32 weight at 1 (unaligned), five zero bytes.
struct FishTotals {
  uint8_t count = 0;
  float weight = 0.0f;
};

// 1015: a player's name number.
struct NameNumber {
  uint32_t id = 0;
  int8_t number = 0;
};

// 1017 reply: u8 player limit, then the game name as text.
struct GameInfo {
  uint8_t maxPlayers = 0;
  std::string name;
};

// One angler of the tournament's field (52 bytes on the wire, in this order).
struct AnglerRecord {
  uint32_t reserved0 = 0;
  uint32_t reserved4 = 0;
  int32_t fishCount = 0;       // fish weighed in, over all days
  float totalWeight = 0.0f;    // pounds, over all days
  float dayWeight = 0.0f;      // pounds, the latest day
  uint32_t nameCode = 0;       // first-name index x 256 + last-name index
  uint32_t homeTown = 0;
  uint32_t id = 0;             // 0 a rival, 1 the local player offline, the player id online
  int32_t position = 0;        // 0-based place after the last sort
  int32_t prize = 0;           // won in this tournament
  int32_t prizeTotal = 0;
  int32_t points = 0;
  uint32_t reserved48 = 0;
};

// 1010: the current day, then the 100 records.
struct AnglerTable {
  uint8_t day = 0;
  AnglerRecord records[ANGLER_RECORDS];
};

using MessageBody = std::vector<uint8_t>;

MessageBody WriteWord(uint32_t value);
bool ReadWord(const uint8_t* body, uint32_t length, uint32_t* value);
// A text with its NUL.
MessageBody WriteText(const char* text);
// The text of a body that ends with a NUL inside its length (a NUL may also come earlier).
bool ReadText(const uint8_t* body, uint32_t length, const char** text);

MessageBody WriteLobbyData(const LobbyData& data);
bool ReadLobbyData(const uint8_t* body, uint32_t length, LobbyData* data);
MessageBody WriteSceneSettings(const SceneSettings& settings);
bool ReadSceneSettings(const uint8_t* body, uint32_t length, SceneSettings* settings);
MessageBody WriteFishTotals(const FishTotals& totals);
bool ReadFishTotals(const uint8_t* body, uint32_t length, FishTotals* totals);
MessageBody WriteNameNumber(const NameNumber& number);
bool ReadNameNumber(const uint8_t* body, uint32_t length, NameNumber* number);
MessageBody WriteGameInfo(const GameInfo& info);
bool ReadGameInfo(const uint8_t* body, uint32_t length, GameInfo* info);
MessageBody WriteAnglerTable(const AnglerTable& table);
bool ReadAnglerTable(const uint8_t* body, uint32_t length, AnglerTable* table);
