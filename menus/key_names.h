#pragma once
// The two key grammars: menu accelerators ("cmd+shift+s") and key
// combinations of hotkeys and keystrokes ("ctrl+alt+k"), the key names and
// their virtual-key codes. Pure text processing; the one lookup that needs
// the keyboard layout (single characters that are not letters or digits)
// goes through a seam that the Windows build fills with VkKeyScanW.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo {

// Menu accelerator: the key keeps its letter case; there is no Ctrl flag,
// every menu accelerator is a Ctrl combination.
struct Accelerator {
  std::string key;
  bool alt = false;
  bool shift = false;
  bool operator==(const Accelerator&) const = default;
};
Accelerator parse_accelerator(std::string_view text);

struct KeyCombo {
  bool command = false, ctrl = false, alt = false, shift = false, win = false;
  std::string key;  // canonical name; empty when not valid
  bool valid = false;
  bool operator==(const KeyCombo&) const = default;
};
KeyCombo parse_key_combo(std::string_view text);

// Aliases of key combinations ("," -> "comma", "del" -> "backspace", ...);
// the name is given lower-cased.
std::string normalize_key_name(std::string_view lower_name);

// The layout lookup of one character: the low byte of VkKeyScanW, or -1.
using CharKeyLookup = int (*)(char32_t character);
void set_char_key_lookup(CharKeyLookup lookup);

// Virtual-key code of a key name (compared lower-cased), or nullopt.
std::optional<uint16_t> key_name_to_vk(std::string_view name);

struct KeyStrokes {
  std::vector<uint16_t> modifiers;  // VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN in that order
  unsigned mask = 0;                // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8
  uint16_t key = 0;
};
// nullopt when the combination is not valid or its key has no code.
std::optional<KeyStrokes> combo_to_keys(std::string_view text);

}  // namespace mirelo
