// Fuzz target over the listing client's query handler: the first byte picks how many players the
// game answers with (0 to 40, so that answers need splitting), the rest is the query as the
// socket would hand it over (at most 255 bytes, NUL-terminated). Every reply must be one packet
// of at most 1350 bytes ending with this query's id and the next packet number; a challenge over
// 128 characters gets none. Seeds: the queries a master sends.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "toolbox/comm/skyquery.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

int gPlayers = 0;
std::vector<std::string> gReplies;

void Write(char* output, int size, const std::string& text) {
  std::snprintf(output, static_cast<size_t>(size), "%s", text.c_str());
}

int Record(void*, const char* data, int length, SkyAddress) {
  gReplies.emplace_back(data, static_cast<size_t>(length));
  return length;
}

SkyClient& Client() {
  static SkyClient* client = [] {
    auto* c = new SkyClient;
    c->gameName = "Jdfgmjno5888";
    c->secretKey = "KpWrzL";
    c->answers.basic = [](char* out, int size, void*) { Write(out, size, "\\gamename\\Jdfgmjno5888\\gamever\\1.0.0.0"); };
    c->answers.info = [](char* out, int size, void*) { Write(out, size, "\\hostname\\Bass\\numplayers\\2\\maxplayers\\8"); };
    c->answers.rules = [](char* out, int size, void*) { Write(out, size, "\\timelimit\\60\\password\\0"); };
    c->answers.players = [](char* out, int size, void*) {
      std::string all;
      for (int i = 0; i < gPlayers; ++i)
        all += "\\Player_" + std::to_string(i) + "\\Angler" + std::to_string(i) + "\\NumFish_" + std::to_string(i) + "\\4";
      Write(out, size, all);
    };
    SkySetSender(c, &Record, nullptr);
    return c;
  }();
  return *client;
}

std::string Seed(uint8_t players, const std::string& query) { return std::string(1, static_cast<char>(players)) + query; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteSeed(folder, "status", Seed(2, "\\status\\"));
  FuzzWriteSeed(folder, "packets", Seed(30, "\\packets\\"));
  FuzzWriteSeed(folder, "players", Seed(40, "\\players\\"));
  FuzzWriteSeed(folder, "echo", Seed(1, "\\echo\\abc"));
  FuzzWriteSeed(folder, "secure", Seed(1, "\\basic\\\\secure\\wxyz"));
  FuzzWriteSeed(folder, "long-secure", Seed(1, "\\secure\\" + std::string(129, 'q')));
  // Found free: the packets went out before the challenge was judged, and none ended the reply.
  FuzzWriteSeed(folder, "long-secure-packets", Seed(0, "\\secure\\" + std::string(129, 'q') + "\\packets\\"));
  FuzzWriteSeed(folder, "all", Seed(12, "\\basic\\\\info\\\\rules\\\\players\\\\echo\\hi\\secure\\abc"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  gPlayers = data[0] % 41;
  char packet[SKY_QUERY_BYTES + 1];
  const size_t length = std::min<size_t>(size - 1, SKY_QUERY_BYTES);
  std::memcpy(packet, data + 1, length);
  packet[length] = 0;
  SkyClient& c = Client();
  gReplies.clear();
  SkyHandleQuery(&c, packet, SkyAddress{0x7F000001u, 27900});
  for (size_t i = 0; i < gReplies.size(); ++i) {
    const std::string& reply = gReplies[i];
    Check(reply.size() <= static_cast<size_t>(SKY_PACKET_LIMIT));
    const std::string id = "\\queryid\\" + std::to_string(c.queryId) + "." + std::to_string(i + 1);
    Check(reply.size() > id.size() && reply.compare(reply.size() - id.size(), id.size(), id) == 0);
  }
  // Unless a too long challenge silenced it, the last packet ends the reply.
  if (!gReplies.empty()) {
    const std::string& last = gReplies.back();
    Check(last.find("\\final\\\\queryid\\") != std::string::npos);
  }
  return 0;
}
