#pragma once
// The window registry: one WindowEntry per secondary or popup window, keyed by
// window id in byte order. "main" and the empty id are the main window and
// never keys. Call only from the UI thread: the registry has no lock.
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
  std::string url;
  // Scripts that arrived before the web view existed; run in order once it does.
  std::vector<std::string> pending_scripts;
};

using WindowRegistry = std::map<std::string, WindowEntry>;

WindowRegistry& window_registry();
// The entry for a window id, or null (also for "main" and the empty id).
WindowEntry* lookup_window(const std::string& id);

}  // namespace mirelo
