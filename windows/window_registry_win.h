#pragma once
// The window registry: one WindowEntry per secondary or popup window, keyed by
// window id in byte order. "main" and the empty id are the main window and
// never keys. Call only from the UI thread: the registry has no lock.
//
// Stable interface for the features built on secondary windows (popups,
// navigation, menus, queries):
// - lookup_window(id): the entry, or null (never for "main" or "").
// - window_for_id(id): the main window for "" and "main" (null without one),
//   else the entry's window, or null.
// - window_id_of(handle): "main", the first key whose entry has that window,
//   or "".
// - window_registry(): iteration in key order.
// An entry lives exactly as long as its window: it is created by WINOPEN (or a
// popup) with its window and removed when the window is destroyed.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct ICoreWebView2Controller;
struct ICoreWebView2;

namespace mirelo {

struct WindowEntry {
  HWND window = nullptr;
  ICoreWebView2Controller* controller = nullptr;  // one reference, null until created
  ICoreWebView2* webview = nullptr;               // one reference, null until created
  bool transparent = false;
  bool frameless = false;
  int min_width = 0, min_height = 0;  // logical units; 0 = none
  bool show_menu_bar = true;          // WINOPEN field 12 is not "0"
  std::string url;
  // Scripts that arrived before the page they are meant for: the web view did
  // not exist yet, or its first navigation had not committed (a script run
  // then would land in the about:blank document that the navigation
  // replaces). Run in order once the first navigation completes.
  std::vector<std::string> pending_scripts;
  bool page_ready = false;  // the first navigation has completed
};

using WindowRegistry = std::map<std::string, WindowEntry>;

WindowRegistry& window_registry();
// The entry for a window id, or null (also for "main" and the empty id).
WindowEntry* lookup_window(const std::string& id);
// The window a command names: the main window for "" and "main" (null in the
// no-main-window mode), else the registry entry's window, or null.
HWND window_for_id(const std::string& id);
// The id of a window handle: "main", a registry key, or empty.
std::string window_id_of(HWND window);

}  // namespace mirelo
