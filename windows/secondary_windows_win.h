#pragma once
// Secondary windows: WINOPEN and WINCLOSE, the controller of each window's web
// view, its page calls (CALL id:seq) and the window procedure of the class
// "MireloSecondary". UI thread only.
#include <windows.h>

#include <functional>
#include <string>

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2Deferral;

namespace mirelo {

// What the features built on secondary windows add to them. Each hook is
// optional; an empty one does nothing.
struct SecondaryWindowHooks {
  // After the prelude and the shim: the window's own web-view handlers
  // (context menu, local files, drops, accelerators), in that order.
  std::function<void(const std::string& id, ICoreWebView2* webview, ICoreWebView2Controller* controller)>
      attach_handlers;
  // Attaches the window's menu bar after creation.
  std::function<void(const std::string& id, HWND window)> attach_menu_bar;
  // WM_COMMAND: true when the command was a known menu item and is handled.
  std::function<bool(const std::string& id, HWND window, WPARAM wparam)> menu_command;
  // WM_DESTROY, before the entry goes: forget the window's menus and questions.
  std::function<void(const std::string& id, HWND window)> destroyed;
};
SecondaryWindowHooks& secondary_window_hooks();

// Sets the check of queued controller requests against the registry.
void install_secondary_windows();
// Closes every secondary web view at shutdown, so that no reference outlives
// the runtime.
void release_secondary_windows();

// The class "MireloSecondary" of secondary and popup windows, registered on
// first use.
const wchar_t* secondary_window_class();

// Asks for the web view of the popup window registered under id. When the
// controller arrives the web view is prepared like any secondary one and
// handed to the page's request (put_NewWindow) instead of navigating. On true
// the request and its deferral (one reference each) belong to the handler,
// which completes the request whatever happens; on false they stay the
// caller's.
bool request_popup_controller(const std::string& id, HWND window, ICoreWebView2NewWindowRequestedEventArgs* request,
                              ICoreWebView2Deferral* deferral);

LRESULT CALLBACK secondary_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace mirelo
