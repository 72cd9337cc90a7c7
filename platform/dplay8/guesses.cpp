// The pause that wrong session passwords earn their address.
#include "platform/dplay8/guesses.h"

#include <algorithm>

namespace dp8 {

uint64_t PasswordGuard::CheckableAt(uint32_t ip) const {
  const auto it = byAddress_.find(ip);
  return it != byAddress_.end() ? it->second.checkableAt : 0;
}

void PasswordGuard::Wrong(uint32_t ip, uint64_t now, uint64_t cap) {
  Forget(now);
  Record& r = byAddress_[ip];
  r.last = now;
  if (++r.wrong <= kFreeGuesses) return;
  const uint32_t doublings = std::min<uint32_t>(r.wrong - kFreeGuesses - 1, 20);
  r.checkableAt = now + std::min<uint64_t>(kFirstPauseMs << doublings, cap);
}

// Drops the addresses quiet for long, and the quietest when too many are remembered.
void PasswordGuard::Forget(uint64_t now) {
  std::erase_if(byAddress_, [now](const auto& entry) { return now - entry.second.last >= kForgetMs; });
  if (byAddress_.size() < kAddresses) return;
  const auto quietest = std::min_element(byAddress_.begin(), byAddress_.end(),
                                         [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
  byAddress_.erase(quietest);
}

}  // namespace dp8
