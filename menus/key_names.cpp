/*
 * Parses the two key grammars and maps key names to virtual-key codes. Menu accelerators strip
 * leading modifiers and keep whatever remains as the key, while key combinations split at every
 * "+" and must name exactly one key. combo_to_keys chains the second path: parse_key_combo yields
 * a canonical name, key_name_to_vk finds its code, and the flags become both a list of modifier
 * keys and a mask.
 */
#include "menus/key_names.h"

#include <atomic>
#include <map>

#include "wire/ascii_case.h"

namespace mirelo {
namespace {

// Null until set_char_key_lookup is called; until then a character outside the letters, digits and
// named keys has no code.
std::atomic<CharKeyLookup> g_char_lookup{nullptr};

// Built once on first use; a function-local static is safe from any thread.
const std::map<std::string, uint16_t, std::less<>>& named_keys() {
  static const std::map<std::string, uint16_t, std::less<>> keys = {
      {"enter", 13},      {"return", 13},        {"tab", 9},
      {"space", 32},      {"esc", 27},           {"escape", 27},
      {"backspace", 8},   {"forwarddelete", 46}, {"up", 38},
      {"down", 40},       {"left", 37},          {"right", 39},
      {"home", 36},       {"end", 35},           {"pageup", 33},
      {"pagedown", 34},   {"comma", 188},        {"period", 190},
      {"minus", 189},     {"equal", 187},        {"slash", 191},
      {"semicolon", 186}, {"quote", 222},        {"backslash", 220},
      {"grave", 192},     {"bracketleft", 219},  {"bracketright", 221},
  };
  return keys;
}

// The code point of a text that is exactly one UTF-8 character, or nullopt.
std::optional<char32_t> single_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The high bits of the lead byte give the length. 0 marks a byte that cannot start a character,
  // such as a continuation byte.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || text.size() != length) return std::nullopt;
  // Keeps the payload bits of the lead byte: for C3 A9 the mask is 0x1F, leaving 3, and the loop
  // then gives (3 << 6) | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >> 6) != 2) return std::nullopt;
    code = (code << 6) | (c & 0x3F);
  }
  return code;
}

}  // namespace

Accelerator parse_accelerator(std::string_view text) {
  Accelerator out;
  std::string_view rest = text;
  // A "+" at position 0 ends the loop and stays as the key, so "ctrl++" gives the key "+".
  for (size_t plus = rest.find('+'); plus != std::string_view::npos && plus >= 1; plus = rest.find('+')) {
    const std::string token = lower_ascii(rest.substr(0, plus));
    if (token == "alt" || token == "opt" || token == "option") {
      out.alt = true;
    } else if (token == "shift") {
      out.shift = true;
    } else if (token != "ctrl" && token != "control" && token != "cmd" && token != "command" && token != "meta" &&
               token != "super") {
      break;  // not a modifier: the rest is the key, "+" and all
    }
    rest.remove_prefix(plus + 1);
  }
  out.key = std::string(rest);
  // A capital implies Shift: "cmd+S" sets the flag as "cmd+shift+s" does, but its key stays "S".
  if (out.key.size() == 1 && out.key[0] >= 'A' && out.key[0] <= 'Z') out.shift = true;
  return out;
}

std::string normalize_key_name(std::string_view name) {
  // "delete" means backspace here; the key with code 46 is reached only as "forwarddelete".
  static const std::map<std::string_view, std::string_view> aliases = {
      {"'", "quote"},      {"apostrophe", "quote"}, {",", "comma"},       {"-", "minus"},        {".", "period"},
      {"/", "slash"},      {";", "semicolon"},      {"=", "equal"},       {"equals", "equal"},   {"[", "bracketleft"},
      {"\\", "backslash"}, {"]", "bracketright"},   {"`", "grave"},       {"backtick", "grave"}, {"enter", "return"},
      {"esc", "escape"},   {"delete", "backspace"}, {"del", "backspace"}, {"pgup", "pageup"},    {"pgdn", "pagedown"},
  };
  const auto it = aliases.find(name);
  return std::string(it == aliases.end() ? name : it->second);
}

KeyCombo parse_key_combo(std::string_view text) {
  KeyCombo combo;
  int keys = 0;
  bool empty_token = false;
  size_t start = 0;
  for (;;) {
    const size_t plus = text.find('+', start);
    const std::string token = lower_ascii(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (token == "cmd" || token == "command" || token == "meta") {
      combo.command = true;
    } else if (token == "ctrl" || token == "control") {
      combo.ctrl = true;
    } else if (token == "alt" || token == "opt" || token == "option") {
      combo.alt = true;
    } else if (token == "shift") {
      combo.shift = true;
    } else if (token == "win" || token == "super") {
      combo.win = true;
    } else if (token.empty()) {
      // Set by a leading, trailing or doubled "+", and by an empty text. "ctrl++" is therefore
      // invalid in this grammar, unlike in parse_accelerator.
      empty_token = true;
    } else {
      // A second key overwrites the first, but the count then rejects the whole combination.
      combo.key = normalize_key_name(token);
      ++keys;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  combo.valid = keys == 1 && !empty_token;
  // Only the key is cleared; the modifier flags keep what was parsed, so callers must check valid.
  if (!combo.valid) combo.key.clear();
  return combo;
}

void set_char_key_lookup(CharKeyLookup lookup) { g_char_lookup.store(lookup); }

std::optional<uint16_t> key_name_to_vk(std::string_view name) {
  const std::string lower = lower_ascii(name);
  if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') return static_cast<uint16_t>(lower[0] - 'a' + 'A');
  if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '9') return static_cast<uint16_t>(lower[0]);
  if ((lower.size() == 2 || lower.size() == 3) && lower[0] == 'f') {
    int n = 0;
    bool digits = true;
    for (size_t i = 1; i < lower.size(); ++i) {
      if (lower[i] < '0' || lower[i] > '9') digits = false;
      n = n * 10 + (lower[i] - '0');
    }
    if (digits) {
      // F1 is 112, so "f5" gives 112 + 5 - 1 = 116. "f0" and "f25" are refused without trying the
      // later lookups.
      if (n >= 1 && n <= 24) return static_cast<uint16_t>(112 + n - 1);
      return std::nullopt;
    }
  }
  const auto& keys = named_keys();
  if (const auto it = keys.find(lower); it != keys.end()) return it->second;
  // Reached only after the table, so the names listed there do not depend on the keyboard layout.
  if (const auto character = single_character(name)) {
    const CharKeyLookup lookup = g_char_lookup.load();
    const int vk = lookup ? lookup(*character) : -1;
    if (vk < 0) return std::nullopt;
    return static_cast<uint16_t>(vk & 0xFF);
  }
  return std::nullopt;
}

std::optional<KeyStrokes> combo_to_keys(std::string_view text) {
  const KeyCombo combo = parse_key_combo(text);
  if (!combo.valid) return std::nullopt;
  KeyStrokes out;
  // Command and Ctrl are the same key here: "cmd+ctrl+k" presses Ctrl once. "ctrl+alt+k" gives
  // modifiers 17 and 18, mask 3 and key 75.
  if (combo.command || combo.ctrl) {
    out.modifiers.push_back(17);
    out.mask |= 2;
  }
  if (combo.alt) {
    out.modifiers.push_back(18);
    out.mask |= 1;
  }
  if (combo.shift) {
    out.modifiers.push_back(16);
    out.mask |= 4;
  }
  if (combo.win) {
    out.modifiers.push_back(91);
    out.mask |= 8;
  }
  const auto vk = key_name_to_vk(combo.key);
  if (!vk || *vk == 0) return std::nullopt;
  out.key = *vk;
  return out;
}

}  // namespace mirelo
