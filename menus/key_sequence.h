#pragma once
// The keyboard inputs that type one key combination: the modifiers pressed in
// order, the key pressed and released, the modifiers released in reverse
// order. They are sent as one batch so that no other input comes between.
#include <cstdint>
#include <vector>

#include "menus/key_names.h"

namespace mirelo {

struct KeyInput {
  uint16_t vk = 0;
  bool up = false;  // release (KEYEVENTF_KEYUP) rather than press
  bool operator==(const KeyInput&) const = default;
};

std::vector<KeyInput> key_sequence(const KeyStrokes& keys);

}  // namespace mirelo
