/*
 * Turns key presses inside a web view into menu commands. Registration ties the callback to a
 * window id; the callback then narrows the event step by step: key-down, F12 in debug mode, Ctrl
 * held, a letter or digit, and last a walk through the menu commands in order. A return before
 * put_Handled leaves the key to the web view.
 */
#include "menus/accelerators_win.h"

#include <windows.h>

#include "events/event_handler_win.h"
#include "events/navigation_win.h"
#include "launcher/state_win.h"
#include "menus/menus_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "wire/transport_win.h"

namespace mirelo {
namespace {

// GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
// negative.
bool key_down(int vk) { return GetKeyState(vk) < 0; }

void on_accelerator_key(const std::string& window_id, ICoreWebView2Controller*,
                        ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
  if (FAILED(args->get_KeyEventKind(&kind)) || kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) return;
  UINT vk = 0;
  if (FAILED(args->get_VirtualKey(&vk))) return;
  if (vk == VK_F12 && state().debug) {
    args->put_Handled(TRUE);
    if (ICoreWebView2* webview = webview_for_window_id(window_id)) webview->OpenDevToolsWindow();
    return;
  }
  if (!key_down(VK_CONTROL)) return;
  const bool alt = key_down(VK_MENU), shift = key_down(VK_SHIFT);
  char pressed = 0;
  // Virtual-key codes of letters and digits equal their ASCII capitals and digits, so code 0x53
  // becomes 's'.
  if (vk >= 'A' && vk <= 'Z')
    pressed = static_cast<char>(vk - 'A' + 'a');
  else if (vk >= '0' && vk <= '9')
    pressed = static_cast<char>(vk);
  else
    return;
  HWND window = menu_window_for_id(window_id);
  for (const MenuCommand* command : menu_commands_in_order()) {
    if (command->kind != "menu" || command->window != window || command->key.size() != 1) continue;
    char key = command->key[0];
    // A menu key keeps the case it was written in; folding it here leaves Shift to be decided by
    // the flag alone, so "S" with shift set matches Ctrl+Shift+S.
    if (key >= 'A' && key <= 'Z') key = static_cast<char>(key - 'A' + 'a');
    if (key != pressed || command->alt != alt || command->shift != shift) continue;
    args->put_Handled(TRUE);
    // A disabled match is swallowed: the key must not reach the page either.
    if (command->enabled) send_line("MENU " + command->item_id);
    return;
  }
}

using AccelHandler = WindowEventHandler<ICoreWebView2AcceleratorKeyPressedEventHandler,
                                        IID_ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller,
                                        ICoreWebView2AcceleratorKeyPressedEventArgs>;

}  // namespace

void register_accelerator_handler(ICoreWebView2Controller* controller, const std::string& window_id) {
  if (!controller) return;
  add_window_event<AccelHandler>(window_id, &on_accelerator_key,
                                 [&](auto* h, auto* token) { controller->add_AcceleratorKeyPressed(h, token); });
}

}  // namespace mirelo
