#pragma once
// The stand-in's right-click in a page: ContextMenuRequested with the click's
// location in page coordinates, raised by the control line
//   context-menu [view=1] x= y=
// or, with a page in the browser, by the page's own contextmenu event, and
// reported after the handlers returned as
//   context-menu view, x, y, handled (0/1: the host took the click, so the
//   web view shows no menu of its own)
// A host that opens a menu of its own from the handler keeps the event
// inside its menu loop until the menu closes, as with the runtime.
#include <vector>

#include "testsupport/webview2/standin_lines.h"
#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo::standin {

// The click of a control line "context-menu" (its x and y).
POINT context_menu_location(const Line& line);
// Raises the event on each handler (which the caller passes with a reference
// each; they are released here) and reports it.
void raise_context_menu(int view, ICoreWebView2* sender, POINT location,
                        const std::vector<ICoreWebView2ContextMenuRequestedEventHandler*>& handlers);

}  // namespace mirelo::standin
