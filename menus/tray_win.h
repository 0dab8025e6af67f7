#pragma once
// The tray icon, its tooltip and menu (TRAYBEGIN ... TRAYEND, TRAYREMOVE),
// and the popup-menu operation shared with context menus.
// Call only from the UI thread: the tray state has no lock.
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <optional>
#include <string>

#include "menus/tray_presence.h"

namespace mirelo {

struct TrayState {
  TrayPresence presence;
  HICON icon = nullptr;
  HMENU menu = nullptr;
  bool left_click_reports = false;
  NOTIFYICONDATAW notify{};
};
TrayState& tray_state();

// Shows the menu at the point (the cursor when none), owned by and bringing
// forward `owner` (the host window when null), and sends word + " " + item id
// for an enabled choice; role items run their role.
void show_popup_menu(HMENU menu, const std::string& word, std::optional<POINT> point, HWND owner = nullptr);
// Whether TrackPopupMenu is showing `menu` now (its nested loop runs the UI
// queue), and a step to run once that menu is gone and its choice resolved.
bool popup_menu_tracked(HMENU menu);
void after_popup_menu(std::function<void()> step);
HICON tray_icon_from_text(const std::string& text);
// The host window got "TaskbarCreated": every icon was lost; ours comes back.
void on_taskbar_created();
// The registered "TaskbarCreated" message.
UINT taskbar_created_message();
// Shutdown: deletes the icon when shown.
void remove_tray_icon();

}  // namespace mirelo
