/*
 * Replaces the hotkey of a name by unregistering its old ids, then parsing and registering the new
 * combination, and builds the reply from the resulting message.
 */
#include "menus/hotkey_table.h"

#include <vector>

#include "menus/key_names.h"
#include "wire/json_quote.h"

namespace mirelo {

std::string HotkeyTable::replace(const std::string& name, std::string_view combination, const HotkeySystem& system) {
  // Ids are collected first, so that the loop over the entries does not erase from what it walks.
  std::vector<int> held;
  for (const auto& [id, held_name] : names.entries())
    if (held_name == name) held.push_back(id);
  for (int id : held) {
    system.unregister_key(id);
    names.erase(id);
  }
  if (combination.empty()) return {};
  const auto keys = combo_to_keys(combination);
  if (!keys) return kHotkeyNeedsOneKey;
  const int id = next_id++;
  if (!system.register_key(id, keys->mask | kHotkeyNoRepeat, keys->key)) return kHotkeyRefused;
  names.set(id, name);
  return {};
}

std::string hotkey_reply_body(const std::string& message) {
  if (message.empty()) return R"({"ok":true})";
  return "{\"ok\":false,\"error\":" + json_quote(message) + "}";
}

}  // namespace mirelo
