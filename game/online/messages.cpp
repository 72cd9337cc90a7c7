/*
 * Packs and unpacks the bodies of the game's messages by hand, byte by byte in little-endian
 * order, so the wire layout depends on neither struct padding nor the machine's byte order.
 * Writers append fields in wire order and pad with zeros to each fixed size. Readers first check
 * the exact length, then take each field from its fixed offset. Floats travel as their 32-bit
 * patterns through std::bit_cast.
 */
#include "game/online/messages.h"

#include <bit>
#include <cstring>

namespace {

void PutU8(MessageBody& out, uint8_t v) { out.push_back(v); }
void PutI8(MessageBody& out, int8_t v) { out.push_back(static_cast<uint8_t>(v)); }
void PutU32(MessageBody& out, uint32_t v) {
  // Lowest byte first: 0x11223344 goes out as 44 33 22 11.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void PutI32(MessageBody& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
// Sends the float's bit pattern, not a converted number: 1.0f goes out as 00 00 80 3F.
void PutF32(MessageBody& out, float v) { PutU32(out, std::bit_cast<uint32_t>(v)); }
void PutZeros(MessageBody& out, size_t n) { out.insert(out.end(), n, 0); }

// Reverses PutU32. The caller must already have checked that four bytes are there.
uint32_t GetU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}
int32_t GetI32(const uint8_t* at) { return static_cast<int32_t>(GetU32(at)); }
float GetF32(const uint8_t* at) { return std::bit_cast<float>(GetU32(at)); }
int8_t GetI8(const uint8_t* at) { return static_cast<int8_t>(at[0]); }

// Thirteen 4-byte fields make the 52 bytes, at the offsets GetAnglerRecord reads back.
void PutAnglerRecord(MessageBody& out, const AnglerRecord& r) {
  PutU32(out, r.reserved0);
  PutU32(out, r.reserved4);
  PutI32(out, r.fishCount);
  PutF32(out, r.totalWeight);
  PutF32(out, r.dayWeight);
  PutU32(out, r.nameCode);
  PutU32(out, r.homeTown);
  PutU32(out, r.id);
  PutI32(out, r.position);
  PutI32(out, r.prize);
  PutI32(out, r.prizeTotal);
  PutI32(out, r.points);
  PutU32(out, r.reserved48);
}

void GetAnglerRecord(const uint8_t* at, AnglerRecord* r) {
  r->reserved0 = GetU32(at + 0);
  r->reserved4 = GetU32(at + 4);
  r->fishCount = GetI32(at + 8);
  r->totalWeight = GetF32(at + 12);
  r->dayWeight = GetF32(at + 16);
  r->nameCode = GetU32(at + 20);
  r->homeTown = GetU32(at + 24);
  r->id = GetU32(at + 28);
  r->position = GetI32(at + 32);
  r->prize = GetI32(at + 36);
  r->prizeTotal = GetI32(at + 40);
  r->points = GetI32(at + 44);
  r->reserved48 = GetU32(at + 48);
}

}  // namespace

MessageBody WriteWord(uint32_t value) {
  MessageBody out;
  PutU32(out, value);
  return out;
}

bool ReadWord(const uint8_t* body, uint32_t length, uint32_t* value) {
  // Only a body of exactly four bytes is a word.
  if (body == nullptr || length != WORD_BYTES) return false;
  *value = GetU32(body);
  return true;
}

MessageBody WriteText(const char* text) {
  // A null text is sent as the empty text, a single zero byte.
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  // Allocates n + 1 zeroed bytes, so the last one is the terminator: "hi" becomes 68 69 00.
  MessageBody out(n + 1, 0);
  if (n > 0) std::memcpy(out.data(), text, n);
  return out;
}

bool ReadText(const uint8_t* body, uint32_t length, const char** text) {
  // An empty body, or one whose last byte is not zero, is refused so the text can never run past
  // the body. The returned pointer points into body and is valid only while body is.
  if (body == nullptr || length == 0 || body[length - 1] != 0) return false;
  *text = reinterpret_cast<const char*>(body);
  return true;
}

MessageBody WriteLobbyData(const LobbyData& data) {
  MessageBody out;
  PutI8(out, data.skillLevel);
  PutI8(out, data.species);
  PutI8(out, data.lake);
  PutI8(out, data.season);
  PutI8(out, data.dayLength);
  // Five settings bytes, then five zeros to reach the fixed 10.
  PutZeros(out, LOBBY_DATA_BYTES - 5);
  return out;
}

bool ReadLobbyData(const uint8_t* body, uint32_t length, LobbyData* data) {
  if (body == nullptr || length != LOBBY_DATA_BYTES) return false;
  data->skillLevel = GetI8(body + 0);
  data->species = GetI8(body + 1);
  data->lake = GetI8(body + 2);
  data->season = GetI8(body + 3);
  data->dayLength = GetI8(body + 4);
  return true;
}

MessageBody WriteSceneSettings(const SceneSettings& s) {
  MessageBody out;
  PutI8(out, s.lake);
  PutI8(out, s.dayLength);
  PutI8(out, s.season);
  PutI8(out, s.weather);
  PutI8(out, s.lightingSlot);
  PutI8(out, s.airTemperature);
  PutI8(out, s.waterTemperature);
  PutZeros(out, 1);
  // Stores the day of year plus one, so 0 can mean no day. Unset (-1) writes 0; day 200 writes
  // 201, as bytes C9 00.
  const uint16_t day = s.dayOfYear >= 0 ? static_cast<uint16_t>(s.dayOfYear + 1) : 0;
  PutU8(out, static_cast<uint8_t>(day));
  PutU8(out, static_cast<uint8_t>(day >> 8));
  // 7 settings bytes, 1 zero, 2 day bytes, then 10 zeros make the 20.
  PutZeros(out, SCENE_SETTINGS_BYTES - 10);
  return out;
}

bool ReadSceneSettings(const uint8_t* body, uint32_t length, SceneSettings* s) {
  if (body == nullptr || length != SCENE_SETTINGS_BYTES) return false;
  s->lake = GetI8(body + 0);
  s->dayLength = GetI8(body + 1);
  s->season = GetI8(body + 2);
  s->weather = GetI8(body + 3);
  s->lightingSlot = GetI8(body + 4);
  s->airTemperature = GetI8(body + 5);
  s->waterTemperature = GetI8(body + 6);
  // Undoes the plus one: bytes C9 00 give 200, and 00 00 gives -1.
  s->dayOfYear = static_cast<int16_t>((body[8] | (body[9] << 8)) - 1);
  return true;
}

MessageBody WriteFishTotals(const FishTotals& totals) {
  MessageBody out;
  PutU8(out, totals.count);
  PutF32(out, totals.weight);
  // 1 count byte + 4 weight bytes + 5 zeros = FISH_TOTALS_BYTES.
  PutZeros(out, FISH_TOTALS_BYTES - 5);
  return out;
}

bool ReadFishTotals(const uint8_t* body, uint32_t length, FishTotals* totals) {
  if (body == nullptr || length != FISH_TOTALS_BYTES) return false;
  // The weight starts at the unaligned offset 1; GetF32 assembles it byte by byte, so no aligned
  // load is needed.
  totals->count = body[0];
  totals->weight = GetF32(body + 1);
  return true;
}

MessageBody WriteNameNumber(const NameNumber& number) {
  MessageBody out;
  PutU32(out, number.id);
  PutI8(out, number.number);
  // Exactly five bytes with no padding, matching NAME_NUMBER_BYTES.
  return out;
}

bool ReadNameNumber(const uint8_t* body, uint32_t length, NameNumber* number) {
  if (body == nullptr || length != NAME_NUMBER_BYTES) return false;
  number->id = GetU32(body);
  number->number = GetI8(body + 4);
  return true;
}

MessageBody WriteGameInfo(const GameInfo& info) {
  MessageBody out;
  PutU8(out, info.maxPlayers);
  const MessageBody text = WriteText(info.name.c_str());
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

bool ReadGameInfo(const uint8_t* body, uint32_t length, GameInfo* info) {
  const char* text = nullptr;
  // Needs at least the count byte and a terminator; the name is the rest of the body and must end
  // in a NUL.
  if (body == nullptr || length < 2 || !ReadText(body + 1, length - 1, &text)) return false;
  info->maxPlayers = body[0];
  info->name = text;
  return true;
}

MessageBody WriteAnglerTable(const AnglerTable& table) {
  MessageBody out;
  // Reserves the full 5,201 bytes: the day byte plus 100 records.
  out.reserve(ANGLER_TABLE_BYTES);
  PutU8(out, table.day);
  for (const AnglerRecord& r : table.records) PutAnglerRecord(out, r);
  return out;
}

bool ReadAnglerTable(const uint8_t* body, uint32_t length, AnglerTable* table) {
  if (body == nullptr || length != ANGLER_TABLE_BYTES) return false;
  table->day = body[0];
  // Record i starts at 1 + 52 * i, so record 99 ends at byte 5,200, the last byte of the body.
  for (int32_t i = 0; i < ANGLER_RECORDS; ++i) GetAnglerRecord(body + 1 + i * ANGLER_RECORD_BYTES, &table->records[i]);
  return true;
}
