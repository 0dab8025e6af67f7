#pragma once
// The navigation handlers of every web view: questions about http and https
// navigations and external schemes (NAVQ / NAVR, 400 ms answer window), the
// approvals that re-issue allowed navigations, and the NAV reports.
// Call only from the UI thread: the tables have no lock.
#include <string>

struct ICoreWebView2;

namespace mirelo {

// The web view of a window id: "main" and the empty id are the main web
// view, others are looked up in the window registry; null when none.
ICoreWebView2* webview_for_window_id(const std::string& window_id);

// Puts the navigation registrations into the per-web-view event hooks, so
// that register_webview_events gives every web view (main and secondary) its
// handlers. Call once at start-up, before the first web view registers.
void install_navigation_hooks();

// A secondary window is gone: drop its deferred approval, last asked
// navigation, navigation counter and approval watches (with their timers).
void forget_window_navigation(const std::string& window_id);

}  // namespace mirelo
