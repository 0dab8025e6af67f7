// COOKIES: the main web view's cookie manager. Lists and deletions finish in
// completion handlers on the UI thread, which send the answer themselves.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/state_win.h"
#include "services/com_callback_win.h"
#include "services/cookie_fields.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "wire/command_handlers_win.h"
#include "wire/fields.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

constexpr char kGetCookiesFailed[] = R"({"ok":false,"error":"GetCookies failed"})";
constexpr char kInvalidCookie[] = R"({"ok":false,"error":"invalid cookie"})";

// The getter allocates the text and the caller must free it with CoTaskMemFree. A failed getter or
// a null text gives an empty string, so a missing field can't be told from an empty one.
std::string take_text(HRESULT (STDMETHODCALLTYPE ICoreWebView2Cookie::*getter)(LPWSTR*), ICoreWebView2Cookie* cookie) {
  LPWSTR text = nullptr;
  std::string out;
  if (SUCCEEDED((cookie->*getter)(&text)) && text) out = narrow(text);
  if (text) CoTaskMemFree(text);
  return out;
}

CookieFields read_cookie(ICoreWebView2Cookie* cookie) {
  CookieFields c;
  BOOL session = TRUE, secure = FALSE, http_only = FALSE;
  double expires = -1;
  COREWEBVIEW2_COOKIE_SAME_SITE_KIND same_site = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE;
  // Each default is set again after a failure, so that a value left behind by a failing getter
  // isn't used. An unreadable expiry or session flag thus makes the cookie a session cookie.
  if (FAILED(cookie->get_IsSession(&session))) session = TRUE;
  if (FAILED(cookie->get_Expires(&expires))) expires = -1;
  if (FAILED(cookie->get_IsSecure(&secure))) secure = FALSE;
  if (FAILED(cookie->get_IsHttpOnly(&http_only))) http_only = FALSE;
  if (FAILED(cookie->get_SameSite(&same_site))) same_site = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE;
  c.name = take_text(&ICoreWebView2Cookie::get_Name, cookie);
  c.value = take_text(&ICoreWebView2Cookie::get_Value, cookie);
  c.domain = take_text(&ICoreWebView2Cookie::get_Domain, cookie);
  c.path = take_text(&ICoreWebView2Cookie::get_Path, cookie);
  c.is_session = session != FALSE;
  c.expires = expires;
  c.secure = secure != FALSE;
  c.http_only = http_only != FALSE;
  c.same_site = static_cast<int>(same_site);
  return c;
}

// Calls visit(cookie, fields) for each cookie of a completed list; false when
// the list cannot be read at all.
template <class Visit>
bool for_each_cookie(HRESULT result, ICoreWebView2CookieList* list, Visit visit) {
  UINT count = 0;
  if (FAILED(result) || !list || FAILED(list->get_Count(&count))) return false;
  for (UINT i = 0; i < count; ++i) {
    ComRef<ICoreWebView2Cookie> cookie;
    // One unreadable entry is skipped and the rest of the list still counts as read; only a
    // failure of the whole list gives false.
    if (FAILED(list->GetValueAtIndex(i, cookie.put())) || !cookie) continue;
    visit(cookie.get(), read_cookie(cookie.get()));
  }
  return true;
}

ICoreWebView2CookieManager* main_cookie_manager() {
  ICoreWebView2* webview = state().core_webview;
  if (!webview) return nullptr;
  ComRef<ICoreWebView2_2> webview2;
  // get_CookieManager belongs to ICoreWebView2_2. A runtime without that interface gives null
  // here, which run_command reports just like a missing web view.
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_2, reinterpret_cast<void**>(webview2.put()))) || !webview2)
    return nullptr;
  ICoreWebView2CookieManager* manager = nullptr;
  if (FAILED(webview2->get_CookieManager(&manager))) return nullptr;
  // The pointer carries the reference that get_CookieManager added, so the caller has to release
  // it.
  return manager;
}

// Answers through the handler once the list is there, or directly when the request can't be
// started. The handler holds its own copy of id, because this function has returned by the time it
// runs.
void cookies_get(ICoreWebView2CookieManager* manager, const std::string& id, const std::string& uri) {
  auto* handler = make_completion<ICoreWebView2GetCookiesCompletedHandler, HRESULT, ICoreWebView2CookieList*>(
      [id](HRESULT result, ICoreWebView2CookieList* list) {
        std::string records;
        const bool read = for_each_cookie(result, list, [&](ICoreWebView2Cookie*, const CookieFields& c) {
          if (!records.empty()) records += ',';
          records += cookie_record_json(c);
        });
        // An empty but readable list is a success with "cookies":[]; only an unreadable one gives
        // the error.
        send_reply(id, read ? "{\"ok\":true,\"cookies\":[" + records + "]}" : std::string(kGetCookiesFailed));
      });
  if (!handler) {
    send_reply(id, kGetCookiesFailed);
    return;
  }
  if (FAILED(manager->GetCookies(widen(uri).c_str(), handler))) send_reply(id, kGetCookiesFailed);
  // Drops this function's own reference. While a request is pending the runtime holds one of its
  // own, by the usual COM rule.
  handler->Release();
}

// The arguments are name, value, domain, path, expiry in milliseconds, secure, httpOnly and
// sameSite, in that order. Missing trailing ones read as empty. The answer is returned rather than
// sent, since nothing here waits for a completion.
std::string cookies_set(ICoreWebView2CookieManager* manager, const std::vector<std::string>& args) {
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
  ComRef<ICoreWebView2Cookie> cookie;
  if (FAILED(manager->CreateCookie(widen(arg(0)).c_str(), widen(arg(1)).c_str(), widen(arg(2)).c_str(),
                                   widen(arg(3)).c_str(), cookie.put())) ||
      !cookie)
    return kInvalidCookie;
  // No expiry text leaves the cookie's expiry as CreateCookie set it. A text of "1500" would
  // become 1.5 seconds.
  if (!arg(4).empty()) cookie->put_Expires(cookie_expires_seconds(arg(4)));
  // Only the exact text "1" sets a flag; "true" or a missing argument clears it.
  cookie->put_IsSecure(arg(5) == "1");
  cookie->put_IsHttpOnly(arg(6) == "1");
  if (auto kind = same_site_kind(arg(7))) cookie->put_SameSite(static_cast<COREWEBVIEW2_COOKIE_SAME_SITE_KIND>(*kind));
  if (FAILED(manager->AddOrUpdateCookie(cookie.get()))) return kInvalidCookie;
  return R"({"ok":true})";
}

// Deletion takes two steps: ask for the list, then delete the matching cookies in the completion
// handler, which also sends the answer.
void cookies_delete(ICoreWebView2CookieManager* manager, const std::string& id, const std::vector<std::string>& args) {
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
  manager->AddRef();  // held by the handler until the runtime lets it go
  struct Held {
    ICoreWebView2CookieManager* manager;
    Held(const Held&) = delete;
    explicit Held(ICoreWebView2CookieManager* m) : manager(m) {}
    ~Held() { manager->Release(); }
  };
  // Held can't be copied, so the lambda carries it through a shared_ptr. However often the lambda
  // itself is copied, the reference added above is released once, with the last copy.
  auto held = std::make_shared<Held>(manager);
  auto* handler = make_completion<ICoreWebView2GetCookiesCompletedHandler, HRESULT, ICoreWebView2CookieList*>(
      [id, held, name = arg(0), domain = arg(1), path = arg(2)](HRESULT result, ICoreWebView2CookieList* list) {
        int removed = 0;
        const bool read = for_each_cookie(result, list, [&](ICoreWebView2Cookie* cookie, const CookieFields& c) {
          // A matching cookie counts as removed only if DeleteCookie accepted it. No match at all
          // is still a success, with "removed":0.
          if (cookie_matches(c, name, domain, path) && SUCCEEDED(held->manager->DeleteCookie(cookie))) ++removed;
        });
        send_reply(id,
                   read ? "{\"ok\":true,\"removed\":" + std::to_string(removed) + "}" : std::string(kGetCookiesFailed));
      });
  if (!handler) {
    send_reply(id, kGetCookiesFailed);
    return;
  }
  if (FAILED(manager->GetCookies(L"", handler))) send_reply(id, kGetCookiesFailed);
  handler->Release();
}

}  // namespace

void run_command(Engine*, CookiesRecord& rec) {
  std::vector<std::string> fields = split_fields(rec.rest);
  const std::string op = fields[0];
  std::vector<std::string> args;
  // Unescaping comes after the split, so a separator that it brings back into a value can't cut
  // that value in two.
  for (size_t i = 1; i < fields.size(); ++i) args.push_back(unescape_field(fields[i]));
  // Without a web view every op, a bad one too, is told so first.
  ComRef<ICoreWebView2CookieManager> manager(main_cookie_manager());
  if (!manager) {
    send_reply(rec.id, R"({"ok":false,"error":"no webview"})");
    return;
  }
  if (op != "get" && op != "set" && op != "delete") {
    send_reply(rec.id, R"({"ok":false,"error":"bad cookies op"})");
    return;
  }
  if (op == "get") {
    cookies_get(manager.get(), rec.id, args.empty() ? std::string() : args[0]);
  } else if (op == "set") {
    // Only "set" is answered from here; the other two ops send their own answers, so a reply added
    // after this chain would answer them twice.
    send_reply(rec.id, cookies_set(manager.get(), args));
  } else {
    cookies_delete(manager.get(), rec.id, args);
  }
}

}  // namespace mirelo
