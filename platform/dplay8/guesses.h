// Wrong session passwords slow down the address they come from, and only that address: after a
// few free guesses each further one is checked only once a growing pause has passed. A right
// password, or an hour of quiet, forgets the address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace dp8 {

class PasswordGuard {
 public:
  static constexpr uint32_t kFreeGuesses = 3;
  static constexpr uint64_t kFirstPauseMs = 250;  // doubles with every further wrong guess
  static constexpr uint64_t kForgetMs = 3600000;
  static constexpr size_t kAddresses = 1024;     // the most addresses remembered at once

  // When a guess from ip may be checked: at once (0) or not before the time given.
  uint64_t CheckableAt(uint32_t ip) const;
  // A wrong guess from ip at now; the pause never grows beyond cap.
  void Wrong(uint32_t ip, uint64_t now, uint64_t cap);
  void Right(uint32_t ip) { byAddress_.erase(ip); }
  size_t remembered() const { return byAddress_.size(); }

 private:
  struct Record {
    uint32_t wrong = 0;
    uint64_t checkableAt = 0;
    uint64_t last = 0;
  };
  void Forget(uint64_t now);

  std::map<uint32_t, Record> byAddress_;
};

}  // namespace dp8
