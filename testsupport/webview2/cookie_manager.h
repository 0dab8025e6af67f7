#pragma once
// The stand-in's cookie manager over a cookie jar: by default one jar per
// process kept in memory; a page model may bring its own (the browser's).
// Every change is reported (cookie-added, cookie-deleted); lists complete
// later from the message loop, as the runtime's do.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/webview2/standin_lines.h"
#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo::standin {

struct CookieData {
  std::wstring name, value, domain, path;
  double expires = -1;  // seconds since 1970; -1 for a session cookie
  BOOL http_only = FALSE, secure = FALSE;
  COREWEBVIEW2_COOKIE_SAME_SITE_KIND same_site = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX;
};

// UI thread only.
class CookieJar {
 public:
  using Listed = std::function<void(HRESULT, std::vector<CookieData>)>;
  // The cookies for uri (every cookie for an empty one); done runs once,
  // on the UI thread, possibly before list returns.
  virtual void list(const std::wstring& uri, Listed done) = 0;
  virtual void add(const CookieData& cookie) = 0;
  // Removes the cookie with the same name, domain and path.
  virtual void remove(const CookieData& cookie) = 0;

 protected:
  ~CookieJar() = default;
};

CookieJar& memory_cookie_jar();
// The report line of a cookie ("cookie-added", "cookie-deleted").
Line cookie_line(const char* keyword, const CookieData& cookie);

// A new manager over jar, holding one reference (the caller's).
ICoreWebView2CookieManager* make_cookie_manager(CookieJar& jar);

}  // namespace mirelo::standin
