#pragma once
// The stand-in's COM objects: environment, controller, web view, settings and
// event arguments. They speak WebView2 to the host and hand page matters to a
// PageModel (page_model.h).
#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo::standin {

// Starts an environment creation as one of the exported entries does: reports
// it, applies the environment failure plan and completes through handler on
// the UI thread. entry is "loader" or "internal"; runtime_kind is -1 for the
// loader entry.
// Routes the test's control lines to failure plans and web views; called on
// every entry, so lines sent before any environment exists are not lost.
void route_control_lines();

HRESULT start_environment(const char* entry, int runtime_kind, PCWSTR browser_folder, PCWSTR user_data_folder,
                          ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace mirelo::standin
