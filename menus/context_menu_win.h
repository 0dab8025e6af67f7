#pragma once
// The backend's context menu (CTXBEGIN ... CTXEND, CTXCLEAR), the switch that
// turns the web views' own right-click menu off (CTXSUPPRESS), and the
// context-menu handler every web view with ICoreWebView2_11 gets. One menu
// serves every window. Call only from the UI thread: the menu has no lock.
#include <string>

struct ICoreWebView2;

namespace mirelo {

// Attaches the context-menu handler for the window id ("main" for the main
// web view); false when the web view lacks ICoreWebView2_11 or refused it.
[[nodiscard]] bool install_context_menu_handler(ICoreWebView2* webview, const std::string& window_id);

}  // namespace mirelo
