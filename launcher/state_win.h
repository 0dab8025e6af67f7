#pragma once
// Process-wide state set during start-up. Fields are written on the UI thread
// before the reader thread starts and are read-only afterwards, except where a
// field says otherwise.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

struct ICoreWebView2Controller;
struct ICoreWebView2;
namespace webview::detail {
class engine_base;
}

namespace mirelo {

struct LauncherState {
  std::string page, title = "mirelo", version = "0.0.0";
  HANDLE pipe = INVALID_HANDLE_VALUE;
  webview::detail::engine_base* engine = nullptr;
  HWND main_window = nullptr;
  HWND host_window = nullptr;
  WNDPROC previous_window_procedure = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* core_webview = nullptr;
  HICON app_icon = nullptr;
  bool debug = false;
  bool open_devtools = false;
  bool browser_accelerators = false;
  bool transparent = false;  // UI thread: CHROME changes it after start-up
  bool no_main_window = false;
  bool accessory = false;
  bool deferred_show_pending = false;  // UI thread; cleared by the host window and WINOP show
  bool context_menu_handler_installed = false;
  std::string downloads_policy, popups_policy;

  // post_to_ui queues only while shutting_down is clear; shutdown sets it under
  // dispatch_lock. The UI-side runner reads it without the lock.
  std::mutex dispatch_lock;
  std::atomic<bool> shutting_down{false};
  // Held for the whole write of one wire line.
  std::mutex write_lock;

  // Written by the reader thread, read on the UI thread.
  std::atomic<bool> quit_hook{false};
  std::atomic<bool> context_menu_suppressed{false};
};

LauncherState& state();

}  // namespace mirelo
