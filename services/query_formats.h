#pragma once
// The answers of GET, assembled from plain data so that they can be checked
// without a desktop: which key a query is, and the JSON of each record.
// queries_win.cpp gathers the data from Windows and the other features.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "windows/screen_layout.h"

namespace mirelo {

enum class QueryKey {
  windows,
  win,
  win_of,
  clipboard,
  clipboard_count,
  mouse,
  mouse_of,
  screens,
  fgscreen,
  idle,
  battery,
  frontmost,
  traypos,
  item,
  item_in,
  unknown
};
struct ParsedQuery {
  QueryKey key = QueryKey::unknown;
  std::string argument;  // the window id or item text after a prefix
};
// Keys are tested in their fixed order, exact words before their prefixes.
ParsedQuery parse_query(std::string_view query);

// ["main", then the registry's ids in the order given].
std::string format_windows(bool main_exists, const std::vector<std::string> &ids);

// What a window record is made of, in pixels unless said otherwise.
struct WindowFacts {
  PixelRect window;  // GetWindowRect
  int32_t client_width = 0, client_height = 0;
  double scale = 1.0;  // window_scale
  PixelRect monitor;   // rcMonitor of the window's monitor
  double monitor_scale = 1.0;
  const Screen *screen = nullptr;  // the screen of that monitor, else the first;
                                   // null without screens
  int screen_id = 0;
  bool fullscreen = false, minimized = false, visible = false, focused = false;
  bool topmost = false, thick_frame = false, caption = false;
  bool sysmenu = false, minimize_box = false, maximize_box = false;
  bool click_through = false;
  std::string level = "normal";
  bool is_main = false;
  bool main_frame_off = false, main_square_corners = false;
};
std::string format_window_record(const WindowFacts &facts);

struct MouseFacts {
  PixelPoint cursor;  // GetCursorPos
  PixelPoint client;  // the cursor in the window's client coordinates
  int32_t client_width = 0, client_height = 0;
  double scale = 1.0;              // window_scale
  const Screen *screen = nullptr;  // screen_at_physical_point(cursor)
  int screen_id = 0;
};
std::string format_mouse_record(const MouseFacts &facts);

// {"seconds":S} from the tick count and the last input's tick, both 32-bit:
// the difference is taken modulo 2^32, so a wrap in between does no harm.
std::string format_idle(uint32_t now_ticks, uint32_t last_input_ticks);

// SYSTEM_POWER_STATUS fields; null for no battery (top bit of the flag).
std::string format_battery(uint8_t ac_line, uint8_t battery_flag, uint8_t life_percent, uint32_t life_seconds);

// The program name of an image path: after its last \ or /, cut at the last
// ".exe" (case-sensitive).
std::string program_name_of(std::string_view image_path);
std::string format_frontmost(const std::optional<std::string> &image_path, uint32_t pid);

// {"x":..,"y":..,"width":..,"height":..} of the tray icon's pixel rectangle.
std::string format_traypos(const PixelRect &rect, const Screen *screen);

// One entry of the menu item index, in index order.
struct MenuItemView {
  std::string item_id;
  std::string window;  // the owning window id; "main" for the main window
  std::string label;
  bool checked = false, enabled = true;
};
// "item:" + id and "item@" + window + ":" + id. `window_exists` says whether
// the item@ window was found; a window that does not exist has no items.
struct ItemQuery {
  bool in_window = false;
  std::string window, item_id;
};
ItemQuery parse_item_query(bool in_window, std::string_view text);
std::string format_menu_item(const std::vector<MenuItemView> &index, const ItemQuery &query, bool window_exists);

}  // namespace mirelo
