/*
 * Turns what Windows reports about the monitors into the Screen list, scales and display names
 * that the portable layout code works on. enumerate_screens gathers the monitor handles first,
 * reads the rectangles and scale of each, and then has the whole list laid out in logical
 * coordinates. screens_json joins that list with the display-configuration names, with the GDI
 * device name as the key. The DPI functions are looked up at run time and kept in function
 * statics; without them scales read as 1.0.
 */
#include "windows/screens_win.h"


#include "launcher/proc_address_win.h"
#include "launcher/state_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// Older systems lack these exports; an import would keep the exe from loading.
GetDpiForMonitorFn get_dpi_for_monitor() {
  // A function static is initialised once even when several threads arrive together. A failed
  // look-up is remembered as null too, so it is not repeated.
  static GetDpiForMonitorFn fn = [] {
    // From the system folder only: the working directory is the temporary
    // folder, where anyone can leave a DLL. Never freed: the pointer lives on.
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return proc_address<GetDpiForMonitorFn>(shcore, "GetDpiForMonitor");
  }();
  return fn;
}

GetDpiForWindowFn get_dpi_for_window() {
  static GetDpiForWindowFn fn = [] {
    return proc_address<GetDpiForWindowFn>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  }();
  return fn;
}

PixelRect to_pixel_rect(const RECT& r) {
  return {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
          static_cast<int32_t>(r.bottom)};
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

std::wstring_view as_wide(const std::u16string& text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  // The view borrows the string's buffer, so the string must outlive it.
  return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

std::u16string as_u16(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

}  // namespace

double monitor_scale(HMONITOR monitor) {
  GetDpiForMonitorFn fn = get_dpi_for_monitor();
  if (!fn) return 1.0;
  UINT dpi_x = 96, dpi_y = 96;
  if (FAILED(fn(monitor, kEffectiveDpi, &dpi_x, &dpi_y))) return 1.0;
  // 144 DPI gives 1.5. Only the horizontal value is used.
  return dpi_x / 96.0;
}

double window_scale(HWND window) {
  GetDpiForWindowFn fn = get_dpi_for_window();
  if (!fn) return 1.0;
  if (!window) window = state().host_window;
  const UINT dpi = fn(window);
  // GetDpiForWindow answers 0 for an invalid window, which must not become a scale of 0.
  return dpi ? dpi / 96.0 : 1.0;
}

std::vector<Screen> enumerate_screens() {
  std::vector<HMONITOR> monitors;
  // The callback runs inside this call, so it can fill a local vector. The order of the handles
  // becomes the order of the screens, and so their ids.
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&monitors));
  std::vector<Screen> screens;
  screens.reserve(monitors.size());
  for (HMONITOR monitor : monitors) {
    Screen s;
    s.monitor = monitor;
    s.scale = monitor_scale(monitor);
    MONITORINFOEXW info{};
    // The size tells Windows that this is the extended structure, the one with room for szDevice.
    info.cbSize = sizeof info;
    // A monitor that fails here stays in the list with empty rectangles and no name, but with its
    // handle and scale.
    if (GetMonitorInfoW(monitor, &info)) {
      s.bounds = to_pixel_rect(info.rcMonitor);
      s.work_area = to_pixel_rect(info.rcWork);
      s.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
      s.device_name = as_u16(info.szDevice);
    }
    screens.push_back(std::move(s));
  }
  lay_out_screens(screens);
  return screens;
}

const Screen* screen_at_physical_point(const std::vector<Screen>& screens, POINT point) {
  if (screens.empty()) return nullptr;
  // The list may be older than the monitor set Windows answers from, so the handle can be missing
  // from it.
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  for (const Screen& s : screens)
    if (s.monitor == monitor) return &s;
  return &screens.front();
}

PlacedPoint place_logical_point(double x, double y) { return place_logical_point_on(enumerate_screens(), x, y); }

DisplayNames read_display_names() {
  DisplayNames names;
  UINT32 path_count = 0, mode_count = 0;
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) != ERROR_SUCCESS) return names;
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
  // If the configuration grew since the sizes were read, the buffers are too small, the query
  // fails and the map stays empty.
  if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(), nullptr) !=
      ERROR_SUCCESS)
    return names;
  // The query writes back how many paths it filled, which can be fewer than were allocated.
  paths.resize(path_count);
  for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof source;
    source.header.adapterId = path.sourceInfo.adapterId;
    source.header.id = path.sourceInfo.id;
    if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
    std::u16string key = as_u16(source.viewGdiDeviceName);
    if (names.count(key)) continue;  // a cloned source keeps its first target

    DisplayName record;
    DISPLAYCONFIG_TARGET_DEVICE_NAME target{};
    target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    target.header.size = sizeof target;
    target.header.adapterId = path.targetInfo.adapterId;
    target.header.id = path.targetInfo.id;
    if (DisplayConfigGetDeviceInfo(&target.header) == ERROR_SUCCESS) {
      record.device_path = narrow(target.monitorDevicePath);
      record.friendly_name = narrow(target.monitorFriendlyDeviceName);
    }
    // The output technology comes from the path itself, so it is recorded even when the target's
    // names could not be read.
    record.built_in = is_built_in_output(static_cast<uint32_t>(path.targetInfo.outputTechnology));
    names.emplace(std::move(key), std::move(record));
  }
  return names;
}

std::string screens_json() {
  const std::vector<Screen> screens = enumerate_screens();
  const DisplayNames names = read_display_names();
  std::vector<ScreenIdentity> identities;
  identities.reserve(screens.size());
  for (const Screen& s : screens) {
    // The pointer passed on refers into the local map, which stays unchanged until the function
    // returns.
    auto found = names.find(s.device_name);
    identities.push_back(identify_screen(narrow(as_wide(s.device_name)), found == names.end() ? nullptr : &found->second));
  }
  return format_screens_json(screens, identities);
}

}  // namespace mirelo
