#pragma once
// The tables the host window reads to route menu commands, hotkeys, tray
// clicks, notification clicks and clipboard changes. The menus, hotkeys,
// tray, notification and clipboard features fill them.
// Call only from the UI thread: nothing here has a lock.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace mirelo {

// One entry of the command map: what choosing a command id means.
struct MenuCommandRoute {
  std::string kind;     // "menu" for menu-bar items; "tray", "ctx" for the others
  std::string item_id;  // sent with "MENU "; empty for role items
  std::string role;     // an edit role (undo, copy, ...), empty for ordinary items
  bool enabled = true;
};

// Command id -> entry.
class CommandMap {
 public:
  const MenuCommandRoute* find(uint32_t command_id) const;
  void set(uint32_t command_id, MenuCommandRoute route) { routes_[command_id] = std::move(route); }
  void erase(uint32_t command_id) { routes_.erase(command_id); }
  std::map<uint32_t, MenuCommandRoute>& entries() { return routes_; }

 private:
  std::map<uint32_t, MenuCommandRoute> routes_;
};

// Hotkey id (as RegisterHotKey got it) -> the hotkey's name.
class HotkeyMap {
 public:
  const std::string* find(int id) const;
  void set(int id, std::string name) { names_[id] = std::move(name); }
  void erase(int id) { names_.erase(id); }
  std::map<int, std::string>& entries() { return names_; }

 private:
  std::map<int, std::string> names_;
};

struct TrayRoutes {
  bool icon_present = false;
  // The tray block asked for left clicks to report "TRAYCLICK" even with a menu.
  bool left_click_reports = false;
  // Shows the tray menu at the cursor; empty while there is no tray menu.
  std::function<void()> show_menu;
};

struct HostRoutes {
  CommandMap commands;
  HotkeyMap hotkeys;
  TrayRoutes tray;
  // Carries out an edit role (undo, redo, cut, copy, paste, selectAll) in the
  // main window; empty until edit roles exist, when role items do nothing.
  std::function<void(const std::string& role)> run_edit_role;
  // The id of the last notification shown, for "NOTIFYCLICK".
  std::string last_notification_id;
  // The clipboard sequence number recorded after our own last write, so that
  // the change it causes is reported as ours.
  uint32_t own_clipboard_sequence = 0;
};

HostRoutes& host_routes();

}  // namespace mirelo
