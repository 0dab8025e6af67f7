#pragma once
// GET: the answers about windows, the mouse, screens, idle time, the battery,
// the foreground program, the tray icon, menu items and the clipboard.
// What other features own reaches the queries through these links; each
// feature fills its part when it exists, and an empty link reads as nothing
// (no menu items; the main window in its default state).
// Call only from the UI thread: nothing here has a lock.
#include <functional>
#include <vector>

#include "services/query_formats.h"

namespace mirelo {

struct QueryLinks {
  // The menu item index, in index order (menu bars, tray and context menus).
  std::function<std::vector<MenuItemView>()> menu_items;
  // Fills the main window's fullscreen, click-through, level and square-corner
  // fields (its frame-off flag comes from the host window's links).
  std::function<void(WindowFacts &)> main_window_state;
};

QueryLinks &query_links();

}  // namespace mirelo
