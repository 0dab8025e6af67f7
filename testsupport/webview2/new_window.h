#pragma once
// The stand-in's new-window requests: the event arguments with the page's
// window features, their deferral and the web view the host hands back
// (put_NewWindow). One control line raises one request:
//   new-window uri= [width= height=] [left= top=] [features=fail] [user=0]
// Sizes and positions are unsigned 32-bit values as the runtime gives them
// (4294967295 reads as -1 to a host that takes them signed); size and
// position are each present when either of their fields is. With
// features=fail get_WindowFeatures fails. When the request ends (after the
// handlers without a deferral, at Complete with one) the stand-in reports
//   new-window-done view uri handled (0/1) deferred (0/1) new_view (0: none)
// and the new view, when one was given, loads the address.
#include <functional>
#include <vector>

#include "testsupport/webview2/standin_lines.h"
#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo::standin {

// Opens the request's address in the web view the host gave and returns that
// view's number (0 when it is not one of the stand-in's).
using OpenInNewView = std::function<int(ICoreWebView2* new_view, const std::wstring& uri)>;

void raise_new_window(ICoreWebView2* sender, int view,
                      const std::vector<ICoreWebView2NewWindowRequestedEventHandler*>& handlers, const Line& line,
                      OpenInNewView open);

}  // namespace mirelo::standin
