// Fuzz target over the transport's receive handler: the first byte picks the sender (0 is this
// machine's own id), the rest is the payload. A payload of at least its 4-byte type, from another
// player and of a type that is not ignored, is queued once with the rest as its body; anything
// else queues nothing. Seeds: game messages laid out by the transport's own payload writer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "toolbox/comm/tbdplay.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> Seed(uint8_t sender, uint32_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes(body.size() + 5);
  bytes[0] = sender;
  TBDPlay::WritePayload(bytes.data() + 1, type, body.empty() ? nullptr : body.data(), static_cast<uint32_t>(body.size()));
  return bytes;
}

TBDPlay& Transport() {
  static TBDPlay* transport = new TBDPlay(TBCommApplication, "Jdfgmjno5888", nullptr);
  return *transport;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  std::vector<uint8_t> lobby = {3, 1, 2, 4, 30, 0, 0, 0, 0, 0};
  std::vector<uint8_t> scene(20, 0);
  for (size_t i = 0; i < 7; ++i) scene[i] = static_cast<uint8_t>(i * 9 + 1);
  std::vector<uint8_t> chat = {'N', 'i', 'c', 'e', ' ', 'b', 'a', 's', 's', '!', 0};
  std::vector<uint8_t> big(5205);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  FuzzWriteSeed(folder, "lobby", Seed(7, 1001, lobby));
  FuzzWriteSeed(folder, "scene", Seed(7, 1004, scene));
  FuzzWriteSeed(folder, "chat", Seed(9, 1002, chat));
  FuzzWriteSeed(folder, "clock", Seed(9, 1006, {0x10, 0x27, 0, 0}));
  FuzzWriteSeed(folder, "bare", Seed(9, 1008, {}));
  FuzzWriteSeed(folder, "own", Seed(0, 1002, chat));
  FuzzWriteSeed(folder, "ignored", Seed(9, TBCM_IGNORED_TYPE, {1, 2}));
  FuzzWriteSeed(folder, "large", Seed(200, 1039, big));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TBDPlay& transport = Transport();
  std::vector<uint8_t> payload(data + 1, data + size);
  DPNMSG_RECEIVE m = {};
  m.dwSize = sizeof m;
  m.dpnidSender = data[0];
  m.pReceiveData = payload.empty() ? nullptr : payload.data();
  m.dwReceiveDataSize = static_cast<DWORD>(payload.size());
  Check(TBDPlay::MessageHandler(&transport, DPN_MSGID_RECEIVE, &m) == DPN_OK);

  uint32_t type = 0, sender = 0, room = 8192;
  std::vector<uint8_t> body(room);
  const bool queued = transport.Receive(&type, &sender, body.data(), &room, 0) == 0;
  uint32_t expectedType = 0;
  if (payload.size() >= 4) std::memcpy(&expectedType, payload.data(), 4);
  const bool expected = payload.size() >= 4 && data[0] != 0 && expectedType != TBCM_IGNORED_TYPE;
  Check(queued == expected);
  if (queued) {
    Check(type == expectedType && sender == data[0] && room == payload.size() - 4);
    Check(std::memcmp(body.data(), payload.data() + 4, room) == 0);
  }
  uint32_t again = 8192;
  Check(transport.Receive(&type, &sender, body.data(), &again, 0) == TBCOMM_EMPTY);
  return 0;
}
