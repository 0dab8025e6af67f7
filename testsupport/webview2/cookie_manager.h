#pragma once
// The stand-in's cookie manager: one cookie jar per process, kept in memory.
// Every change is reported (cookie-added, cookie-deleted); the lists complete
// later from the message loop, as the runtime's do.
#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo::standin {

// A new manager holding one reference (the caller's).
ICoreWebView2CookieManager* make_cookie_manager();

}  // namespace mirelo::standin
