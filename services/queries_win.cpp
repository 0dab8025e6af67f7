/*
 * Answers queries about windows, the mouse, screens, power, the clipboard, the tray and menus with
 * a text reply. run_command passes the query to answer, which parses it into a key and an argument
 * and calls the function for that key. These functions ask Windows for the facts at that moment,
 * and many leave the wording to a formatter. query_links holds hooks that may be unset, so they
 * are tested before each call.
 */
#include "services/queries_win.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>

#include "launcher/host_links_win.h"
#include "launcher/host_messages_win.h"
#include "launcher/host_routes.h"
#include "launcher/proc_address_win.h"
#include "launcher/state_win.h"
#include "services/clipboard_win.h"
#include "windows/screens_win.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// The window a query names: "main" and the empty id are the main window
// (null without one), anything else a registry entry.
HWND window_named(const std::string &id) {
  if (id.empty() || id == "main") return state().main_window;
  WindowEntry *entry = lookup_window(id);
  return entry ? entry->window : nullptr;
}

PixelRect pixel_rect(const RECT &r) { return {r.left, r.top, r.right, r.bottom}; }

// s must point into screens itself, as the index is its distance from the first element: the third
// entry gives 2. Null gives 0, the same as the first screen.
int screen_index(const std::vector<Screen> &screens, const Screen *s) {
  return s ? static_cast<int>(s - screens.data()) : 0;
}

std::string window_record(HWND window) {
  if (window == nullptr) return "null";
  WindowFacts f;
  RECT w{}, c{};
  GetWindowRect(window, &w);
  GetClientRect(window, &c);
  f.window = pixel_rect(w);
  // A client rectangle starts at 0,0, so right and bottom are the width and height.
  f.client_width = c.right;
  f.client_height = c.bottom;
  f.scale = window_scale(window);
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) f.monitor = pixel_rect(info.rcMonitor);
  f.monitor_scale = monitor_scale(monitor);
  // f.screen points into this vector, which must therefore live until the record is formatted.
  const std::vector<Screen> screens = enumerate_screens();
  for (const Screen &s : screens)
    if (s.monitor == reinterpret_cast<HMONITOR__ *>(monitor)) f.screen = &s;
  // A monitor that is not in the list falls back to the first screen; with no screens at all the
  // pointer stays null and the id is 0.
  if (f.screen == nullptr && !screens.empty()) f.screen = &screens.front();
  f.screen_id = screen_index(screens, f.screen);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const LONG ex_style = GetWindowLongW(window, GWL_EXSTYLE);
  f.minimized = IsIconic(window);
  f.visible = IsWindowVisible(window);
  f.focused = GetForegroundWindow() == window;
  f.topmost = ex_style & WS_EX_TOPMOST;
  f.thick_frame = style & WS_THICKFRAME;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so a plain nonzero test would also accept a
  // window with just a border.
  f.caption = (style & WS_CAPTION) == WS_CAPTION;
  f.sysmenu = style & WS_SYSMENU;
  f.minimize_box = style & WS_MINIMIZEBOX;
  f.maximize_box = style & WS_MAXIMIZEBOX;
  f.is_main = window == state().main_window;
  if (f.is_main) {
    f.main_frame_off = main_window_links().frameless;
    if (query_links().main_window_state) query_links().main_window_state(f);
  }
  return format_window_record(f);
}

std::string mouse_record(const std::string &id) {
  HWND window = window_named(id);
  // An unknown id or a missing main window is measured against the host window instead.
  if (window == nullptr) window = state().host_window;
  POINT p{};
  GetCursorPos(&p);
  POINT q = p;
  // The result can be negative: a cursor at 500,300 over a client area that starts at 520,200
  // gives -20,100.
  ScreenToClient(window, &q);
  RECT c{};
  GetClientRect(window, &c);
  MouseFacts f;
  f.cursor = {p.x, p.y};
  f.client = {q.x, q.y};
  f.client_width = c.right;
  f.client_height = c.bottom;
  f.scale = window_scale(window);
  const std::vector<Screen> screens = enumerate_screens();
  f.screen = screen_at_physical_point(screens, p);
  f.screen_id = screen_index(screens, f.screen);
  return format_mouse_record(f);
}

// The answer is a position in the enumerate_screens list. Without a foreground window the cursor's
// monitor decides; a monitor not in the list gives "0", and an empty list "null".
std::string foreground_screen() {
  const std::vector<Screen> screens = enumerate_screens();
  if (screens.empty()) return "null";
  HMONITOR monitor = nullptr;
  if (HWND fg = GetForegroundWindow()) {
    monitor = MonitorFromWindow(fg, MONITOR_DEFAULTTONEAREST);
  } else {
    POINT p{};
    GetCursorPos(&p);
    monitor = MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST);
  }
  for (size_t i = 0; i < screens.size(); ++i)
    if (screens[i].monitor == reinterpret_cast<HMONITOR__ *>(monitor)) return std::to_string(i);
  return "0";
}

std::string idle_time() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (!GetLastInputInfo(&info)) return "null";
  // Both values are milliseconds of the same 32-bit counter, which wraps after about 49.7 days.
  return format_idle(GetTickCount(), info.dwTime);
}

std::string battery() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return "null";
  // The values go on as Windows gives them, including 255 for an unknown percentage.
  return format_battery(status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent, status.BatteryLifeTime);
}

std::string frontmost() {
  HWND fg = GetForegroundWindow();
  if (fg == nullptr) return "null";
  DWORD pid = 0;
  GetWindowThreadProcessId(fg, &pid);
  // Stays empty when the process cannot be opened or its name cannot be read; the formatter then
  // has the process id alone.
  std::optional<std::string> image;
  if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
    // A path may pass MAX_PATH: grow the buffer until the name fits.
    for (DWORD capacity = 260; capacity <= 32768 && !image; capacity *= 4) {
      // The capacities tried are 260, 1040, 4160 and 16640; the next, 66560, ends the loop. size
      // goes in as the capacity and comes back as the length without the zero, hence the resize.
      std::wstring path(capacity, L'\0');
      DWORD size = capacity;
      if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
        path.resize(size);
        image = narrow(path);
      } else if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        break;
      }
    }
    CloseHandle(process);
  }
  return format_frontmost(image, pid);
}

std::string tray_position() {
  if (!host_routes().tray.icon_present) return "null";
  using GetRectFn = HRESULT(WINAPI *)(const NOTIFYICONIDENTIFIER *, RECT *);
  // Resolved at run time: a missing export would keep the program from loading.
  static const auto get_rect = proc_address<GetRectFn>(GetModuleHandleW(L"shell32.dll"), "Shell_NotifyIconGetRect");
  if (get_rect == nullptr) return "null";
  // The shell finds an icon by its window and id together, so both must equal those it was added
  // with.
  NOTIFYICONIDENTIFIER id{};
  id.cbSize = sizeof id;
  id.hWnd = state().host_window;
  id.uID = kTrayIconId;
  RECT r{};
  if (FAILED(get_rect(&id, &r))) return "null";
  const std::vector<Screen> screens = enumerate_screens();
  return format_traypos(pixel_rect(r), screen_at_physical_point(screens, POINT{r.left, r.top}));
}

std::string menu_item(bool in_window, const std::string &text) {
  const ItemQuery query = parse_item_query(in_window, text);
  // An empty window id counts as the main window here; for a query outside a window this is false
  // without a lookup.
  const bool window_exists = in_window && window_named(query.window) != nullptr;
  const std::vector<MenuItemView> index =
      query_links().menu_items ? query_links().menu_items() : std::vector<MenuItemView>();
  return format_menu_item(index, query, window_exists);
}

std::string answer(const std::string &text) {
  const ParsedQuery q = parse_query(text);
  switch (q.key) {
    case QueryKey::windows: {
      std::vector<std::string> ids;
      for (const auto &[id, entry] : window_registry()) ids.push_back(id);
      // The main window is reported by its own flag, next to the ids from the registry.
      return format_windows(state().main_window != nullptr, ids);
    }
    case QueryKey::win:
      return window_record(state().main_window);
    case QueryKey::win_of:
      return window_record(window_named(q.argument));
    case QueryKey::clipboard:
      return clipboard_snapshot_json();
    case QueryKey::clipboard_count:
      return clipboard_count_json();
    case QueryKey::mouse:
      return mouse_record("main");
    case QueryKey::mouse_of:
      return mouse_record(q.argument);
    case QueryKey::screens:
      return screens_json();
    case QueryKey::fgscreen:
      return foreground_screen();
    case QueryKey::idle:
      return idle_time();
    case QueryKey::battery:
      return battery();
    case QueryKey::frontmost:
      return frontmost();
    case QueryKey::traypos:
      return tray_position();
    case QueryKey::item:
      return menu_item(false, q.argument);
    case QueryKey::item_in:
      return menu_item(true, q.argument);
    case QueryKey::unknown:
      break;
  }
  return "null";
}

}  // namespace

// Built on the first call, so hooks can be set from other files whatever the order of static
// initialization.
QueryLinks &query_links() {
  static QueryLinks links;
  return links;
}

void run_command(Engine *, QueryRecord &rec) { send_reply(rec.id, answer(rec.query)); }

}  // namespace mirelo
