/*
 * Turns the messages Windows delivers to the host window into event lines, calls on hooks that
 * other features install, or changed default behaviour. host_window_procedure is the outer guard
 * around handle_message, which either finishes a message or passes it to the previous window
 * procedure. The handlers read the shared launcher state, links and routes, and keep what they
 * must remember between messages in host(). report_initial_theme and set_last_clipboard_sequence
 * set the baselines that later changes are compared with.
 */
#include "launcher/host_window_win.h"

#include <cassert>
#include <optional>
#include <string>

#include "launcher/diag.h"
#include "launcher/host_events.h"
#include "launcher/host_links_win.h"
#include "launcher/host_messages_win.h"
#include "launcher/host_routes.h"
#include "launcher/state_win.h"
#include "launcher/ui_queue_win.h"
#include "menus/tray_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "windows/dpi_change_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"

namespace mirelo {
namespace {

// Owned by the host window; touched only on the UI thread.
struct HostWindowState {
  // The theme last sent. on_setting_change compares against it, so unrelated setting changes send
  // no line.
  bool dark_theme = false;
  SleepState sleep;
  uint32_t last_clipboard_sequence = 0;
  QuitQuery quit;
};

HostWindowState& host() {
  static HostWindowState s;
  return s;
}

// Debug builds compare the thread that owns the host window with the calling one. The check passes
// while there is no window yet.
void assert_ui_thread() {
#ifndef NDEBUG
  HWND w = state().host_window;
  assert(!w || GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId());
#endif
}

// Without a saved procedure there is nothing beneath this one, so the system default handles the
// message.
LRESULT call_previous(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC previous = state().previous_window_procedure;
  return previous ? CallWindowProcW(previous, window, message, wparam, lparam)
                  : DefWindowProcW(window, message, wparam, lparam);
}

bool is_main_window(HWND window) { return window && window == state().main_window; }

void send_theme_line(bool dark) { send_line(dark ? "SYS theme dark" : "SYS theme light"); }

bool any_secondary_visible() {
  const MainWindowLinks& links = main_window_links();
  return links.visible_secondary_windows && !links.visible_secondary_windows().empty();
}

// The cases are tried in order. Hiding needs something besides the main window to remain:
// accessory mode, a tray icon or a visible secondary window. With none of these, hide_on_close has
// no effect and the close goes on to the quit hook or the previous procedure.
LRESULT on_close(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const LauncherState& s = state();
  if (s.no_main_window) return 0;  // nothing to close: the hidden window stays
  const MainWindowLinks& links = main_window_links();
  if (links.hide_on_close && (s.accessory || host_routes().tray.icon_present || any_secondary_visible())) {
    ShowWindow(window, SW_HIDE);
    return 0;
  }
  if (!s.quit_hook.load()) return call_previous(window, message, wparam, lparam);
  // An id of 0 sends no query. The message is swallowed either way, so the window stays open until
  // handle_quit_answer accepts a yes.
  if (const uint32_t id = host().quit.on_close()) send_line(quit_query_line(id));
  return 0;
}

LRESULT on_setting_change(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Shares its timer with on_display_change, so a display change that also moves the work area
  // still ends in one "SYS screens" line.
  if (wparam == SPI_SETWORKAREA) SetTimer(window, kScreenChangeTimer, kScreenChangeDebounceMs, nullptr);
  // The theme is read again on every setting change, whatever wparam says; the comparison below
  // drops the repeats.
  const bool dark = read_dark_theme();
  if (dark != host().dark_theme) {
    host().dark_theme = dark;
    send_theme_line(dark);
  }
  return call_previous(window, message, wparam, lparam);
}

LRESULT on_display_change(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Restarting the timer on every change is the debounce: one line after the
  // last change of a burst.
  SetTimer(window, kScreenChangeTimer, kScreenChangeDebounceMs, nullptr);
  // The rescue does not wait for the timer: it runs on every change, and a hidden host window is
  // left where it is.
  const MainWindowLinks& links = main_window_links();
  if (links.offscreen_rescue && links.ensure_on_screen) {
    HWND host_window = state().host_window;
    if (host_window && IsWindowVisible(host_window)) links.ensure_on_screen(host_window);
    if (links.visible_secondary_windows)
      for (HWND w : links.visible_secondary_windows()) links.ensure_on_screen(w);
  }
  return call_previous(window, message, wparam, lparam);
}

LRESULT on_nc_calc_size(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const MainWindowLinks& links = main_window_links();
  if (!wparam || !is_main_window(window) || !(links.frameless || links.square_corners))
    return call_previous(window, message, wparam, lparam);
  // Keep the caption area ours: the default handling would move the top edge
  // down by the caption height.
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
  // On entry rgrc[0] is the proposed window rectangle, and the default handling shrinks it to the
  // client area. Putting the old top back gives the caption strip to the client area, while the
  // side and bottom borders stay as computed. If the default moves the top from 100 to 131, it
  // returns to 100.
  const LONG top = params->rgrc[0].top;
  const LRESULT result = call_previous(window, message, wparam, lparam);
  params->rgrc[0].top = top;
  // A maximised window reaches past the screen edge by its frame, so the top needs that inset or
  // the first rows would be cut off. With a top of -8, a frame of 4 and a padding of 4, the client
  // area starts at 0.
  if (IsZoomed(window))
    params->rgrc[0].top += GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  return result;
}

LRESULT on_command(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  HostRoutes& routes = host_routes();
  // Only the low word is the command id. An unknown id gives a null route, and the two cases below
  // that dereference it rely on route_command choosing them only for an existing entry.
  const MenuCommandRoute* route = routes.commands.find(LOWORD(wparam));
  switch (route_command(route)) {
    case CommandAction::pass_on:
      return call_previous(window, message, wparam, lparam);
    case CommandAction::run_edit_role: {
      const std::string role = route->role;  // the role may rebuild the map
      if (routes.run_edit_role) routes.run_edit_role(role);
      return 0;
    }
    case CommandAction::send_menu:
      send_line("MENU " + route->item_id);
      return 0;
    case CommandAction::swallow:
      return 0;
  }
  return 0;
}

LRESULT on_timer(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (wparam) {
    case kScreenChangeTimer:
      // A Windows timer repeats until it is killed; this makes it fire once per burst.
      KillTimer(window, kScreenChangeTimer);
      send_line("SYS screens");
      return 0;
    case kDeferredShowTimer: {
      KillTimer(window, kDeferredShowTimer);
      LauncherState& s = state();
      // The flag lets the deferred show happen once. If it is already clear, the tick neither
      // shows the window nor takes the foreground.
      if (s.deferred_show_pending && s.main_window) {
        s.deferred_show_pending = false;
        ShowWindow(s.main_window, SW_SHOW);
        SetForegroundWindow(s.main_window);
      }
      return 0;
    }
    case kClipboardPollTimer: {
      // This timer keeps running. Windows raises the number on each clipboard change, so several
      // changes between two ticks give one line, marked as ours only if the latest number is the
      // recorded one.
      const DWORD sequence = GetClipboardSequenceNumber();
      if (sequence == host().last_clipboard_sequence) return 0;
      host().last_clipboard_sequence = sequence;
      send_line(clipboard_change_line(sequence, sequence == host_routes().own_clipboard_sequence));
      return 0;
    }
    default:
      return call_previous(window, message, wparam, lparam);
  }
}

LRESULT on_power_broadcast(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (wparam == PBT_APMSUSPEND) {
    if (host().sleep.on_suspend()) send_line("SYS sleep");
  } else if (wparam == PBT_APMRESUMESUSPEND || wparam == PBT_APMRESUMEAUTOMATIC) {
    if (host().sleep.on_resume()) send_line("SYS wake");
  }
  return call_previous(window, message, wparam, lparam);
}

// WM_GETDPISCALEDSIZE arrives before this message and stores the old DPI. Without that stored
// value the previous procedure's handling stands alone.
LRESULT on_dpi_changed(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::optional<UINT> old_dpi = take_remembered_dpi(window);
  if (!old_dpi) return call_previous(window, message, wparam, lparam);
  // Measured before the previous procedure resizes the window, because the new client size is
  // computed from the old one.
  RECT client{};
  GetClientRect(window, &client);
  const LRESULT result = call_previous(window, message, wparam, lparam);  // applies the suggested rectangle
  const UINT new_dpi = HIWORD(wparam);
  // A DPI of 0 gives nothing to scale by, and a maximised window keeps the size its screen gives
  // it.
  if (*old_dpi && new_dpi && !IsZoomed(window)) {
    const SIZE size = client_size_for_dpi(client.right - client.left, client.bottom - client.top, *old_dpi, new_dpi);
    set_client_size(window, size.cx, size.cy);
  }
  return result;
}

LRESULT on_tray_callback(LPARAM lparam) {
  HostRoutes& routes = host_routes();
  const bool has_menu = static_cast<bool>(routes.tray.show_menu);
  // The low word of lparam carries the mouse or notification event.
  switch (route_tray_callback(LOWORD(lparam), has_menu, routes.tray.left_click_reports)) {
    case TrayAction::show_menu: {
      const auto show = routes.tray.show_menu;  // the menu may replace itself
      show();
      break;
    }
    case TrayAction::send_click:
      send_line("TRAYCLICK");
      break;
    case TrayAction::send_notify_click:
      send_line("NOTIFYCLICK " + routes.last_notification_id);
      break;
    case TrayAction::none:
      break;
  }
  return 0;
}

// A case that breaks only observes the message, which then still reaches the previous procedure at
// the end. A case that returns decides the result itself, so code added to one must keep to the
// right ending.
LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const MainWindowLinks& links = main_window_links();
  switch (message) {
    case WM_MOVE:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      if (is_main_window(window) && links.size_move_notify) links.size_move_notify(window, message);
      break;
    case WM_SIZE:
      // WM_SIZE says nothing about focus, hence -1.
      if (links.report_window_state) links.report_window_state(window, -1);
      if (is_main_window(window) && links.report_geometry) links.report_geometry(window);
      break;
    case WM_ACTIVATE:
      if (links.report_window_state) links.report_window_state(window, LOWORD(wparam) != WA_INACTIVE ? 1 : 0);
      break;
    case WM_SETFOCUS:
      // Hands the keyboard focus on to the web view; otherwise the host window would keep it and
      // typing would not reach the page.
      if (ICoreWebView2Controller* controller = state().controller)
        (void)controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case WM_CLOSE:
      return on_close(window, message, wparam, lparam);
    case WM_SETTINGCHANGE:
      return on_setting_change(window, message, wparam, lparam);
    case WM_GETMINMAXINFO: {
      // The default handling goes first, since it could otherwise overwrite the minimum size.
      const LRESULT result = call_previous(window, message, wparam, lparam);
      if (is_main_window(window) && links.apply_min_size)
        links.apply_min_size(window, reinterpret_cast<MINMAXINFO*>(lparam));
      return result;
    }
    case WM_DISPLAYCHANGE:
      return on_display_change(window, message, wparam, lparam);
    case WM_NCCALCSIZE:
      return on_nc_calc_size(window, message, wparam, lparam);
    case WM_COMMAND:
      return on_command(window, message, wparam, lparam);
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wparam internally, so they are masked off: 0xF022 still
      // matches SC_MINIMIZE, which is 0xF020.
      if ((wparam & 0xFFF0) == SC_MINIMIZE && is_main_window(window) && links.skip_taskbar) {
        ShowWindow(window, SW_HIDE);  // no taskbar button to restore it from
        return 0;
      }
      break;
    case WM_TIMER:
      return on_timer(window, message, wparam, lparam);
    case WM_POWERBROADCAST:
      return on_power_broadcast(window, message, wparam, lparam);
    case WM_GETDPISCALEDSIZE:
      remember_dpi(window);
      break;
    case WM_DPICHANGED:
      return on_dpi_changed(window, message, wparam, lparam);
    case WM_HOTKEY:
      // An id that is not in the map is swallowed without a line.
      if (const std::string* name = host_routes().hotkeys.find(static_cast<int>(wparam)))
        send_line("HOTKEY " + *name);
      return 0;
    case kTrayCallbackMessage:
      return on_tray_callback(lparam);
    case kRunHandlerMessage:
      // A wake-up only: the handlers wait in our own queue, never in the message.
      host_queue().drain();
      return 0;
    default:
      // The shell's message is registered at run time, so its number cannot be a case label.
      if (message == taskbar_created_message()) on_taskbar_created();
      break;
  }
  return call_previous(window, message, wparam, lparam);
}

}  // namespace

MainWindowLinks& main_window_links() {
  static MainWindowLinks links;
  return links;
}

std::optional<DWORD> read_personalize_value(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD value = 0, size = sizeof value, type = 0;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // size goes in as the buffer's capacity and comes out as the stored length. A longer value makes
  // the query fail instead of overrunning, and a value of another type or length counts as absent.
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
  return value;
}

// An empty optional never equals a value, so an absent setting gives false, just as 1 does.
bool read_dark_theme() { return read_personalize_value(L"AppsUseLightTheme") == DWORD{0}; }

void report_initial_theme() {
  assert_ui_thread();
  // Stored before sending, so that the next WM_SETTINGCHANGE sends a line only for a real change.
  host().dark_theme = read_dark_theme();
  send_theme_line(host().dark_theme);
}

void handle_quit_answer(long qid, bool yes) {
  assert_ui_thread();
  if (host().quit.on_answer(qid, yes)) request_terminate();  // the same ending as QUIT
}

void set_last_clipboard_sequence(uint32_t sequence) { host().last_clipboard_sequence = sequence; }

LRESULT CALLBACK host_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // No exception may unwind into Windows' message dispatch.
  try {
    return handle_message(window, message, wparam, lparam);
  } catch (const std::exception& e) {
    diag("host window: message 0x%04x failed: %s\n", message, e.what());
  } catch (...) {
    diag("host window: message 0x%04x failed\n", message);
  }
  // The failed message counts as handled: Windows gets 0, and the previous procedure is not tried
  // afterwards.
  return 0;
}

}  // namespace mirelo
