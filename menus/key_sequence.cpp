/*
 * Expands a combination into presses and releases: Ctrl+Alt+K becomes Ctrl down, Alt down, K down,
 * K up, Alt up, Ctrl up.
 */
#include "menus/key_sequence.h"

namespace mirelo {

std::vector<KeyInput> key_sequence(const KeyStrokes& keys) {
  std::vector<KeyInput> inputs;
  inputs.reserve(keys.modifiers.size() * 2 + 2);
  for (uint16_t modifier : keys.modifiers) inputs.push_back({modifier, false});
  inputs.push_back({keys.key, false});
  inputs.push_back({keys.key, true});
  for (auto it = keys.modifiers.rbegin(); it != keys.modifiers.rend(); ++it) inputs.push_back({*it, true});
  return inputs;
}

}  // namespace mirelo
