/*
 * Connects hotkeys, typed combinations and edit roles to the Windows keyboard calls. Hotkey
 * records go through the shared table, which calls RegisterHotKey and UnregisterHotKey by way of
 * the two lambdas here. Keystroke records and edit roles both parse their text with combo_to_keys
 * and end in send_key_combo.
 */
#include "menus/hotkeys_win.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "launcher/host_routes.h"
#include "launcher/state_win.h"
#include "menus/hotkey_table.h"
#include "menus/key_sequence.h"
#include "menus/menu_logic.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"

namespace mirelo {
namespace {

// UI thread only, like the host window that reads its names on WM_HOTKEY.
HotkeyTable& hotkey_table() {
  // The table refers to the map in host_routes, so a name stored here is the one the host window
  // finds.
  static HotkeyTable table{host_routes().hotkeys};
  return table;
}

// RegisterHotKey ties the hotkeys to the host window, whose thread is the UI
// thread, where WM_HOTKEY arrives.
const HotkeySystem& host_window_hotkeys() {
  static const HotkeySystem system{
      [](int id, unsigned modifiers, uint16_t key) {
        return RegisterHotKey(state().host_window, id, modifiers, key) != FALSE;
      },
      [](int id) { UnregisterHotKey(state().host_window, id); },
  };
  return system;
}

int layout_key(char32_t character) {
  // VkKeyScanW takes a single UTF-16 unit, and a character above 0xFFFF would need two.
  if (character > 0xFFFF) return -1;
  const SHORT scan = VkKeyScanW(static_cast<wchar_t>(character));
  // The high byte holds the shift state the character needs. It is dropped, so the modifiers come
  // only from the combination's own text.
  return scan == -1 ? -1 : (scan & 0xFF);
}

}  // namespace

bool send_key_combo(const KeyStrokes& keys) {
  std::vector<INPUT> inputs;
  for (const KeyInput& key : key_sequence(keys)) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.vk;
    input.ki.dwFlags = key.up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  }
  const UINT count = static_cast<UINT>(inputs.size());
  return SendInput(count, inputs.data(), sizeof(INPUT)) == count;
}

void perform_edit_role(const std::string& role) {
  const EditRole* edit = find_edit_role(role);
  if (edit == nullptr) return;
  if (const auto keys = combo_to_keys(edit->accelerator)) (void)send_key_combo(*keys);
}

void install_hotkey_features() {
  host_routes().run_edit_role = &perform_edit_role;
  set_char_key_lookup(&layout_key);
}

void run_command(Engine*, HotkeyRecord& rec) {
  const std::string message = hotkey_table().replace(rec.name, rec.accelerator, host_window_hotkeys());
  if (!message.empty()) {
    // A failure is printed even when the record has no request id and so gets no reply.
    std::fprintf(stderr, "mirelo: hotkey \"%s\" not registered: %s\n", rec.accelerator.c_str(), message.c_str());
    std::fflush(stderr);
  }
  if (!rec.reqid.empty()) send_reply(rec.reqid, hotkey_reply_body(message));
}

void run_command(Engine*, KeystrokeRecord& rec) {
  const auto keys = combo_to_keys(rec.spec);
  // An invalid spec stops at the first operand: nothing is typed and the reply says ok false.
  const bool ok = keys && send_key_combo(*keys);
  send_reply(rec.id, ok ? R"({"ok":true,"trusted":true})" : R"({"ok":false,"trusted":true})");
}

}  // namespace mirelo
