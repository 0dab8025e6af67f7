#pragma once
// Everything around a WebView2 environment that is not runtime discovery: the
// options object, the user-data folder, the shared environment that secondary
// and popup windows use, and the set-up applied to every web view.
#include <windows.h>

#include <string>

#include "webview/detail/backends/webview2_api_win.h"

namespace webview::detail {

// The process's single options object, carrying WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS.
// Null when that variable is unset, empty or 2048 characters or longer: the
// environment is then created without options.
ICoreWebView2EnvironmentOptions* environment_options();

// The main engine's user-data folder: MIRELO_WEBVIEW2_DATA when it holds 1 to
// 259 characters (created if missing), else the roaming application-data
// folder joined with the program's file name. False when the application-data
// folder cannot be found (even with MIRELO_WEBVIEW2_DATA set).
[[nodiscard]] bool engine_user_data_folder(std::wstring* folder);

// The same rule for the shared environment; empty when the application-data
// folder cannot be found (the runtime then picks its default).
std::wstring user_data_folder();

// Asks for a controller in `window` from the shared environment. Without one:
// takes the main web view's environment, or, in the no-main-window mode,
// queues the request and starts creating the environment (200 ms timer-driven
// retries, 60 attempts). False when no controller can be asked for.
// UI thread only.
bool request_secondary_controller(HWND window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);

// Releases the shared environment at shutdown: it is kept until then, and a
// reference still held when the process ends is one the runtime never gets
// back. UI thread only.
void release_shared_environment();

// Decides whether a queued request still belongs to a live secondary window
// (the window registry sets it; by default: the window still exists).
using secondary_window_check = bool (*)(HWND window,
                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
void set_secondary_window_check(secondary_window_check check);

// MIRELO_UA as the web view's user agent, when set.
void apply_user_agent(ICoreWebView2* webview);
// User agent, DevTools (debug flag) and browser accelerator keys
// (MIRELO_BROWSERACCEL). Failures are ignored.
void apply_webview_settings(ICoreWebView2* webview);

// The browser-event registrations of one web view, filled in by the features
// that handle them. Each creates its handler for `window_id`, adds it and
// drops the token.
using webview_event_registration = void (*)(ICoreWebView2* webview, const std::string& window_id);
struct webview_event_hooks {
  webview_event_registration navigation_starting = nullptr;
  webview_event_registration launching_external_uri_scheme = nullptr;  // needs ICoreWebView2_18
  webview_event_registration content_loading = nullptr;
  webview_event_registration navigation_completed = nullptr;
  webview_event_registration process_failed = nullptr;
  webview_event_registration new_window_requested = nullptr;
  // Turning the default dialogs off goes with it, so that pages never lose
  // alert and confirm for want of a handler.
  webview_event_registration script_dialog_opening = nullptr;
  webview_event_registration download_starting = nullptr;       // needs ICoreWebView2_4
  webview_event_registration document_title_changed = nullptr;  // window ids beginning with "popup"
  // Whether the main web view's page at this address may read the clipboard
  // without a prompt; without it every page keeps the runtime's default.
  bool (*clipboard_read_allowed)(const std::wstring& page_uri) = nullptr;
};
webview_event_hooks& event_hooks();

// Registers the browser events of every feature present, in a fixed order.
void register_webview_events(ICoreWebView2* webview, const std::string& window_id);

// Dark or light title bar after the user's app theme.
void apply_title_bar_theme(HWND window);

}  // namespace webview::detail
