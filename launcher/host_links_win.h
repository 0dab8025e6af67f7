#pragma once
// What the host window asks of the window features for the main window: state
// and geometry reports, the minimum size, the off-screen rescue, and the flags
// that change how a close or a minimise behaves. Each feature fills its part
// when it exists; an empty hook does nothing.
// Call only from the UI thread: nothing here has a lock.
#include <windows.h>

#include <functional>
#include <vector>

namespace mirelo {

struct MainWindowLinks {
  // The common reaction to WM_MOVE, WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE.
  std::function<void(HWND, UINT message)> size_move_notify;
  // focus: -1 ask Windows, 0 not focused, 1 focused.
  std::function<void(HWND, int focus)> report_window_state;
  std::function<void(HWND)> report_geometry;
  // Applies the main window's minimum size after the default handling.
  std::function<void(HWND, MINMAXINFO*)> apply_min_size;
  // Moves a window back onto a screen when the display change stranded it.
  std::function<void(HWND)> ensure_on_screen;
  // The secondary windows that are visible now, in registry order.
  std::function<std::vector<HWND>()> visible_secondary_windows;

  bool hide_on_close = false;
  bool skip_taskbar = false;    // no taskbar button: minimise hides instead
  bool offscreen_rescue = true;
  bool frameless = false;       // the caption was taken away (or the corners squared)
  bool square_corners = false;  // square corners keep the window frameless on their own
};

MainWindowLinks& main_window_links();

}  // namespace mirelo
