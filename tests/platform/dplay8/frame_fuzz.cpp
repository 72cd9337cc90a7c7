// Fuzz target over the frame decoder: any packet either decodes to a frame that encodes back to
// the same bytes, or is refused with a reason; the in-place read of data frames agrees with it.
// Seeds: one frame of every kind from our encoder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/dplay8.h"
#include "platform/dplay8/wire.h"

using namespace dp8wire;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<Frame> Seeds() {
  static const uint8_t payload[] = {0xE8, 0x03, 0, 0, 1, 2, 3};
  const GUID app = {0x7E57AB1E, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  Desc desc{DPNSESSION_MIGRATE_HOST, app, app, 8, 2, u"G1"};
  Player host{1, DPNPLAYER_HOST, u"Host", {'T', 0}, {0x7F000001, 2302}};
  return {Hello{app, {}, u"pw", u"Angler", {'H', 'o', 'm', 'e', 0}, {9}},
          Welcome{2, 77, desc, {host}, {1, 2}},
          Link{2, 77},
          LinkAccepted{},
          PlayerAdded{Player{3, 0, u"Third", {}, {0x7F000001, 40000}}, 99},
          PlayerRemoved{3, DPNDESTROYPLAYERREASON_CONNECTIONLOST},
          PlayerInfo{u"Renamed", {1}},
          Description{desc},
          HostChanged{2},
          Data{0, DPNSEND_GUARANTEED, payload, sizeof payload},
          Goodbye{static_cast<uint32_t>(DPNERR_HOSTREJECTEDCONNECTION), {}},
          EnumQuery{app, 5, {}},
          EnumAnswer{5, desc, {0, 2302}, {}}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  int n = 0;
  for (const Frame& f : Seeds()) FuzzWriteSeed(folder, "frame" + std::to_string(n++), Encode(f));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Frame frame;
  std::string why;
  Data fast;
  const bool isData = DecodeData(data, size, &fast);
  if (!Decode(data, size, &frame, &why)) {
    Check(!why.empty() && !isData);
    return 0;
  }
  // The in-place read of data frames takes the same packets, with the same fields.
  Check(isData == std::holds_alternative<Data>(frame));
  if (isData) {
    const Data& d = std::get<Data>(frame);
    Check(fast.addressee == d.addressee && fast.flags == d.flags && fast.size == d.size && fast.payload == d.payload);
  }
  // Decoding keeps every field: the frame writes back byte for byte.
  const std::vector<uint8_t> again = Encode(frame);
  Check(again.size() == size && std::equal(again.begin(), again.end(), data));
  return 0;
}
