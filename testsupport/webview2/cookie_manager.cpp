/*
 * Serves the WebView2 cookie interfaces on top of a CookieJar, which deals in plain CookieData.
 * The manager turns host calls into jar operations, while cookie and list objects hold copies of
 * the data. Editing a cookie object therefore changes nothing in the jar until AddOrUpdateCookie
 * passes it back. Listings travel the other way: the jar calls back with its matches, which are
 * wrapped in a list and posted to the UI thread. The in-memory jar is one object shared by every
 * manager built on it.
 */
#include "testsupport/webview2/cookie_manager.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/webview2/com_object.h"

namespace mirelo::standin {
namespace {

std::string expires_text(double seconds) {
  char text[64];
  // 17 significant digits let a double be read back exactly, while whole numbers stay short: -1
  // prints as "-1". The longest result is about 24 characters, well within the buffer.
  std::snprintf(text, sizeof(text), "%.17g", seconds);
  return text;
}

class Cookie final : public ComObject<ICoreWebView2Cookie> {
 public:
  explicit Cookie(CookieData data) : ComObject("cookie"), data_(std::move(data)) {}
  const CookieData& data() const { return data_; }

  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return text(out, data_.name); }
  HRESULT STDMETHODCALLTYPE get_Value(LPWSTR* out) override { return text(out, data_.value); }
  HRESULT STDMETHODCALLTYPE put_Value(LPCWSTR value) override {
    STANDIN_OWNER_THREAD_ONLY();
    data_.value = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Domain(LPWSTR* out) override { return text(out, data_.domain); }
  HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* out) override { return text(out, data_.path); }
  HRESULT STDMETHODCALLTYPE get_Expires(double* out) override { return value(out, data_.expires); }
  HRESULT STDMETHODCALLTYPE put_Expires(double expires) override { return assign(data_.expires, expires); }
  HRESULT STDMETHODCALLTYPE get_IsHttpOnly(BOOL* out) override { return value(out, data_.http_only); }
  HRESULT STDMETHODCALLTYPE put_IsHttpOnly(BOOL on) override { return assign(data_.http_only, on); }
  HRESULT STDMETHODCALLTYPE get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* out) override {
    return value(out, data_.same_site);
  }
  HRESULT STDMETHODCALLTYPE put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND kind) override {
    return assign(data_.same_site, kind);
  }
  HRESULT STDMETHODCALLTYPE get_IsSecure(BOOL* out) override { return value(out, data_.secure); }
  HRESULT STDMETHODCALLTYPE put_IsSecure(BOOL on) override { return assign(data_.secure, on); }
  HRESULT STDMETHODCALLTYPE get_IsSession(BOOL* out) override {
    // Session state is derived from the expiry: -1 gives TRUE, 0 gives FALSE, and put_Expires can
    // switch it. The BOOL local is needed because value() deduces T from both arguments, and a
    // bare comparison would be a bool.
    BOOL session = data_.expires < 0;
    return value(out, session);
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2Cookie; }
  HRESULT text(LPWSTR* out, const std::wstring& field) {
    STANDIN_OWNER_THREAD_ONLY();
    if (!out) return E_POINTER;
    *out = co_copy(field);
    return S_OK;
  }
  template <class T>
  HRESULT assign(T& field, T value) {
    STANDIN_OWNER_THREAD_ONLY();
    field = value;
    return S_OK;
  }
  template <class T>
  HRESULT value(T* out, const T& field) {
    STANDIN_OWNER_THREAD_ONLY();
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
  }
  CookieData data_;
};

// A snapshot of the matches at listing time; later changes to the jar don't show up here.
class CookieList final : public ComObject<ICoreWebView2CookieList> {
 public:
  explicit CookieList(std::vector<CookieData> cookies) : ComObject("cookie-list"), cookies_(std::move(cookies)) {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT* count) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!count) return E_POINTER;
    *count = static_cast<UINT>(cookies_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT index, ICoreWebView2Cookie** cookie) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!cookie) return E_POINTER;
    *cookie = nullptr;
    // The out pointer is already null here, so an index equal to the count fails without leaving a
    // stale pointer. A valid index gets a new Cookie on each call, so edits to one stay out of the
    // list and out of cookies fetched earlier. The caller owns the reference.
    if (index >= cookies_.size()) return E_INVALIDARG;
    *cookie = new Cookie(cookies_[index]);
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2CookieList; }
  std::vector<CookieData> cookies_;
};

// The host part of an http(s) URI, for the domain match of a list.
std::wstring uri_host(const std::wstring& uri) {
  const size_t scheme = uri.find(L"://");
  // Without a scheme separator the host is empty, which MemoryJar::list takes as a request for all
  // cookies.
  if (scheme == std::wstring::npos) return L"";
  const size_t start = scheme + 3;
  // The host ends at a port, path, query or fragment, whichever comes first: shop.test:8080/a
  // after the scheme yields shop.test. With none of them, the rest of the string is the host.
  size_t end = uri.find_first_of(L":/?#", start);
  return uri.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

bool domain_matches(const std::wstring& host, std::wstring domain) {
  if (!domain.empty() && domain[0] == L'.') domain.erase(0, 1);
  if (host == domain) return true;
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == L'.';
}

class MemoryJar final : public CookieJar {
 public:
  // Filters by host alone; path, expiry and the secure flag play no part. The callback runs before
  // list returns, so callers must have their state ready beforehand.
  void list(const std::wstring& uri, Listed done) override {
    const std::wstring host = uri_host(uri);
    std::vector<CookieData> listed;
    for (const CookieData& c : cookies_)
      if (host.empty() || domain_matches(host, c.domain)) listed.push_back(c);
    done(S_OK, std::move(listed));
  }
  void add(const CookieData& c) override {
    // Erasing first keeps at most one cookie per name, domain and path. An updated cookie moves to
    // the end of the listing order.
    std::erase_if(cookies_, [&](const CookieData& old) { return same(old, c); });
    cookies_.push_back(c);
    report(cookie_line("cookie-added", c));
  }
  void remove(const CookieData& c) override {
    // Reports only when something was erased. The line carries the values of the cookie passed in,
    // which may differ from the stored ones outside name, domain and path.
    if (std::erase_if(cookies_, [&](const CookieData& old) { return same(old, c); }))
      report(cookie_line("cookie-deleted", c));
  }

 private:
  // Domains are compared literally, so .shop.test and shop.test are two cookies here although
  // domain_matches treats them alike.
  static bool same(const CookieData& a, const CookieData& b) {
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
  }
  std::vector<CookieData> cookies_;
};

// Keeps a reference to the jar, not a copy, so the jar must outlive the manager.
class CookieManager final : public ComObject<ICoreWebView2CookieManager> {
 public:
  explicit CookieManager(CookieJar& jar) : ComObject("cookie-manager"), jar_(jar) {}

  HRESULT STDMETHODCALLTYPE CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain, LPCWSTR path,
                                         ICoreWebView2Cookie** cookie) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!cookie) return E_POINTER;
    *cookie = nullptr;
    // As the runtime: a cookie needs a name and a domain.
    if (!name || !*name || !domain || !*domain) return E_INVALIDARG;
    // Only builds the object; the jar learns of it through AddOrUpdateCookie. A null value becomes
    // empty, and a null or empty path becomes "/".
    CookieData data;
    data.name = name;
    data.value = value ? value : L"";
    data.domain = domain;
    data.path = path && *path ? path : L"/";
    *cookie = new Cookie(std::move(data));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyCookie(ICoreWebView2Cookie*, ICoreWebView2Cookie**) override
      STANDIN_UNSUPPORTED(CopyCookie) HRESULT STDMETHODCALLTYPE
      GetCookies(LPCWSTR uri, ICoreWebView2GetCookiesCompletedHandler* handler) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!handler) return E_POINTER;
    const std::string asked = to_utf8(uri ? uri : L"");
    // Keeps the handler alive until the answer is delivered, which may be after this call returns.
    // The URI is copied into a string for the same reason. The jar must call back exactly once, as
    // each callback gives up this one reference.
    handler->AddRef();
    jar_.list(uri ? uri : L"", [handler, asked](HRESULT hr, std::vector<CookieData> listed) {
      report(Line{"get-cookies", {}}.add("uri", asked).add("count", std::to_string(listed.size())));
      auto* list = new CookieList(std::move(listed));
      // The hold for the queued task is taken before the creation reference is dropped; the other
      // order could destroy the list before it is delivered.
      list->hold_for_queued_work();
      list->Release();
      // Posting means the handler isn't invoked from inside GetCookies, even when the jar answers
      // at once as MemoryJar does. A failed listing passes the handler a null list.
      if (!post_to_ui([handler, hr, list] {
            handler->Invoke(hr, SUCCEEDED(hr) ? list : nullptr);
            handler->Release();
            list->release_from_queued_work();
          })) {
        // If posting fails the task never runs and the handler is never invoked, so both
        // references are given up here instead.
        handler->Release();
        list->release_from_queued_work();
      }
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddOrUpdateCookie(ICoreWebView2Cookie* cookie) override {
    STANDIN_OWNER_THREAD_ONLY();
    Cookie* ours = own(cookie);
    if (!ours) return E_INVALIDARG;
    jar_.add(ours->data());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteCookie(ICoreWebView2Cookie* cookie) override {
    STANDIN_OWNER_THREAD_ONLY();
    Cookie* ours = own(cookie);
    if (!ours) return E_INVALIDARG;
    jar_.remove(ours->data());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteCookies(LPCWSTR, LPCWSTR) override
      STANDIN_UNSUPPORTED(DeleteCookies) HRESULT STDMETHODCALLTYPE
      DeleteCookiesWithDomainAndPath(LPCWSTR, LPCWSTR, LPCWSTR) override
      STANDIN_UNSUPPORTED(DeleteCookiesWithDomainAndPath) HRESULT STDMETHODCALLTYPE DeleteAllCookies() override
      STANDIN_UNSUPPORTED(DeleteAllCookies)

          private : bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2CookieManager;
  }
  // Only cookies this stand-in made can be stored, as only the runtime's can.
  static Cookie* own(ICoreWebView2Cookie* cookie) {
    ICoreWebView2Cookie* probe = nullptr;
    if (!cookie || FAILED(cookie->QueryInterface(IID_ICoreWebView2Cookie, reinterpret_cast<void**>(&probe))))
      return nullptr;
    probe->Release();
    return static_cast<Cookie*>(cookie);
  }
  CookieJar& jar_;
};

}  // namespace

CookieJar& memory_cookie_jar() {
  // Created on first use and kept until the process exits, which meets the manager's need for a
  // jar that outlives it. Cookies therefore carry over from one manager to the next.
  static MemoryJar jar;
  return jar;
}

Line cookie_line(const char* keyword, const CookieData& c) {
  return Line{keyword, {}}
      .add("name", to_utf8(c.name))
      .add("value", to_utf8(c.value))
      .add("domain", to_utf8(c.domain))
      .add("path", to_utf8(c.path))
      .add("expires", expires_text(c.expires))
      .add("secure", c.secure ? "1" : "0")
      .add("http_only", c.http_only ? "1" : "0")
      .add("same_site", std::to_string(static_cast<int>(c.same_site)));
}

// The caller owns the returned reference. Managers made for the same jar see each other's cookies.
ICoreWebView2CookieManager* make_cookie_manager(CookieJar& jar) { return new CookieManager(jar); }

}  // namespace mirelo::standin
