#pragma once
// The C-level entries the rest of the launcher calls. Each one checks that an
// engine was given (bad_argument "Cannot cast null pointer to webview
// instance" otherwise) and turns every error into a code; none of them throws.
// UI thread only, except webview_dispatch.
#include <functional>
#include <string>

#include "webview/detail/engine_base.hh"
#include "webview/errors.hh"

namespace webview {

using engine = detail::engine_base;

// Builds the engine: its windows (its own top-level window when `parent_window`
// is null), the WebView2 environment and controller, and the bridge scripts.
// debug allows the developer tools. On failure *out is null.
error_code create_engine(bool debug, void* parent_window, engine** out);
void destroy_engine(engine* w);

enum native_handle_kind : int {
  native_handle_ui_window = 0,        // the top-level window (HWND)
  native_handle_ui_widget = 1,        // the child window that hosts the controller (HWND)
  native_handle_browser_controller = 2,  // ICoreWebView2Controller*
};
error_code native_handle(engine* w, int kind, void** out);

// Runs function(w, argument) later on the UI thread, in posting order; any
// thread. A closure posted once the engine's message window is gone never runs.
error_code webview_dispatch(engine* w, void (*function)(engine* w, void* argument), void* argument);
// The same for a closure (what post_to_ui hands over).
error_code webview_dispatch(engine* w, std::function<void()> closure);

// Exposes `name` to pages; function(id, request, argument) gets NUL-terminated
// UTF-8 copies, always from the dispatch queue. already_bound when taken.
error_code webview_bind(engine* w, const char* name,
                        void (*function)(const char* id, const char* request, void* argument), void* argument);

// Errors of these are swallowed.
void set_title(engine* w, const std::string& title);
void navigate(engine* w, const std::string& url);
void add_init_script(engine* w, const std::string& js);
void eval(engine* w, const std::string& js);

error_code set_size(engine* w, int width, int height, int hint);
error_code run(engine* w);
// Ends the message loop; without an engine it posts WM_QUIT itself.
void terminate(engine* w);

}  // namespace webview
