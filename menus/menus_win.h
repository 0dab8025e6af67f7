#pragma once
// Menu bars of the application and of each window, the command map that
// names every chosen entry, and the native menu building shared with the tray
// and context menus. Call only from the UI thread: nothing here has a lock.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wire/menu_model.h"

namespace mirelo {

// One entry that can be chosen: an ordinary item or an edit-role item.
struct MenuCommand {
  uint32_t command_id = 0;
  HMENU menu = nullptr;
  std::string item_id;  // empty for role items
  std::string label;
  std::string kind;  // "menu", "tray" or "ctx"
  bool checked = false;
  bool enabled = true;
  std::string key;  // accelerator key, letter case kept; empty when none
  bool alt = false, shift = false;
  HWND window = nullptr;
  std::string role;
  std::string icon;
};

// The window of a window id: "main" and the empty id are the main window.
HWND menu_window_for_id(const std::string& id);

void build_menu_items(HMENU menu, const std::vector<MenuItem>& items, const std::string& kind, HWND window);
// Drops every command of the kind, for one window or (null) for all.
void forget_menu_commands(const std::string& kind, HWND window);
// Rebuilds the window's bar from its own menus or the app menu and shows it
// when the window has a caption, wants a bar and is not transparent.
void attach_menu_bar(HWND window);
// WM_COMMAND's low word: true when it was a menu-bar command (then handled).
bool menu_command_selected(uint32_t command_id);
// The command of an id, or null.
const MenuCommand* find_menu_command(uint32_t command_id);
// Commands of one item id, in command-id order (GET item: and item@).
std::vector<const MenuCommand*> menu_commands_for_item(const std::string& item_id);
// Commands in ascending id order, for the accelerator keys.
std::vector<const MenuCommand*> menu_commands_in_order();
// The item index: every command with an item id, by item id, and under one
// item id in the order the entries were built (GET item: takes the first).
std::vector<const MenuCommand*> menu_item_index();

// A secondary window: whether its menu bar is shown (WINOPEN), and its end.
void set_window_shows_menu_bar(HWND window, bool shown);
void forget_window_menus(HWND window);

// The bitmap of an item icon (file path or "emoji:"), cached for the life of
// the process; null for none.
HBITMAP menu_item_icon(const std::string& icon, bool checked);

}  // namespace mirelo
