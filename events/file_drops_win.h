#pragma once
// Files dropped from the desktop become DROP lines. Inside a web view the
// drop script posts the dropped File objects and the drop-message handler
// reads their paths; on the main window's own area an OLE drop target takes
// CF_HDROP data. UI thread only.
#include <windows.h>

#include <string>
#include <string_view>

#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo {

// The drop script's text, to run at every document creation.
std::string_view drop_script();

// Adds the drop-message handler to the web view (made for window_id).
void add_drop_message_handler(ICoreWebView2* webview, const std::string& window_id);

// A secondary web view: the drop script as a start-up script, then the handler.
void attach_file_drops(ICoreWebView2* webview, const std::string& window_id);

// The main window's OLE drop target; the revoke goes before the window does.
void register_main_drop_target(HWND window);
void revoke_main_drop_target(HWND window);

}  // namespace mirelo
