/*
 * Keeps one process-wide list of key bindings, created on first use.
 */
#include "toolbox/tbkeybinding.h"

TBArray<TBKeyBinding>& TBKeyBindings() {
  static TBArray<TBKeyBinding> bindings(TBARRAY_ZERO, 5);
  return bindings;
}

bool TBAddKeyBinding(const TBKeyBinding& binding) {
  if (binding.handler == nullptr) return false;
  return TBKeyBindings().Append(binding);
}

int TBRemoveKeyBindings(int32_t (*handler)(TBHotspot*, int32_t)) {
  TBArray<TBKeyBinding>& bindings = TBKeyBindings();
  int removed = 0;
  // Walking backwards keeps each removal from shifting entries not yet visited.
  for (int i = bindings.count - 1; i >= 0; --i) {
    if (bindings[i].handler != handler) continue;
    bindings.Remove(i);
    ++removed;
  }
  return removed;
}
