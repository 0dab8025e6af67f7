#include "windows/window_chrome_win.h"

#include <windows.h>

#include <string>

#include "launcher/diag.h"
#include "launcher/host_links_win.h"
#include "launcher/proc_address_win.h"
#include "launcher/state_win.h"
#include "menus/menus_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "windows/window_chrome.h"
#include "windows/window_ops_win.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"

namespace mirelo {
namespace {

constexpr DWORD kDwmCornerPreference = 33;  // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD kDwmBackdropType = 38;      // DWMWA_SYSTEMBACKDROP_TYPE
constexpr DWORD kCornerDefault = 0;         // DWMWCP_DEFAULT
constexpr DWORD kCornerSquare = 1;          // DWMWCP_DONOTROUND

// UI thread only.
bool g_drag_in_progress = false;

// Looked up at run time: dwmapi's newer attributes and even the library may be
// missing, and the results are not examined anyway.
void set_dwm_attribute(HWND window, DWORD attribute, DWORD value) {
  using SetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const auto set_attribute = proc_address<SetAttributeFn>(
      LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "DwmSetWindowAttribute");
  if (set_attribute != nullptr) set_attribute(window, attribute, &value, sizeof value);
}

WindowEntry* entry_of_window(HWND window) {
  for (auto& [id, entry] : window_registry())
    if (entry.window == window) return &entry;
  return nullptr;
}

void apply_frame(HWND window, bool is_main, const std::string& frame) {
  const bool off = frame == "0";
  // The frameless flag decides the non-client area (WM_NCCALCSIZE): it must
  // change before the style does, or a caption given back would not show.
  if (is_main) {
    main_window_links().frameless = off;
  } else if (WindowEntry* entry = entry_of_window(window)) {
    entry->frameless = off;
  }
  set_style_bits(window, WS_CAPTION, !off);
}

void apply_menu(HWND window, bool is_main, const std::string& menu) {
  const bool show = menu == "1";
  if (!is_main)
    if (WindowEntry* entry = entry_of_window(window)) entry->show_menu_bar = show;
  set_window_shows_menu_bar(window, show);
}

void apply_controls(HWND window, const std::string& text) {
  const WindowControls controls = window_controls(text);
  set_style_bits(window, WS_SYSMENU, controls.system_menu);
  set_style_bits(window, WS_MINIMIZEBOX, controls.minimize);
  set_style_bits(window, WS_MAXIMIZEBOX, controls.maximize);
}

void apply_corners(HWND window, bool is_main, const std::string& corners) {
  const bool square = corners == "1";
  if (is_main) {
    main_window_links().square_corners = square;
    if (square) main_window_links().frameless = true;
  }
  if (square) set_style_bits(window, WS_CAPTION, false);
  set_dwm_attribute(window, kDwmCornerPreference, square ? kCornerSquare : kCornerDefault);
}

void apply_transparency(const std::string& id, bool is_main, const std::string& field) {
  const bool transparent = field == "1";
  ICoreWebView2Controller* controller = nullptr;
  if (is_main) {
    state().transparent = transparent;
    controller = state().controller;
  } else if (WindowEntry* entry = lookup_window(id)) {
    entry->transparent = transparent;
    controller = entry->controller;
  }
  HRESULT result = E_FAIL;
  ICoreWebView2Controller2* controller2 = nullptr;
  if (controller != nullptr &&
      SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(&controller2))) &&
      controller2 != nullptr) {
    // Opaque means white, not the web view's own default.
    const BYTE v = transparent ? 0 : 255;
    result = controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{v, v, v, v});
    controller2->Release();
  }
  drag_trace("%s", chrome_transparency_trace(id, field, controller != nullptr, static_cast<int32_t>(result)).c_str());
}

}  // namespace

bool main_square_corners() { return main_window_links().square_corners; }

// Fields: 0 frame, 1 window controls, 2 transparent, 3 vibrancy, 4 square
// corners, 5 unused here, 6 menu. They are applied in the order below, which
// is not the field order: the menu bar is rebuilt last, once the caption and
// the transparency it depends on are settled.
void run_command(Engine*, ChromeRecord& rec) {
  HWND window = window_for_id(rec.window);
  if (window == nullptr) return;
  const bool is_main = window == state().main_window;
  const auto& f = rec.fields;
  bool reattach = false;
  if (!f[0].empty()) {
    apply_frame(window, is_main, f[0]);
    reattach = true;
  }
  if (!f[6].empty()) {
    apply_menu(window, is_main, f[6]);
    reattach = true;
  }
  if (!f[1].empty()) apply_controls(window, f[1]);
  if (!f[4].empty()) {
    apply_corners(window, is_main, f[4]);
    reattach = true;
  }
  if (!f[2].empty()) {
    apply_transparency(rec.window, is_main, f[2]);
    reattach = true;
  }
  if (!f[3].empty()) set_dwm_attribute(window, kDwmBackdropType, static_cast<DWORD>(backdrop_for_vibrancy(f[3])));
  // The bar shows only with a caption, a wish for it and an opaque page.
  if (reattach) attach_menu_bar(window);
}

void run_command(Engine*, DragRequest& rec) {
  HWND window = window_for_id(rec.window);
  const bool pressed = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
  // A request that arrives while the loop runs is dispatched by that loop: it
  // is dropped rather than nesting a second loop.
  if (window == nullptr || !pressed || g_drag_in_progress) return;
  if (rec.hit_test != HTCAPTION && (GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME) == 0) return;
  POINT point{};
  GetCursorPos(&point);
  POINT under{};
  GetCursorPos(&under);
  // The press went to the window under the cursor (the browser's own, on
  // another thread with the real runtime): its capture must go, or the
  // system's loop would not get the mouse.
  HWND pointed = WindowFromPoint(under);
  const DWORD ui_thread = GetCurrentThreadId();
  const DWORD other = pointed ? GetWindowThreadProcessId(pointed, nullptr) : 0;
  if (other != 0 && other != ui_thread) {
    AttachThreadInput(ui_thread, other, TRUE);
    ReleaseCapture();
    AttachThreadInput(ui_thread, other, FALSE);
  } else {
    ReleaseCapture();
  }
  g_drag_in_progress = true;
  // Returns when the button is released, after the system's loop has run.
  SendMessageW(window, WM_NCLBUTTONDOWN, static_cast<WPARAM>(rec.hit_test),
               static_cast<LPARAM>(pack_screen_point(point.x, point.y)));
  g_drag_in_progress = false;
}

}  // namespace mirelo
