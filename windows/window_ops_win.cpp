/*
 * Carries out operations on existing windows, such as showing, moving, resizing, stacking and
 * fullscreen, and sends WINSTATE and WINGEOM lines about them. window_op finds the window by its
 * id, lets match_window_op classify the text and hands the remainder to a helper that parses it
 * and calls Win32. Shared state sits in function-local statics without a lock, so the code belongs
 * to the UI thread. install_window_features must run before callers of main_window_links can reach
 * the reports and size limits here. Requested sizes mean the client area, so the outer extent is
 * worked out from the present frame.
 */
#include "windows/window_ops_win.h"

#include <cmath>
#include <vector>

#include "launcher/host_links_win.h"
#include "launcher/state_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/engine_base.hh"
#include "windows/dpi_change_win.h"
#include "windows/screen_layout.h"
#include "windows/screens_win.h"
#include "windows/secondary_windows_win.h"
#include "windows/taskbar_presence_win.h"
#include "windows/window_registry_win.h"
#include "windows/window_rules.h"
#include "wire/command_handlers_win.h"
#include "wire/numbers.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// Consulted by report_window_state to keep back a WINSTATE line whose text has not changed for
// that window id.
WindowStateMemory& state_memory() {
  static WindowStateMemory memory;  // UI thread only
  return memory;
}
SizeMoveTracker& size_move_tracker() {
  static SizeMoveTracker tracker;  // UI thread only
  return tracker;
}
// Ids that app_level_op has hidden, so that a later "show" brings back those windows and not ones
// that were hidden for another reason.
std::vector<std::string>& app_hidden_windows() {
  static std::vector<std::string> ids;  // UI thread only
  return ids;
}

// Turns edges into an origin and an extent: a RECT of 100, 50, 900, 650 becomes 100, 50 with 800
// by 600.
Area area_of(const RECT& rect) { return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}; }
Area area_of(const PixelRect& rect) { return {rect.left, rect.top, rect.width(), rect.height()}; }

void move_to(HWND window, PixelPoint point) {
  SetWindowPos(window, nullptr, point.x, point.y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}

// First of two moves onto a screen with another scale. Crossing over can trigger a DPI change that
// resizes or shifts the window, so it is brought over beforehand, clamped to the screen's bounds,
// and the caller then moves it to the exact point. With equal scales, such as 1.25 and 1.25, this
// does nothing and the caller's move is enough.
void settle_on_screen(HWND window, const Screen& screen, PixelPoint point) {
  if (std::fabs(window_scale(window) - screen.scale) < 0.01) return;
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return;
  const Corner corner =
      clamp_into(area_of(screen.bounds), {point.x, point.y}, rect.right - rect.left, rect.bottom - rect.top);
  move_to(window, {corner.x, corner.y});
}

void toggle_zoom(HWND window) { ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_SHOWMAXIMIZED); }

// "show 0" shows without activation; other show texts also bring the window to the foreground and
// report its state. An explicit show of the main window clears deferred_show_pending, as the
// window no longer waits for it.
void show_window(HWND window, const std::string& op) {
  const bool activate = op != "show 0";
  if (window == state().main_window) state().deferred_show_pending = false;
  if (IsIconic(window)) {
    if (activate) {
      ShowWindow(window, SW_RESTORE);
      ShowWindow(window, SW_SHOW);
      SetForegroundWindow(window);
      report_window_state(window, -1);
    } else {
      // SW_SHOWNA alone would leave the window minimized; SW_SHOWNOACTIVATE restores it first,
      // still without taking the focus.
      ShowWindow(window, SW_SHOWNOACTIVATE);
      ShowWindow(window, SW_SHOWNA);
    }
    return;
  }
  if (activate) {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    report_window_state(window, -1);
  } else {
    ShowWindow(window, SW_SHOWNA);
  }
}

// Moves a window to a logical position. The target screen must be known before the point can
// become pixels, because each screen has its own scale, so the window's rectangle is laid over the
// screens in logical units first. Text that does not parse leaves the window where it is.
void move_to_logical(HWND window, const std::string& rest) {
  const auto numbers = parse_two_ints(rest);
  if (!numbers) return;
  const double x = numbers->first, y = numbers->second;
  const std::vector<Screen> screens = enumerate_screens();
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return;
  const double s = window_scale(window);
  // The window's own scale turns its pixels into logical units: 1200 pixels at scale 1.5 count as
  // 800.
  const double width = (rect.right - rect.left) / s, height = (rect.bottom - rect.top) / s;
  const Screen* best = nullptr;
  double best_area = 0;
  // The largest overlap wins, and on a tie the earlier screen stays. A window 400 wide at x =
  // 1800, with screens meeting at 1920, has 120 on the left one and 280 on the right one, so the
  // right one is taken if the heights match.
  for (const Screen& screen : screens) {
    const double ox =
        std::min<double>(screen.logical_x + screen.logical_width, x + width) - std::max<double>(x, screen.logical_x);
    const double oy =
        std::min<double>(screen.logical_y + screen.logical_height, y + height) - std::max<double>(y, screen.logical_y);
    if (ox > 0 && oy > 0 && ox * oy > best_area) {
      best_area = ox * oy;
      best = &screen;
    }
  }
  // Without any overlap the position's corner alone picks the screen.
  if (best == nullptr) best = screen_at_logical_point(screens, x, y);
  if (best == nullptr) return;
  const PixelPoint point = logical_to_physical(*best, x, y);
  settle_on_screen(window, *best, point);
  move_to(window, point);
}

// The screen number is an index into enumerate_screens, the same numbering that
// report_window_state sends as the screen id. A number outside the list is ignored, since the
// indexing below has no check of its own.
void move_on_screen(HWND window, const std::string& rest) {
  const auto position = parse_screen_position(rest);
  if (!position) return;
  const std::vector<Screen> screens = enumerate_screens();
  if (position->screen < 0 || position->screen >= static_cast<int>(screens.size())) return;
  const Screen& screen = screens[position->screen];
  const PixelPoint point = screen_position_point(screen, position->x, position->y, position->units == "px");
  settle_on_screen(window, screen, point);
  move_to(window, point);
}

// The size is in physical pixels of the client area and is not scaled, unlike a SizeRecord.
void set_pixel_size(HWND window, const std::string& rest) {
  const auto size = parse_two_ints(rest);
  if (!size || size->first <= 0 || size->second <= 0) return;
  RECT outer{}, client{};
  if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) return;
  // SetWindowPos can ask the window for its size limits before it returns. While this flag is up
  // apply_min_size leaves them alone, so a size set by the program may go below the minimum that
  // binds the user's dragging.
  window_switches().programmatic_resize = true;
  SetWindowPos(window, nullptr, 0, 0, outer_extent_for_client(outer.right - outer.left, client.right, size->first),
               outer_extent_for_client(outer.bottom - outer.top, client.bottom, size->second),
               SWP_NOZORDER | SWP_NOMOVE);
  window_switches().programmatic_resize = false;
}

// WS_EX_TRANSPARENT lets the mouse through together with WS_EX_LAYERED. A newly layered window is
// not drawn until its attributes are set, hence the alpha of 255, which keeps it fully opaque.
// Switching off removes just the transparent bit; the window stays layered.
void set_click_through(HWND main, bool on) {
  LONG ex_style = GetWindowLongW(main, GWL_EXSTYLE);
  ex_style = on ? (ex_style | WS_EX_LAYERED | WS_EX_TRANSPARENT) : (ex_style & ~WS_EX_TRANSPARENT);
  SetWindowLongW(main, GWL_EXSTYLE, ex_style);
  if (on) SetLayeredWindowAttributes(main, 0, 255, LWA_ALPHA);
  window_switches().click_through = on;
}

// "floating" and "overlay" both become topmost. A name not handled here acts as "normal" and is
// recorded as such for the main window, replacing the name stored at the start.
void set_level(HWND window, bool is_main, const std::string& name) {
  constexpr UINT flags = SWP_NOMOVE | SWP_NOSIZE;
  if (is_main) window_switches().level = name;
  if (name == "floating" || name == "overlay") {
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
  } else if (name == "desktop") {
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, flags);
  } else {
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    if (is_main) window_switches().level = "normal";
  }
}

// Zero, negative, infinite and NaN factors are refused. The factor is not stored: if the
// controller does not exist yet, the request has no effect.
void set_zoom_factor(bool is_main, const std::string& window_id, const std::string& rest) {
  const double value = lenient_double(rest);
  if (!std::isfinite(value) || !(value > 0)) return;
  ICoreWebView2Controller* controller = nullptr;
  if (is_main) {
    controller = state().controller;
  } else if (const WindowEntry* entry = lookup_window(window_id)) {
    controller = entry->controller;
  }
  if (controller != nullptr) controller->put_ZoomFactor(value);
}

// With no main window, "hide" and "show" act on the application's windows.
void app_level_op(const std::string& op) {
  std::vector<std::string>& hidden = app_hidden_windows();
  if (op == "hide") {
    for (const auto& [id, entry] : window_registry()) {
      // Windows already invisible are skipped, so a second "hide" does not claim them, and a later
      // "show" leaves them hidden.
      if (entry.window == nullptr || !IsWindowVisible(entry.window)) continue;
      hidden.push_back(id);
      ShowWindow(entry.window, SW_HIDE);
    }
    return;
  }
  if (op.rfind("show", 0) == 0) {
    if (hidden.empty()) return;
    const bool activate = op != "show 0";
    HWND last = nullptr;
    for (const std::string& id : hidden) {
      HWND window = window_for_id(id);
      // The list holds ids rather than handles, because a window may have closed since it was
      // hidden; an id that no longer leads to a window is passed over.
      if (id.empty() || id == "main" || window == nullptr) continue;
      ShowWindow(window, activate ? SW_SHOW : SW_SHOWNA);
      last = window;
    }
    // Set once after the loop, so the foreground goes to the last window shown instead of passing
    // through them in turn.
    if (activate && last != nullptr) SetForegroundWindow(last);
    hidden.clear();
    return;
  }
  if (op.rfind("rescue ", 0) == 0) main_window_links().offscreen_rescue = op.substr(7) == "1";
}

}  // namespace

// Shared by the operations, the reports and the size limits. programmatic_resize applies to
// whichever window is being resized, so it has to be cleared right after the SetWindowPos it
// covers.
WindowSwitches& window_switches() {
  static WindowSwitches switches;  // UI thread only
  return switches;
}

// A focus of -1 asks Windows for the foreground window; 0 and other values state the answer, for
// callers that know it already, as the hide operation does by passing 0. A window without an id is
// not reported.
void report_window_state(HWND window, int focus) {
  if (window == nullptr) return;
  const std::string id = window_id_of(window);
  if (id.empty()) return;
  WindowState report;
  report.fullscreen = window == state().main_window && window_switches().main_fullscreen;
  report.focused = focus == -1 ? window == GetForegroundWindow() : focus != 0;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  const std::vector<Screen> screens = enumerate_screens();
  // -1 means that there are no screens at all; if the list has screens but none matches the
  // window's monitor, the first one is reported.
  report.screen_id = screens.empty() ? -1 : 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].monitor == reinterpret_cast<HMONITOR__*>(monitor)) {
      report.screen_id = static_cast<int>(i);
      break;
    }
  }
  report.minimized = IsIconic(window) != FALSE;
  // Fullscreen takes precedence: the two are not reported together.
  report.maximized = !report.fullscreen && IsZoomed(window) != FALSE;
  const std::string text = window_state_json(report);
  if (state_memory().changed(id, text)) send_line("WINSTATE " + id + " " + text);
}

// The line carries the id alone, without coordinates. Nothing is sent while the user is still
// dragging or sizing the window, or before "geom 1" has switched these reports on.
void report_geometry(HWND window) {
  if (!window_switches().geometry_reports || window == nullptr || size_move_tracker().is_moving(window)) return;
  const std::string id = window_id_of(window);
  if (!id.empty()) send_line("WINGEOM " + id);
}

void size_move_notify(HWND window, UINT message) {
  SizeMoveMessage kind = SizeMoveMessage::move;
  if (message == WM_ENTERSIZEMOVE) kind = SizeMoveMessage::enter;
  if (message == WM_EXITSIZEMOVE) kind = SizeMoveMessage::exit;
  // The tracker must take the message before the reports run, because report_geometry asks it
  // whether the window is still moving.
  const SizeMoveReaction reaction = size_move_tracker().on_message(window, kind);
  if (reaction.report_state) report_window_state(window, -1);
  if (reaction.report_geometry) report_geometry(window);
}

// Keeps a later window that gets the same id or handle from inheriting the old one's last state or
// an unfinished move.
void forget_window_reports(HWND window, const std::string& id) {
  state_memory().forget(id);
  size_move_tracker().forget(window);
}

// Changes style bits but keeps the client area's size, so the page does not grow or shrink with
// the frame. The client area is measured before and after: if removing a caption turns 800 by 600
// into 800 by 631, a second SetWindowPos asks for 600 again.
void set_style_bits(HWND window, LONG bits, bool on) {
  RECT before{};
  GetClientRect(window, &before);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  SetWindowLongW(window, GWL_STYLE, on ? (style | bits) : (style & ~bits));
  // A change made while fullscreen is what the window returns to.
  WindowSwitches& sw = window_switches();
  if (window == state().main_window && sw.main_fullscreen)
    sw.saved_style = on ? (sw.saved_style | bits) : (sw.saved_style & ~bits);
  // Windows keeps the old frame after a style change until SWP_FRAMECHANGED makes it recalculate;
  // measuring before this call would show no difference.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  RECT after{}, outer{};
  GetClientRect(window, &after);
  if (after.right == before.right && after.bottom == before.bottom) return;
  if (!GetWindowRect(window, &outer)) return;
  SetWindowPos(window, nullptr, 0, 0, outer_extent_for_client(outer.right - outer.left, after.right, before.right),
               outer_extent_for_client(outer.bottom - outer.top, after.bottom, before.bottom),
               SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE);
}

// Brings back a window that is out of reach, for example after a screen was removed. At least 24
// by 24 pixels must lie in the work area of the monitor it overlaps most: with a right edge at
// 1920, a left edge at 1890 leaves 30 and is accepted, while 1900 leaves 20 and the window is
// moved. Minimized and maximized windows are left alone.
void ensure_on_screen(HWND window) {
  RECT rect{};
  if (window == nullptr || IsZoomed(window) || IsIconic(window) || !GetWindowRect(window, &rect)) return;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL); monitor && GetMonitorInfoW(monitor, &info)) {
    RECT overlap{};
    if (IntersectRect(&overlap, &rect, &info.rcWork) && overlap.right - overlap.left > 23 &&
        overlap.bottom - overlap.top > 23)
      return;
  }
  // The first query may have filled this in, and GetMonitorInfoW needs cbSize set.
  info = MONITORINFO{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return;
  const Corner corner =
      clamp_into(area_of(info.rcWork), {rect.left, rect.top}, rect.right - rect.left, rect.bottom - rect.top);
  move_to(window, {corner.x, corner.y});
}

// Takes the size as well as the position from centred_fit, while the center operation keeps the
// window's size.
void center_on_screen(HWND window, int screen_id) {
  const std::vector<Screen> screens = enumerate_screens();
  if (screen_id < 0 || screen_id >= static_cast<int>(screens.size())) return;
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return;
  const Placement p =
      centred_fit(area_of(screens[screen_id].work_area), rect.right - rect.left, rect.bottom - rect.top);
  SetWindowPos(window, nullptr, p.x, p.y, p.width, p.height, SWP_NOACTIVATE | SWP_NOZORDER);
}

void set_main_fullscreen(bool on) {
  WindowSwitches& sw = window_switches();
  HWND main = state().main_window;
  // Entering twice must stop here: the second pass would save the fullscreen style and placement
  // as the ones to return to.
  if (main == nullptr || on == sw.main_fullscreen) return;
  constexpr LONG kTaken = WS_CAPTION | WS_THICKFRAME;
  if (on) {
    // Style and placement must be read before the window is changed below, since leaving
    // fullscreen starts from these copies.
    sw.saved_style = GetWindowLongW(main, GWL_STYLE);
    sw.saved_ex_style = GetWindowLongW(main, GWL_EXSTYLE);
    sw.saved_placement = WINDOWPLACEMENT{};
    sw.saved_placement.length = sizeof sw.saved_placement;
    GetWindowPlacement(main, &sw.saved_placement);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &info);
    // Before the flag: a resizable change from here on is one to keep.
    sw.main_fullscreen = true;
    SetWindowLongW(main, GWL_STYLE, (sw.saved_style & ~kTaken) | WS_POPUP);
    const RECT& b = info.rcMonitor;
    SetWindowPos(main, HWND_TOP, b.left, b.top, b.right - b.left, b.bottom - b.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  } else {
    // Only what fullscreen took away comes back: click-through, resizable or
    // frame changes made meanwhile stay as they are now.
    const auto current = static_cast<uint32_t>(GetWindowLongW(main, GWL_STYLE));
    SetWindowLongW(main, GWL_STYLE,
                   static_cast<LONG>(style_after_fullscreen(static_cast<uint32_t>(sw.saved_style), current, kTaken,
                                                            static_cast<uint32_t>(WS_POPUP))));
    // Cleared before the placement is restored, so that messages sent during that call find the
    // window no longer fullscreen.
    sw.main_fullscreen = false;
    SetWindowPlacement(main, &sw.saved_placement);
    SetWindowPos(main, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  report_window_state(main, -1);
}

// Adjusts the limits Windows offers for a size change. The minimums are logical and scaled at each
// call, so they follow the window to a screen with another scale. A minimum of zero or less leaves
// Windows' own limit on that axis.
void apply_min_size(HWND window, MINMAXINFO* info, int min_width, int min_height) {
  if (info == nullptr || window_switches().programmatic_resize || (min_width <= 0 && min_height <= 0)) return;
  const double s = window_scale(window);
  if (min_width > 0) info->ptMinTrackSize.x = scaled_pixels(min_width, s);
  if (min_height > 0) info->ptMinTrackSize.y = scaled_pixels(min_height, s);
}

// Entry point for operation texts. The "geom" switch comes first because it needs no window. If
// the id leads to none, the text is still used when it names the main window and the application
// runs without one; otherwise it is dropped.
void window_op(const std::string& window_id, const std::string& op) {
  if (op == "geom 1" || op == "geom 0") {
    window_switches().geometry_reports = op == "geom 1";
    return;
  }
  const bool names_main = window_id.empty() || window_id == "main";
  HWND window = window_for_id(window_id);
  if (window == nullptr) {
    if (state().no_main_window && names_main) app_level_op(op);
    return;
  }
  const bool is_main = window == state().main_window;
  const WinOpMatch match = match_window_op(op, is_main);
  switch (match.kind) {
    case WinOpKind::none:
      return;
    case WinOpKind::hide:
      ShowWindow(window, SW_HIDE);
      report_window_state(window, 0);
      return;
    case WinOpKind::show:
      show_window(window, op);
      return;
    case WinOpKind::center: {
      RECT rect{};
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (!GetWindowRect(window, &rect) || !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return;
      const Corner c = centred_corner(area_of(info.rcWork), rect.right - rect.left, rect.bottom - rect.top);
      SetWindowPos(window, nullptr, c.x, c.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
      return;
    }
    case WinOpKind::minimize:
      // Without a taskbar button the user would have nothing to click to restore a minimized
      // window, so it is hidden.
      ShowWindow(window, is_main && main_window_links().skip_taskbar ? SW_HIDE : SW_MINIMIZE);
      return;
    case WinOpKind::restore:
      ShowWindow(window, SW_RESTORE);
      return;
    case WinOpKind::zoom:
    case WinOpKind::fullscreen_other:
      toggle_zoom(window);
      return;
    // Stores the limits without resizing the window now; for the main window, apply_min_size reads
    // them at the next size change.
    case WinOpKind::minsize: {
      const auto size = parse_int_by_int(match.rest);
      if (!size) return;
      if (is_main) {
        window_switches().main_min_width = size->first;
        window_switches().main_min_height = size->second;
      } else if (WindowEntry* entry = lookup_window(window_id)) {
        entry->min_width = size->first;
        entry->min_height = size->second;
      }
      return;
    }
    case WinOpKind::zoomfactor:
      set_zoom_factor(is_main, window_id, match.rest);
      return;
    case WinOpKind::fullscreen_toggle:
      if (is_main) {
        set_main_fullscreen(!window_switches().main_fullscreen);
      } else {
        toggle_zoom(window);
      }
      return;
    case WinOpKind::fullscreen_set:
      if (is_main) {
        set_main_fullscreen(match.on);
      } else {
        toggle_zoom(window);
      }
      return;
    case WinOpKind::ontop:
      SetWindowPos(window, match.on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      return;
    case WinOpKind::resizable:
      // The maximize button goes along with the sizing border, so a fixed-size window does not
      // offer it.
      set_style_bits(window, WS_THICKFRAME | WS_MAXIMIZEBOX, match.on);
      return;
    case WinOpKind::clickthrough:
      set_click_through(window, match.on);
      return;
    case WinOpKind::level:
      set_level(window, is_main, match.rest);
      return;
    case WinOpKind::pos:
      move_to_logical(window, match.rest);
      return;
    case WinOpKind::spos:
      move_on_screen(window, match.rest);
      return;
    case WinOpKind::pxsize:
      set_pixel_size(window, match.rest);
      return;
    // Fullscreen covers the monitor the window is on, so the window must leave it, move to screen
    // n and enter again. With an n out of range center_on_screen does nothing, and the window
    // fills its present screen. Other windows take the same route through restore and maximize.
    case WinOpKind::fsscreen: {
      const int n = lenient_int(match.rest);
      if (is_main) {
        set_main_fullscreen(false);
        center_on_screen(window, n);
        set_main_fullscreen(true);
      } else {
        if (IsZoomed(window)) ShowWindow(window, SW_RESTORE);
        center_on_screen(window, n);
        ShowWindow(window, SW_SHOWMAXIMIZED);
      }
      return;
    }
    case WinOpKind::onscreen:
      ensure_on_screen(window);
      return;
    case WinOpKind::rescue:
      main_window_links().offscreen_rescue = match.on;
      return;
    case WinOpKind::hideonclose:
      main_window_links().hide_on_close = match.on;
      return;
    case WinOpKind::presence:
      set_taskbar_presence(match.on);
      return;
  }
}

void install_window_features() {
  MainWindowLinks& links = main_window_links();
  links.size_move_notify = size_move_notify;
  links.report_window_state = report_window_state;
  links.report_geometry = report_geometry;
  // The minimums are read at call time, so a later "minsize" takes effect without installing
  // again.
  links.apply_min_size = [](HWND window, MINMAXINFO* info) {
    apply_min_size(window, info, window_switches().main_min_width, window_switches().main_min_height);
  };
  links.ensure_on_screen = ensure_on_screen;
  links.visible_secondary_windows = [] {
    std::vector<HWND> visible;
    for (const auto& [id, entry] : window_registry())
      if (entry.window != nullptr && IsWindowVisible(entry.window)) visible.push_back(entry.window);
    return visible;
  };
  install_secondary_windows();
}

// ---- commands ----

void run_command(Engine*, WinOpRecord& rec) { window_op(rec.window, rec.op); }

// Width and height are logical client sizes, scaled for the window before the frame is added.
void run_command(Engine*, SizeRecord& rec) {
  // A zero or negative size would leave a window without a client area.
  if (rec.width <= 0 || rec.height <= 0) return;
  HWND window = window_for_id(rec.window);
  if (window == nullptr) return;
  const double s = window_scale(window);
  RECT outer{}, client{};
  if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) return;
  window_switches().programmatic_resize = true;
  SetWindowPos(window, nullptr, 0, 0,
               outer_extent_for_client(outer.right - outer.left, client.right, scaled_pixels(rec.width, s)),
               outer_extent_for_client(outer.bottom - outer.top, client.bottom, scaled_pixels(rec.height, s)),
               SWP_NOZORDER | SWP_NOMOVE);
  window_switches().programmatic_resize = false;
}

// Without an engine a title for the main window is dropped.
void run_command(Engine* engine, TitleRecord& rec) {
  // The main window's caption goes through its engine, which keeps its own
  // copy.
  if (rec.window.empty() || rec.window == "main") {
    if (engine != nullptr) engine->set_title(rec.title);
    return;
  }
  HWND window = window_for_id(rec.window);
  if (window != nullptr) SetWindowTextW(window, widen(rec.title).c_str());
}

}  // namespace mirelo
