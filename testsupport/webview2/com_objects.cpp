/*
 * Plays the WebView2 runtime inside the host's process: it hands out environment, controller and
 * web view objects, reports what the host does with them as lines, and raises events when a test
 * or the page asks. start_environment posts an Environment to the host's handler; that makes a
 * WebView and the Controller that owns it, and a PageModel inside the view acts as the page.
 * Control lines enter at on_control_line, which finds the view by number. The lists of live
 * objects and the view counter belong to the UI thread. Lifetimes follow COM counts, so posted
 * completions hold references until they have run.
 */
#include "testsupport/webview2/com_objects.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "testsupport/webview2/com_object.h"
#include "testsupport/webview2/context_menu_args.h"
#include "testsupport/webview2/cookie_manager.h"
#include "testsupport/webview2/new_window.h"
#include "testsupport/webview2/page_events.h"
#include "testsupport/webview2/page_model.h"
#include "testsupport/webview2/request_events.h"
#include "testsupport/webview2/standin_runtime.h"
#include "testsupport/webview2/strictness.h"
#include "wire/json_quote.h"

namespace mirelo::standin {
namespace {

// A BOOL may hold other values than 0 and 1; any nonzero one is reported as "1".
std::string bool_text(BOOL value) { return value ? "1" : "0"; }

// Registered event handlers of one object, by event name. Handlers are kept
// as IUnknown: every COM interface pointer is one, and many handler
// interfaces are only forward-declared.
class HandlerTable {
 public:
  // Gives back the reference add took for each handler that the host did not remove.
  ~HandlerTable() {
    for (auto& [name, list] : handlers_)
      for (auto& [token, handler] : list) handler->Release();
  }
  // The same handler may be added twice: it gets two tokens and is raised twice. Tokens are
  // numbered across all events of the object, so none is repeated within one table.
  HRESULT add(int view, const char* event, IUnknown* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    handler->AddRef();
    token->value = ++next_token_;
    handlers_[event].emplace_back(token->value, handler);
    report(Line{"handler-added", {}}.add("view", std::to_string(view)).add("event", event));
    return S_OK;
  }
  // An unknown token, or one from another event, changes nothing and still gives S_OK, but no
  // "handler-removed" line appears.
  HRESULT remove(int view, const char* event, EventRegistrationToken token) {
    auto& list = handlers_[event];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->first != token.value) continue;
      IUnknown* handler = it->second;
      // Erased before the Release, which may run the host's destructor; if that calls back into
      // this table, the entry is already gone.
      list.erase(it);
      handler->Release();
      report(Line{"handler-removed", {}}.add("view", std::to_string(view)).add("event", event));
      return S_OK;
    }
    return S_OK;
  }
  // A snapshot with references, so a handler may remove itself while raised.
  template <typename Handler>
  std::vector<Handler*> take(const char* event) {
    // The caller owes one Release for each pointer returned. A handler that another one removes
    // during the same raise is still called. The cast is unchecked, so Handler must be the type
    // registered under this event name.
    std::vector<Handler*> out;
    for (auto& [token, handler] : handlers_[event]) {
      handler->AddRef();
      out.push_back(static_cast<Handler*>(handler));
    }
    return out;
  }

 private:
  // Each list keeps the order of registration, which is also the order in which handlers are
  // raised.
  std::map<std::string, std::vector<std::pair<int64_t, IUnknown*>>> handlers_;
  // Incremented before use, so the first token is 1 and a zeroed token matches nothing.
  int64_t next_token_ = 0;
};

// Needs members named events_ and view_ in the class that uses it. The stringised Name is the
// table key, so it must be spelled exactly like the text given to take when the event is raised: a
// mismatch compiles and the handlers are just not called.
#define STANDIN_EVENT(Name, Handler)                                                             \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    STANDIN_OWNER_THREAD_ONLY();                                                                   \
    return events_.add(view_, #Name, reinterpret_cast<IUnknown*>(handler), token);               \
  }                                                                                              \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {              \
    STANDIN_OWNER_THREAD_ONLY();                                                                 \
    return events_.remove(view_, #Name, token);                                                 \
  }

// ---- Settings --------------------------------------------------------------------

class Settings final : public ComObject<ICoreWebView2Settings3> {
 public:
  // The view number is kept only to label the reported lines.
  explicit Settings(int view) : ComObject("settings"), view_(view) {}

// A setting enters values_ when the host first puts it; until then the getter answers the initial
// value. The getter asks count first because indexing a missing key would insert FALSE. Values are
// stored as TRUE or FALSE, so a host that puts 5 reads back 1.
#define STANDIN_BOOL_SETTING(Name, initial)                                        \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                     \
    STANDIN_OWNER_THREAD_ONLY();                                                   \
    if (!value) return E_POINTER;                                                  \
    *value = values_.count(#Name) ? values_[#Name] : (initial);                    \
    return S_OK;                                                                   \
  }                                                                                \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                      \
    STANDIN_OWNER_THREAD_ONLY();                                                   \
    values_[#Name] = value ? TRUE : FALSE;                                         \
    report(Line{"setting", {}}                                                     \
               .add("view", std::to_string(view_))                                 \
               .add("name", #Name)                                                 \
               .add("value", bool_text(value)));                                   \
    return S_OK;                                                                   \
  }

  // All ten start as TRUE. web_messages_enabled reads IsWebMessageEnabled by its spelled-out name,
  // so renaming that entry would cut the link without a compile error.
  STANDIN_BOOL_SETTING(IsScriptEnabled, TRUE)
  STANDIN_BOOL_SETTING(IsWebMessageEnabled, TRUE)
  STANDIN_BOOL_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
  STANDIN_BOOL_SETTING(IsStatusBarEnabled, TRUE)
  STANDIN_BOOL_SETTING(AreDevToolsEnabled, TRUE)
  STANDIN_BOOL_SETTING(AreDefaultContextMenusEnabled, TRUE)
  STANDIN_BOOL_SETTING(AreHostObjectsAllowed, TRUE)
  STANDIN_BOOL_SETTING(IsZoomControlEnabled, TRUE)
  STANDIN_BOOL_SETTING(IsBuiltInErrorPageEnabled, TRUE)
  STANDIN_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled, TRUE)
#undef STANDIN_BOOL_SETTING

  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
    // As usual in COM, the host owns the string it gets and frees it.
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(user_agent_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Null is stored as empty text, so the getter and the report can use the value without a
    // check.
    user_agent_ = value ? value : L"";
    report(Line{"user-agent", {}}.add("view", std::to_string(view_)).add("value", to_utf8(user_agent_)));
    return S_OK;
  }

  // Repeats the TRUE default of the macro, since an untouched setting is not in the map.
  // deliver_message asks it before each delivery.
  bool web_messages_enabled() { return !values_.count("IsWebMessageEnabled") || values_["IsWebMessageEnabled"]; }

 private:
  // The three interfaces form one inheritance chain, so the same pointer serves them all.
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2Settings || iid == IID_ICoreWebView2Settings2 ||
           iid == IID_ICoreWebView2Settings3;
  }
  int view_;
  // Keyed by property name; a missing key means the host has not set it.
  std::map<std::string, BOOL> values_;
  std::wstring user_agent_ = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) MireloStandin/1.0";
};

// ---- Web message arguments --------------------------------------------------------

class EmptyObjects final : public ComObject<ICoreWebView2ObjectCollectionView> {
 public:
  // Given for a message without files, so that the host finds a collection with a count of 0
  // instead of a null pointer.
  EmptyObjects() : ComObject("object-collection") {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32, IUnknown** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // No index is in range for an empty collection. The output is cleared as well, so a host that
    // overlooks the error finds null and not an old pointer.
    if (value) *value = nullptr;
    return E_INVALIDARG;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2ObjectCollectionView; }
};

// One message in the forms the host can ask for. An as_string_ without a value means the page did
// not post a string, which differs from an empty string: the first gives E_INVALIDARG, the second
// S_OK and empty text.
class WebMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs2> {
 public:
  WebMessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> as_string,
                 std::vector<std::wstring> files = {}, bool args2 = true)
      : ComObject("web-message-args"),
        source_(std::move(source)),
        json_(std::move(json)),
        as_string_(std::move(as_string)),
        files_(std::move(files)),
        args2_(args2) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(json_);
    return S_OK;
  }
  // As the runtime: a message that was not a string gives E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!as_string_) return E_INVALIDARG;
    *value = co_copy(*as_string_);
    return S_OK;
  }
  // Builds a new collection at each call, and its first reference goes to the host. Two calls give
  // two objects with the same contents.
  HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    if (files_.empty()) {
      *value = new EmptyObjects();
    } else {
      *value = make_object_collection(files_);
    }
    return S_OK;
  }

 private:
  // An older runtime (args2 off) offers no additional objects at all.
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2WebMessageReceivedEventArgs ||
           (args2_ && iid == IID_ICoreWebView2WebMessageReceivedEventArgs2);
  }
  std::wstring source_, json_;
  std::optional<std::wstring> as_string_;
  std::vector<std::wstring> files_;
  bool args2_;
};

// Answers the first version of the interface only, so a host that asks for a later one gets
// E_NOINTERFACE and must manage with the kind.
class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : ComObject("process-failed-args"), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = kind_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2ProcessFailedEventArgs; }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// ---- Navigation event arguments ------------------------------------------------------

class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs3> {
 public:
  // Carries the question to the handlers and their verdict back: put_Cancel stores it, and the
  // view reads cancelled() after the last handler has run. With several handlers the last one to
  // write decides.
  NavigationStartingArgs(std::wstring uri, UINT64 id, COREWEBVIEW2_NAVIGATION_KIND kind)
      : ComObject("navigation-starting-args"), uri_(std::move(uri)), id_(id), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(uri_);
    return S_OK;
  }
  // Fixed answers: each navigation looks like one the user started, and get_IsRedirected below
  // says that none was redirected.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Cleared before the unsupported answer, so a host that ignores E_NOTIMPL holds null and not
    // an uninitialised pointer.
    if (value) *value = nullptr;
    STANDIN_UNSUPPORTED(get_RequestHeaders)
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    STANDIN_OWNER_THREAD_ONLY();
    cancel_ = value ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalAllowedFrameAncestors(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(L"");
    return S_OK;
  }
  // Accepted and dropped: the getter above gives empty text whatever was put.
  HRESULT STDMETHODCALLTYPE put_AdditionalAllowedFrameAncestors(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = kind_;
    return S_OK;
  }
  // For the view, not the host: read it before the args are released.
  BOOL cancelled() const { return cancel_; }

 private:
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2NavigationStartingEventArgs || iid == IID_ICoreWebView2NavigationStartingEventArgs2 ||
           iid == IID_ICoreWebView2NavigationStartingEventArgs3;
  }
  std::wstring uri_;
  UINT64 id_;
  COREWEBVIEW2_NAVIGATION_KIND kind_;
  BOOL cancel_ = FALSE;
};

// Ties the event to its navigation by id; get_IsErrorPage is FALSE even when the navigation later
// fails.
class ContentLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(UINT64 id) : ComObject("content-loading-args"), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = id_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2ContentLoadingEventArgs; }
  UINT64 id_;
};

// Success and status are stored as given and not compared, so a control line can pair any status
// with either outcome.
class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(UINT64 id, BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : ComObject("navigation-completed-args"), id_(id), success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = success_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = id_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2NavigationCompletedEventArgs; }
  UINT64 id_;
  BOOL success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

// Like the navigation args, brings the host's cancel verdict back to the view. Deferrals are not
// modelled, so a handler has to decide before its Invoke returns.
class ExternalUriArgs final : public ComObject<ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
 public:
  explicit ExternalUriArgs(std::wstring uri) : ComObject("external-uri-args"), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    STANDIN_OWNER_THREAD_ONLY();
    cancel_ = value ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Null for a host that does not look at the result before using the deferral.
    if (value) *value = nullptr;
    STANDIN_UNSUPPORTED(GetDeferral)
  }
  BOOL cancelled() const { return cancel_; }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs; }
  std::wstring uri_;
  BOOL cancel_ = FALSE;
};

// Wraps one key message. The raw lparam is kept and taken apart only when the host asks for the
// key status.
class AcceleratorKeyArgs final : public ComObject<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  AcceleratorKeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT vk, LPARAM lparam)
      : ComObject("accelerator-key-args"), kind_(kind), vk_(vk), lparam_(lparam) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = vk_;
    return S_OK;
  }
  // The cast drops the upper half on 64-bit Windows, which is no loss: a key message packs its
  // data in the low 32 bits.
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = static_cast<INT>(lparam_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    // Unpacks the key message's bit fields. For 0x001E0001 the low word gives a repeat count of 1,
    // the next byte gives scan code 0x1E, and the four flags are 0. On release, 0xC01E0001 has
    // bits 30 and 31 set: the key was down and is now going up.
    const auto bit = [&](int n) { return static_cast<BOOL>((lparam_ >> n) & 1); };
    *value = COREWEBVIEW2_PHYSICAL_KEY_STATUS{static_cast<UINT32>(lparam_ & 0xFFFF),
                                              static_cast<UINT32>((lparam_ >> 16) & 0xFF), bit(24), bit(29), bit(30),
                                              bit(31)};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    STANDIN_OWNER_THREAD_ONLY();
    handled_ = value ? TRUE : FALSE;
    return S_OK;
  }
  // Read by raise_accelerator_key once the handlers are done, for the "handled" field of its
  // report.
  BOOL handled() const { return handled_; }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2AcceleratorKeyPressedEventArgs; }
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT vk_;
  LPARAM lparam_;
  BOOL handled_ = FALSE;
};

// ---- Web view -------------------------------------------------------------------------

class WebView;
// The pointers hold no reference: a view adds itself in its constructor and takes itself out in
// its destructor. Code that calls into the host while using an entry must hold its own reference.
std::vector<WebView*>& live_views() {
  static std::vector<WebView*> views;  // UI thread only
  return views;
}
// Incremented before use, so the first view is 1, which is also the default of a control line.
// Numbers are not given out again when a view goes.
int g_view_counter = 0;  // UI thread only

// How many ICoreWebView2_N versions the web view answers (MIRELO_STANDIN_WEBVIEW_LEVEL,
// default 18), so a test can play an older runtime.
int webview_level() {
  // Values below 1, and text that is not a number, become 1, so the base interface is answered in
  // any case. Values above 18 need no cut here, because answers also stops at the end of the
  // table.
  std::string text = env_utf8(L"MIRELO_STANDIN_WEBVIEW_LEVEL");
  int level = text.empty() ? 18 : std::atoi(text.c_str());
  return level < 1 ? 1 : level;
}

// In version order, index 0 being the first version. answers takes the first level_ entries, so
// level 3 means ICoreWebView2, _2 and _3; a new entry belongs at the end.
const IID* const kWebViewIids[] = {
    &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
    &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
    &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
    &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
    &IID_ICoreWebView2_17, &IID_ICoreWebView2_18,
};

// The COM face towards the host, and at the same time the side that the page (PageHost) and the
// request code (RequestHost) call back into. Those calls end in handlers taken from events_, so
// the page itself needs to know nothing of COM registration.
class WebView final : public ComObject<ICoreWebView2_18>, public PageHost, public RequestHost {
 public:
  // Members are initialised in the order they are declared: page_ comes after view_, settings_ and
  // events_, so a page factory that calls back through *this finds these ready.
  explicit WebView(ICoreWebView2Environment* environment)
      : ComObject("webview"), view_(++g_view_counter), level_(webview_level()), environment_(environment),
        settings_(new Settings(view_)), page_(make_browser_page(*this)) {
    // No page from make_browser_page means the scripted one takes over. From here on page_ is not
    // null, and the methods below use it unchecked.
    if (!page_) page_ = make_scripted_page(*this);
    // Held until the destructor, so get_Environment works even after the host has dropped its own
    // pointer.
    environment_->AddRef();
    live_views().push_back(this);
  }

  int view_number() const override { return view_; }
  ICoreWebView2* as_sender() override { return this; }
  RequestEvents* request_events() override { return &requests_; }
  // The caller must Release each handler returned, as with take.
  std::vector<IUnknown*> handlers_of(const char* event) override { return events_.take<IUnknown>(event); }

  // Control lines addressed to this view: navigation sequences here,
  // downloads and resource requests in request_events, the rest to the page.
  void control(const Line& line) {
    // The context menu is taken first; the others are asked in turn, each returning true for a
    // keyword it knows, and the first that does ends the search. A keyword that none of them
    // claims goes to the page.
    if (line.keyword == "context-menu") return context_menu_requested(context_menu_location(line));
    if (!navigation_control(line) && !requests_.control(line) && !page_request_control(line)) page_->control(line);
  }

  void context_menu_requested(POINT location) override {
    raise_context_menu(view_, this, location,
                       events_.take<ICoreWebView2ContextMenuRequestedEventHandler>("ContextMenuRequested"));
  }

  // What a page asks of its host, raised on every handler of the event:
  //   drop-message [string=mirelo-drop] [files=a|b] [args2=1] [source=]
  //       WebMessageReceived with the files as additional objects (an empty
  //       name is an object that is no file; args2=0 plays a runtime without
  //       them)
  //   script-dialog kind= [message=] [uri=] [default=]
  //       ScriptDialogOpening; reports script-dialog-done accepted (0/1) and
  //       result when the host set one
  //   permission kind= [uri=]
  //       PermissionRequested; reports permission-state state
  // The uri defaults to the current page.
  // Without a handler the runtime shows its own dialog: the stand-in answers
  // it as a user pressing OK there.
  void script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& uri, const std::wstring& message,
                     const std::wstring& default_text, DialogDone done) override {
    // make_script_dialog_args sets this pointer to the object that collects the host's answer. It
    // is read until the end, so args is released last.
    const ScriptDialogAnswer* answer = nullptr;
    auto* args = make_script_dialog_args(kind, uri, message, default_text, &answer);
    auto handlers = events_.take<ICoreWebView2ScriptDialogOpeningEventHandler>("ScriptDialogOpening");
    if (handlers.empty()) args->Accept();
    for (auto* handler : handlers) {
      handler->Invoke(this, args);
      handler->Release();
    }
    Line line = view_line("script-dialog-done").add("accepted", answer->accepted() ? "1" : "0");
    // Left out when the host set no result, so a test can tell "none" from an empty text.
    if (answer->has_result()) line.add("result", to_utf8(answer->result()));
    report(line);
    // Without a result from the host the page gets the default text back, as when a user leaves
    // the prompt field alone. done is null when a control line opened the dialog.
    if (done) done(answer->accepted(), answer->has_result() ? answer->result() : default_text);
    args->Release();
  }

  bool page_request_control(const Line& line) {
    // Worked out before the keyword is known, for the two requests below that use it.
    const std::wstring uri = line.has("uri") ? to_utf16(line.get("uri")) : page_->source();
    if (line.keyword == "drop-message") {
      std::vector<std::wstring> files;
      if (line.has("files")) {
        const std::wstring all = to_utf16(line.get("files"));
        // Adds a name before it looks for the next bar, so empty names survive: "a||b" gives a, an
        // empty name and b, and an empty value gives one empty name. Only a missing field gives no
        // files.
        for (size_t start = 0;;) {
          const size_t bar = all.find(L'|', start);
          files.push_back(all.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
          if (bar == std::wstring::npos) break;
          start = bar + 1;
        }
      }
      const std::string text = line.get("string", "mirelo-drop");
      const std::wstring source = line.has("source") ? to_utf16(line.get("source")) : page_->source();
      // Both forms come from one text: hi becomes "hi" with its quotes for the JSON getter and
      // plain hi for the string getter. deliver_message takes over the new object's reference.
      deliver_message(new WebMessageArgs(source, to_utf16(json_quote(text)), to_utf16(text), std::move(files),
                                         line.get("args2", "1") != "0"));
      return true;
    }
    if (line.keyword == "script-dialog") {
      // The number goes into the enum unchecked, so a test can also send kinds that the host does
      // not know.
      script_dialog(static_cast<COREWEBVIEW2_SCRIPT_DIALOG_KIND>(std::atoi(line.get("kind", "0").c_str())), uri,
                    to_utf16(line.get("message")), to_utf16(line.get("default")), nullptr);
      return true;
    }
    if (line.keyword == "permission") {
      // Points to the decision that belongs to args, so it is read before args is released. With
      // no handler registered, the report shows the state args started with.
      const COREWEBVIEW2_PERMISSION_STATE* state = nullptr;
      auto* args = make_permission_args(
          static_cast<COREWEBVIEW2_PERMISSION_KIND>(std::atoi(line.get("kind", "0").c_str())), uri, &state);
      for (auto* handler : events_.take<ICoreWebView2PermissionRequestedEventHandler>("PermissionRequested")) {
        handler->Invoke(this, args);
        handler->Release();
      }
      report(view_line("permission-state").add("state", std::to_string(*state)));
      args->Release();
      return true;
    }
    // False sends the line on to the page.
    return false;
  }

  void deliver_web_message(const std::wstring& source, const std::wstring& json,
                           const std::optional<std::wstring>& as_string) override {
    // No files means that the host will find an empty collection.
    deliver_web_message_with_files(source, json, as_string, {});
  }
  void deliver_web_message_with_files(const std::wstring& source, const std::wstring& json,
                                      const std::optional<std::wstring>& as_string,
                                      const std::vector<std::wstring>& files) override {
    deliver_message(new WebMessageArgs(source, json, as_string, files));
  }
  // Takes the arguments' reference.
  void deliver_message(WebMessageArgs* args) {
    // Asked at delivery, so a host that turns messages off stops even those a page has already
    // sent towards it. The message is dropped without a report, and its reference is given back on
    // this path too.
    if (!settings_->web_messages_enabled()) {
      args->Release();
      return;
    }
    for (auto* handler : events_.take<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived")) {
      handler->Invoke(this, args);
      handler->Release();
    }
    args->Release();
  }

  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) override {
    // Reported before the handlers run, so this line stands ahead of whatever the host does in
    // response.
    report(view_line("process-failed").add("kind", std::to_string(kind)));
    auto* args = new ProcessFailedArgs(kind);
    for (auto* handler : events_.take<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed")) {
      handler->Invoke(this, args);
      handler->Release();
    }
    args->Release();
  }

  // A navigation sequence, one step per control line, raised on every
  // handler of the event:
  //   nav-start uri= [id=] [kind=]  (kind: 0 reload, 1 back or forward, 2 new
  //                                  document; reports nav-started id, cancel)
  //   nav-content [id=]             ContentLoading
  //   nav-complete [id=] [success=1] [status=]  NavigationCompleted
  //   external-uri uri=             LaunchingExternalUriScheme (reports
  //                                  external-uri cancel)
  //   process-fail [kind=1]          ProcessFailed
  // The id defaults to the last navigation started.
  bool navigation_control(const Line& line) {
    // An id in the line wins; otherwise the step belongs to the navigation started last.
    const auto id_of = [&](const Line& l) {
      return l.has("id") ? std::strtoull(l.get("id").c_str(), nullptr, 10) : last_navigation_id_;
    };
    if (line.keyword == "nav-start") {
      // An explicit id does not advance the counter: nav-start, nav-start id=7, nav-start give 1,
      // 7 and 2.
      const UINT64 id = line.has("id") ? std::strtoull(line.get("id").c_str(), nullptr, 10) : ++navigation_counter_;
      last_navigation_id_ = id;
      const auto kind = static_cast<COREWEBVIEW2_NAVIGATION_KIND>(std::atoi(line.get("kind", "2").c_str()));
      auto* args = new NavigationStartingArgs(to_utf16(line.get("uri")), id, kind);
      for (auto* handler : events_.take<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting")) {
        handler->Invoke(this, args);
        handler->Release();
      }
      // Written after the last handler, when the verdict is final. A cancel is reported and
      // nothing more: the test decides whether a nav-complete line follows.
      report(view_line("nav-started").add("id", std::to_string(id)).add("cancel", bool_text(args->cancelled())));
      args->Release();
    } else if (line.keyword == "nav-content") {
      // content_loading takes its id from last_navigation_id_, so the line's id is lent to it and
      // then taken back. With 5 started last, "nav-content id=3" raises 3, and a nav-complete
      // without an id still means 5.
      const UINT64 last = last_navigation_id_;
      last_navigation_id_ = id_of(line);
      content_loading();
      last_navigation_id_ = last;
    } else if (line.keyword == "nav-complete") {
      const auto status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(std::atoi(line.get("status", "0").c_str()));
      // The same loan as for nav-content, since navigation_completed reads the id from the member
      // too.
      const UINT64 last = last_navigation_id_;
      last_navigation_id_ = id_of(line);
      // Only the exact text "1" is a success; "true" would count as a failure.
      navigation_completed(line.get("success", "1") == "1", status);
      last_navigation_id_ = last;
    } else if (line.keyword == "external-uri") {
      auto* args = new ExternalUriArgs(to_utf16(line.get("uri")));
      for (auto* handler :
           events_.take<ICoreWebView2LaunchingExternalUriSchemeEventHandler>("LaunchingExternalUriScheme")) {
        handler->Invoke(this, args);
        handler->Release();
      }
      // Nothing is launched here; the cancel field is the whole outcome.
      report(view_line("external-uri").add("cancel", bool_text(args->cancelled())));
      args->Release();
    } else if (line.keyword == "process-fail") {
      process_failed(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(std::atoi(line.get("kind", "1").c_str())));
    } else if (line.keyword == "new-window") {
      new_window_requested(line);
    } else if (line.keyword == "title") {
      // The page's document title changed (DocumentTitleChanged).
      title_ = to_utf16(line.get("value"));
      // As the runtime: the event has no arguments object, args is null.
      for (auto* handler : events_.take<ICoreWebView2DocumentTitleChangedEventHandler>("DocumentTitleChanged")) {
        // title_ already holds the new text, so a handler that asks get_DocumentTitle gets it.
        handler->Invoke(this, nullptr);
        handler->Release();
      }
    } else {
      // Not a navigation keyword: control goes on to the request code.
      return false;
    }
    return true;
  }

  void new_window_requested(const Line& request) override {
    // open_in_view goes along as a function pointer, so the new-window code can load the address
    // without knowing this class.
    raise_new_window(this, view_, events_.take<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested"),
                     request, &open_in_view);
  }

  // The web view a host gave to a new-window request loads its address.
  static int open_in_view(ICoreWebView2* new_view, const std::wstring& uri) {
    // The host's pointer is compared and not cast back, because it may be no live view of ours.
    // The result is the number of the view that loads the address, or 0 for none, which no view
    // has.
    for (WebView* view : live_views()) {
      if (static_cast<ICoreWebView2*>(static_cast<ICoreWebView2_18*>(view)) != new_view) continue;
      // The function returns straight after this call, so it does not walk on over a list that the
      // call may have changed.
      view->Navigate(uri.c_str());
      return view->view_;
    }
    return 0;
  }

  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    // The same object each time: a change made through one pointer is seen through the others, and
    // by deliver_message.
    settings_->AddRef();
    *value = settings_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(page_->source());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!uri) return E_INVALIDARG;
    // A page that leaves navigation events to the test gets the address at once, and the test
    // plays the events with nav lines. Otherwise the view raises them itself, starting from a
    // posted step.
    if (!page_->raises_navigation_events()) {
      page_->navigate(uri);
      return S_OK;
    }
    // As the runtime: NavigationStarting comes later from the message loop.
    AddRef();
    // The task owns the reference taken above and a copy of the address, since the host may drop
    // both before it runs. If posting fails the task does not run, so the reference is given back
    // here.
    if (!post_to_ui([this, target = std::wstring(uri)] {
          start_page_navigation(target);
          Release();
        }))
      Release();
    return S_OK;
  }

  // Asks the handlers first and loads second. The new id becomes last_navigation_id_, so the
  // ContentLoading and NavigationCompleted that the page causes carry it until another navigation
  // starts.
  void start_page_navigation(const std::wstring& uri) {
    const UINT64 id = ++navigation_counter_;
    last_navigation_id_ = id;
    auto* args = new NavigationStartingArgs(uri, id, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT);
    for (auto* handler : events_.take<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting")) {
      handler->Invoke(this, args);
      handler->Release();
    }
    // Copied out first, as the Release may destroy args.
    const BOOL cancelled = args->cancelled();
    args->Release();
    report(view_line("nav-started").add("id", std::to_string(id)).add("cancel", bool_text(cancelled)));
    // A cancelled navigation does not reach the page, but it still ends in a NavigationCompleted
    // with the same id, so a host that counts starts against completions stays in step.
    if (cancelled)
      navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    else
      page_->navigate(uri);
  }

  // The caller passes no id: it must be in last_navigation_id_ beforehand, which
  // navigation_control and start_page_navigation see to.
  void content_loading() override {
    auto* args = new ContentLoadingArgs(last_navigation_id_);
    for (auto* handler : events_.take<ICoreWebView2ContentLoadingEventHandler>("ContentLoading")) {
      handler->Invoke(this, args);
      handler->Release();
    }
    args->Release();
  }

  void navigation_completed(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) override {
    // Takes the id from last_navigation_id_, under the same condition as content_loading.
    auto* args = new NavigationCompletedArgs(last_navigation_id_, success ? TRUE : FALSE, status);
    for (auto* handler : events_.take<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted")) {
      handler->Invoke(this, args);
      handler->Release();
    }
    args->Release();
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!html) return E_INVALIDARG;
    // Goes straight to the page, without the posted NavigationStarting step that Navigate may
    // take.
    page_->navigate_to_string(html);
    return S_OK;
  }
  STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  STANDIN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  STANDIN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STANDIN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STANDIN_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STANDIN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
  STANDIN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)

  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        STANDIN_OWNER_THREAD_ONLY();
    if (!script) return E_INVALIDARG;
    std::wstring id = page_->add_script(script);
    // The script is registered before the call returns; the completion only tells the host its id.
    // A host that passes no handler can therefore still count on the script. The posted task keeps
    // its own copy of the id, whose buffer is good for the length of the Invoke.
    if (handler) {
      handler->AddRef();
      post_to_ui([handler, id] {
        handler->Invoke(S_OK, id.c_str());
        handler->Release();
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    STANDIN_OWNER_THREAD_ONLY();
    // S_OK follows whether or not a script had this id; null is passed on as empty text.
    page_->remove_script(id ? id : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!script) return E_INVALIDARG;
    // This reference is given back where the page's callback ends: after the Invoke, or at once if
    // posting fails. The page must therefore call back exactly once: no call would leak the
    // handler, and a second one would release it too often.
    if (handler) handler->AddRef();
    // As the runtime: the completion comes later from the message loop, never
    // inside this call, however soon the page has the result.
    page_->execute_script(script, [handler](HRESULT hr, const std::wstring& result) {
      if (!handler) return;
      if (!post_to_ui([handler, hr, result] {
            handler->Invoke(hr, result.c_str());
            handler->Release();
          }))
        handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override
      STANDIN_UNSUPPORTED(CapturePreview)
  HRESULT STDMETHODCALLTYPE Reload() override {
    STANDIN_OWNER_THREAD_ONLY();
    // Reported only: the page is not told and no navigation events follow. A test that wants them
    // sends the nav lines.
    report(view_line("reload"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Reported before the page sees it, so an answer from the page comes later in the output.
    report(view_line("post-web-message").add("json", to_utf8(json)));
    page_->post_web_message(json ? json : L"", false);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    STANDIN_OWNER_THREAD_ONLY();
    report(view_line("post-web-message").add("string", to_utf8(text)));
    // The flag tells the page which form it gets: true for plain text, false for JSON as in the
    // method above.
    page_->post_web_message(text ? text : L"", true);
    return S_OK;
  }
  STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR,
                                                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override
      STANDIN_UNSUPPORTED(CallDevToolsProtocolMethod)
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
    // Answers with the host's own process id, so a host that opens, waits for or ends this process
    // acts on itself.
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = GetCurrentProcessId();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override {
    // There is no history to go back to; GoBack and GoForward are reported and lead nowhere, which
    // fits the FALSE here and in get_CanGoForward.
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GoBack() override {
    STANDIN_OWNER_THREAD_ONLY();
    report(view_line("go-back"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GoForward() override {
    STANDIN_OWNER_THREAD_ONLY();
    report(view_line("go-forward"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**) override
      STANDIN_UNSUPPORTED(GetDevToolsProtocolEventReceiver)
  HRESULT STDMETHODCALLTYPE Stop() override {
    STANDIN_OWNER_THREAD_ONLY();
    // Reported only; a load under way in the page is left alone.
    report(view_line("stop"));
    return S_OK;
  }
  STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  STANDIN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* value) override {
    // Empty until a "title" control line has set it.
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(title_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override
      STANDIN_UNSUPPORTED(AddHostObjectToScript)
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override
      STANDIN_UNSUPPORTED(RemoveHostObjectFromScript)
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
    STANDIN_OWNER_THREAD_ONLY();
    report(view_line("open-dev-tools"));
    return S_OK;
  }
  STANDIN_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
                                                            STANDIN_OWNER_THREAD_ONLY();
    if (!uri) return E_INVALIDARG;
    // Stored first, so the reported line means that the filter is already in force. The matching
    // itself is up to requests_, which also receives this view's control lines.
    requests_.add_filter(uri, context);
    report(view_line("resource-filter-added").add("uri", to_utf8(uri)).add("context", std::to_string(context)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
                                                               STANDIN_OWNER_THREAD_ONLY();
    if (!uri) return E_INVALIDARG;
    // The report and S_OK follow even if no such filter had been added, so the line shows what the
    // host asked for.
    requests_.remove_filter(uri, context);
    report(view_line("resource-filter-removed").add("uri", to_utf8(uri)).add("context", std::to_string(context)));
    return S_OK;
  }
  STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)

  // ICoreWebView2_2
  STANDIN_EVENT(WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler)
  HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) override
      STANDIN_UNSUPPORTED(NavigateWithWebResourceRequest)
  STANDIN_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler)
  HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    // A page that keeps its own cookies lends its jar; for the others the in-memory one is used.
    // The manager is made anew at each call, so two pointers from here are different objects.
    CookieJar* jar = page_->cookie_jar();
    *value = make_cookie_manager(jar ? *jar : memory_cookie_jar());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    // The host gets its own reference, separate from the one this view holds until its destructor.
    environment_->AddRef();
    *value = environment_;
    return S_OK;
  }

  // ICoreWebView2_3
  HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler*) override
      STANDIN_UNSUPPORTED(TrySuspend)
  HRESULT STDMETHODCALLTYPE Resume() override STANDIN_UNSUPPORTED(Resume)
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR,
                                                              COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override
      STANDIN_UNSUPPORTED(SetVirtualHostNameToFolderMapping)
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override
      STANDIN_UNSUPPORTED(ClearVirtualHostNameToFolderMapping)

  // ICoreWebView2_4 .. _18
  STANDIN_EVENT(FrameCreated, ICoreWebView2FrameCreatedEventHandler)
  STANDIN_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
  STANDIN_EVENT(ClientCertificateRequested, ICoreWebView2ClientCertificateRequestedEventHandler)
  HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override STANDIN_UNSUPPORTED(OpenTaskManagerWindow)
  HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR path, ICoreWebView2PrintSettings*,
                                       ICoreWebView2PrintToPdfCompletedHandler* handler) override {
    STANDIN_OWNER_THREAD_ONLY();
    // The handler is required here, unlike in ExecuteScript, because the outcome is told in no
    // other way.
    if (!path || !handler) return E_INVALIDARG;
    handler->AddRef();
    // Same rule as in ExecuteScript: one callback from the page for the one reference taken above.
    // Whether the file was written travels apart from hr, so the host can be told that the call
    // worked and yet no file came of it.
    page_->print_to_pdf(path, [handler](HRESULT hr, bool written) {
      if (!post_to_ui([handler, hr, written] {
            handler->Invoke(hr, written ? TRUE : FALSE);
            handler->Release();
          }))
        handler->Release();
    });
    return S_OK;
  }
  STANDIN_EVENT(IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) override STANDIN_UNSUPPORTED(put_IsMuted)
  STANDIN_EVENT(IsDocumentPlayingAudioChanged, ICoreWebView2IsDocumentPlayingAudioChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  STANDIN_EVENT(IsDefaultDownloadDialogOpenChanged, ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override STANDIN_UNSUPPORTED(OpenDefaultDownloadDialog)
  HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override STANDIN_UNSUPPORTED(CloseDefaultDownloadDialog)
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(
      COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*) override
      STANDIN_UNSUPPORTED(get_DefaultDownloadDialogCornerAlignment)
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(
      COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT) override
      STANDIN_UNSUPPORTED(put_DefaultDownloadDialogCornerAlignment)
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) override
      STANDIN_UNSUPPORTED(get_DefaultDownloadDialogMargin)
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) override
      STANDIN_UNSUPPORTED(put_DefaultDownloadDialogMargin)
  STANDIN_EVENT(BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler)
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(
      LPCWSTR, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override
      STANDIN_UNSUPPORTED(CallDevToolsProtocolMethodForSession)
  STANDIN_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler)
  STANDIN_EVENT(StatusBarTextChanged, ICoreWebView2StatusBarTextChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Null for a host that goes on after E_NOTIMPL.
    if (value) *value = nullptr;
    STANDIN_UNSUPPORTED(get_Profile)
  }
  STANDIN_EVENT(ServerCertificateErrorDetected, ICoreWebView2ServerCertificateErrorDetectedEventHandler)
  HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(
      ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler*) override
      STANDIN_UNSUPPORTED(ClearServerCertificateErrorActions)
  STANDIN_EVENT(FaviconChanged, ICoreWebView2FaviconChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT,
                                       ICoreWebView2GetFaviconCompletedHandler*) override
      STANDIN_UNSUPPORTED(GetFavicon)
  HRESULT STDMETHODCALLTYPE Print(ICoreWebView2PrintSettings*, ICoreWebView2PrintCompletedHandler*) override
      STANDIN_UNSUPPORTED(Print)
  HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND) override STANDIN_UNSUPPORTED(ShowPrintUI)
  HRESULT STDMETHODCALLTYPE PrintToPdfStream(ICoreWebView2PrintSettings*,
                                             ICoreWebView2PrintToPdfStreamCompletedHandler*) override
      STANDIN_UNSUPPORTED(PrintToPdfStream)
  HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(ICoreWebView2SharedBuffer*, COREWEBVIEW2_SHARED_BUFFER_ACCESS,
                                                     LPCWSTR) override
      STANDIN_UNSUPPORTED(PostSharedBufferToScript)
  STANDIN_EVENT(LaunchingExternalUriScheme, ICoreWebView2LaunchingExternalUriSchemeEventHandler)

 private:
  // Leaves the list first, so no control line can find a view that is being taken down. Being
  // private, the destructor cannot be called by a stray delete; the last Release reaches it
  // through the virtual one in the base.
  ~WebView() override {
    std::erase(live_views(), this);
    settings_->Release();
    environment_->Release();
  }
  bool answers(REFIID iid) const override {
    // Bounded by the level and by the table: level 3 refuses ICoreWebView2_4, and level 25 behaves
    // like 18.
    for (int i = 0; i < level_ && i < static_cast<int>(std::size(kWebViewIids)); ++i)
      if (iid == *kWebViewIids[i]) return true;
    return false;
  }
  // Starts each report of this view with its number, so a test can tell several views apart.
  Line view_line(const char* keyword) const { return Line{keyword, {}}.add("view", std::to_string(view_)); }

  int view_;
  int level_;
  // A counted reference, given back in the destructor.
  ICoreWebView2Environment* environment_;
  // Created by this view with one reference, which the destructor releases. A host that still
  // holds the settings keeps them alive beyond the view.
  Settings* settings_;
  HandlerTable events_;
  RequestEvents requests_{*this};
  // Declared after the members that a page may use through its host, and so destroyed before them.
  std::unique_ptr<PageModel> page_;
  std::wstring title_;
  // The counter hands out the ids the view chooses itself; the other one is the id that the next
  // event will carry, and a control line may set it to any number.
  UINT64 navigation_counter_ = 0, last_navigation_id_ = 0;
};

// ---- Controller -------------------------------------------------------------------------

class Controller;
// Entries hold no reference, as in live_views: constructor and destructor keep the list in step.
std::vector<Controller*>& live_controllers() {
  static std::vector<Controller*> controllers;  // UI thread only
  return controllers;
}

// Owns the web view's first reference and the child window that receives the keys. Bounds, zoom,
// scale and colour are mostly remembered and reported, so that a test can check what the host set.
class Controller final : public ComObject<ICoreWebView2Controller3> {
 public:
  // Takes over the caller's reference to the web view without an AddRef; the destructor gives it
  // back. A caller that wants to go on using the view needs a reference of its own.
  Controller(HWND parent, WebView* webview)
      : ComObject("controller"), parent_(parent), webview_(webview), view_(webview->view_number()) {
    create_child_window();
    live_controllers().push_back(this);
  }

  // The rasterization scale the runtime would take from the monitor (control
  // line "rasterization-scale view= value="), without a report: the host did
  // not ask for it.
  static bool set_scale_of_view(int view, double scale) {
    // No event is raised: the host sees the new value when it next asks for the scale. False means
    // that no controller has this number, and on_control_line then offers the line to the view.
    for (Controller* controller : live_controllers()) {
      if (controller->view_ != view) continue;
      controller->scale_ = scale;
      return true;
    }
    return false;
  }

  // The browser's child window: keys typed while it has the focus are
  // offered to the host as accelerator keys first, as the runtime does. The
  // host reads the keyboard state itself, so the keys must be real messages.
  void create_child_window() {
    // Registered once for the library; a failure leaves atom at 0 for good, and controllers then
    // have no child window.
    static const ATOM atom = [] {
      HMODULE module = nullptr;
      // Finds the module that contains the window procedure, which may be a DLL and not the host's
      // program. The unchanged count means that there is nothing to free afterwards.
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&child_procedure), &module);
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = &child_procedure;
      window_class.hInstance = module;
      window_class.lpszClassName = L"MireloStandinView";
      UnregisterClassW(window_class.lpszClassName, module);  // a class left by an earlier load of this library
      return RegisterClassW(&window_class);
    }();
    // Without a class or a parent child_ stays null. The uses of it check for that, so the
    // controller works on, just without key messages.
    if (!atom || !parent_) return;
    // Starts with no size; put_Bounds gives it one.
    child_ = CreateWindowExW(0, L"MireloStandinView", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent_, nullptr,
                             nullptr, nullptr);
    // Set after creation, so messages sent while the window is being made find no controller and
    // get the default treatment.
    if (child_) SetWindowLongPtrW(child_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  // Turns the four key messages into accelerator events and leaves everything else to Windows. The
  // keys stop here whatever the handlers answer: Alt+F4 typed in this window does not become a
  // close command, because DefWindowProcW does not see it.
  static LRESULT CALLBACK child_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    COREWEBVIEW2_KEY_EVENT_KIND kind;
    switch (message) {
      case WM_KEYDOWN: kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN; break;
      case WM_KEYUP: kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP; break;
      case WM_SYSKEYDOWN: kind = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN; break;
      case WM_SYSKEYUP: kind = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP; break;
      default: return DefWindowProcW(window, message, wparam, lparam);
    }
    // Null while the window is being created and again once destroy_child_window has cut the link.
    if (self) self->raise_accelerator_key(kind, static_cast<UINT>(wparam), lparam);
    return 0;
  }

  void raise_accelerator_key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT vk, LPARAM lparam) {
    // A handler may drop the host's last reference. Without this one, the rest of the loop and the
    // report would use a destroyed controller.
    AddRef();
    auto* args = new AcceleratorKeyArgs(kind, vk, lparam);
    for (auto* handler : events_.take<ICoreWebView2AcceleratorKeyPressedEventHandler>("AcceleratorKeyPressed")) {
      handler->Invoke(this, args);
      handler->Release();
    }
    // Written after the handlers, so "handled" is their final word, and written even when there
    // are none.
    report(line("key")
               .add("kind", std::to_string(kind))
               .add("vk", std::to_string(vk))
               .add("handled", bool_text(args->handled())));
    args->Release();
    Release();
  }

  void destroy_child_window() {
    // Both Close and the destructor come here; the second call finds nothing to do.
    if (!child_) return;
    // Cut before the window goes, because DestroyWindow sends messages to the procedure, and none
    // of them should reach this controller any more.
    SetWindowLongPtrW(child_, GWLP_USERDATA, 0);
    DestroyWindow(child_);
    child_ = nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Remembered and reported; a host that reads it back gets TRUE or FALSE, whatever nonzero
    // value it put.
    visible_ = value ? TRUE : FALSE;
    report(line("visible").add("value", bool_text(value)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Kept as the host gave it: get_Bounds and the report show the full values, and only the
    // window's size is limited below.
    bounds_ = value;
    // Held to what X can map: a window larger than 32767 pixels ends the
    // program under Wine, which a real runtime's window would not.
    const auto extent = [](LONG from, LONG to) {
      // The difference is taken in 64 bits, since two LONGs can lie further apart than a LONG can
      // hold. From -2000000000 to 2000000000 is 4000000000, cut to 32767; a right edge left of the
      // left one gives 0.
      return static_cast<int>(std::clamp<long long>(static_cast<long long>(to) - from, 0, 32767));
    };
    if (child_)
      MoveWindow(child_, value.left, value.top, extent(value.left, value.right), extent(value.top, value.bottom), FALSE);
    report(bounds_line());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = zoom_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // No range check: the value comes back from the getter as it was put.
    zoom_ = value;
    report(line("zoom").add("value", number(value)));
    return S_OK;
  }
  STANDIN_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
    STANDIN_OWNER_THREAD_ONLY();
    bounds_ = bounds;
    zoom_ = zoom;
    // One line carries both values, so a test can tell this call from put_Bounds followed by
    // put_ZoomFactor.
    report(bounds_line().add("zoom", number(zoom)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Reported in any case, so the test sees the request even when no window takes the focus.
    report(line("focus").add("reason", std::to_string(reason)));
    // Focus inside a hidden window would activate it, which the runtime does not do.
    if (child_ && IsWindowVisible(GetAncestor(child_, GA_ROOT))) SetFocus(child_);
    return S_OK;
  }
  STANDIN_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
  STANDIN_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
  STANDIN_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
  STANDIN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override {
    STANDIN_OWNER_THREAD_ONLY();
    parent_ = value;
    // Only the low 32 bits of the handle are printed, which is enough: window handles have no more
    // significant bits, even in a 64-bit process.
    report(line("parent").add("window", hex32(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(value)))));
    return S_OK;
  }
  // Nothing here depends on the parent's place on the screen, so there is nothing to update.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    STANDIN_OWNER_THREAD_ONLY();
    // Takes away the child window only. The controller and its web view live on until their last
    // Release, so calls after Close are still answered, and a second Close is reported again.
    report(line("close"));
    destroy_child_window();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    // Adds a reference for the host beside the one this controller keeps, so the view can outlive
    // the controller.
    webview_->AddRef();
    *value = webview_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    STANDIN_OWNER_THREAD_ONLY();
    background_ = value;
    // The channels are bytes; to_string prints them as numbers, 0 to 255.
    report(line("background")
               .add("a", std::to_string(value.A))
               .add("r", std::to_string(value.R))
               .add("g", std::to_string(value.G))
               .add("b", std::to_string(value.B)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = scale_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Changes the same value as set_scale_of_view, but here the host asked for it, so it is
    // reported.
    scale_ = value;
    report(line("rasterization-scale").add("value", number(value)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = TRUE;
    return S_OK;
  }
  // Accepted without effect: the getter above goes on answering TRUE.
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL) override { return S_OK; }
  STANDIN_EVENT(RasterizationScaleChanged, ICoreWebView2RasterizationScaleChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* value) override {
    // Raw pixels are the one mode modelled, so put_BoundsMode is answered as unsupported even for
    // this value.
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE) override STANDIN_UNSUPPORTED(put_BoundsMode)

 private:
  // Off the list first, then the window, whose procedure leads back to this object, and the web
  // view last. If the host holds no reference to the view, this destroys it too.
  ~Controller() override {
    std::erase(live_controllers(), this);
    destroy_child_window();
    webview_->Release();
  }
  bool answers(REFIID iid) const override {
    return iid == IID_ICoreWebView2Controller || iid == IID_ICoreWebView2Controller2 ||
           iid == IID_ICoreWebView2Controller3;
  }
  // Starts each report with the number of the web view, so lines from the controller and from its
  // view share one label.
  Line line(const char* keyword) const { return Line{keyword, {}}.add("view", std::to_string(view_)); }
  // The edges are reported, not a width and height, just as the host passed them.
  Line bounds_line() const {
    return line("bounds")
        .add("left", std::to_string(bounds_.left))
        .add("top", std::to_string(bounds_.top))
        .add("right", std::to_string(bounds_.right))
        .add("bottom", std::to_string(bounds_.bottom));
  }
  static std::string number(double value) {
    // %g drops trailing zeros and keeps six significant digits: 1.0 is "1" and 1.25 is "1.25". The
    // longest forms, such as -1.23457e+308, fit the buffer easily.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
  }

  HWND parent_;
  // The reference taken over in the constructor; it stays valid for the controller's whole life,
  // so it is used unchecked.
  WebView* webview_;
  // A copy of the view's number, by which set_scale_of_view finds this controller.
  int view_;
  HandlerTable events_;
  // Null before creation, after Close, and when no window could be made.
  HWND child_ = nullptr;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  double zoom_ = 1.0;
  double scale_ = 1.0;
  // Opaque white; the first of the four is the alpha value.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
};

// ---- Environment ---------------------------------------------------------------------------

class Environment final : public ComObject<ICoreWebView2Environment> {
 public:
  // Made in a posted task, which fixes its owner thread: the base notes the creating thread, and
  // calls from another one are refused.
  Environment() : ComObject("environment") {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        STANDIN_OWNER_THREAD_ONLY();
    // Reported ahead of the argument check, so a call without a handler is seen as well.
    report(Line{"controller", {}}.add("parent", hex32(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)))));
    if (!handler) return E_INVALIDARG;
    FailurePlan failure;
    // A test can plan this step to fail. "at=call" returns the error here and the handler is not
    // invoked; otherwise the call succeeds and the error arrives later through the handler with a
    // null controller. A host has to cope with both.
    if (take_failure(Step::controller, &failure)) {
      report(Line{"controller-failed", {}}.add("hr", hex32(failure.hr)).add("at", failure.at_call ? "call" : "completion"));
      if (failure.at_call) return failure.hr;
      handler->AddRef();
      post_to_ui([handler, hr = failure.hr] {
        handler->Invoke(hr, nullptr);
        handler->Release();
      });
      return S_OK;
    }
    handler->AddRef();
    // The task uses this environment later, when the host may have let go of it. This kind of hold
    // is counted apart from the host's references.
    hold_for_queued_work();
    // Each reference has one owner: the view's first goes to the controller, and the controller's
    // first is dropped after the Invoke. A host that did not AddRef the controller therefore loses
    // both objects right there. The environment's hold is released last, because that may destroy
    // this.
    auto complete = [this, handler, parent] {
      auto* webview = new WebView(this);
      auto* controller = new Controller(parent, webview);  // takes the web view's first reference
      // Written before the Invoke, so a test knows the number before any line about the new view
      // appears.
      report(Line{"controller-created", {}}.add("view", std::to_string(webview->view_number())));
      handler->Invoke(S_OK, controller);
      controller->Release();
      handler->Release();
      release_from_queued_work();
    };
    // MIRELO_STANDIN_CONTROLLER_DELAY_MS: the runtime takes its time, and the
    // host's message loop goes on meanwhile.
    const int delay = std::atoi(env_utf8(L"MIRELO_STANDIN_CONTROLLER_DELAY_MS").c_str());
    // An unset variable reads as 0, which means no delay; the completion is still posted and does
    // not run inside this call.
    if (delay > 0) {
      post_to_ui_after(static_cast<UINT>(delay), complete);
    } else {
      post_to_ui(complete);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    STANDIN_OWNER_THREAD_ONLY();
    return create_web_resource_response(content, status, reason, headers, response);
  }
  // A fixed version, the same for each environment, so a host's version check gives the same
  // result on any machine.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = co_copy(L"120.0.2210.91");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                           EventRegistrationToken* token) override {
                                                             STANDIN_OWNER_THREAD_ONLY();
    // View 0 marks the environment, which belongs to no view; real views start at 1.
    return events_.add(0, "NewBrowserVersionAvailable", reinterpret_cast<IUnknown*>(handler), token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
    STANDIN_OWNER_THREAD_ONLY();
    return events_.remove(0, "NewBrowserVersionAvailable", token);
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2Environment; }
  HandlerTable events_;
};

// The getter comes as a member pointer, so the three options share one path for failure and
// clean-up. A failed getter and a null string both give empty text, which in the report looks like
// an option left empty.
std::string option_text(ICoreWebView2EnvironmentOptions* options,
                        HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (FAILED((options->*getter)(&value)) || !value) return {};
  std::string out = to_utf8(value);
  // The getter hands over a string that the caller must free; it is released after the copy is
  // made.
  CoTaskMemFree(value);
  return out;
}

// Routes a test's control line: failure plans here, everything else to the
// web view named by its "view" field (the first web view when absent).
void on_control_line(const Line& line) {
  if (line.keyword == "fail") {
    FailurePlan plan;
    // How many times the step should fail; once when the line does not say.
    plan.remaining = std::atoi(line.get("count", "1").c_str());
    // Base 0 takes both 0x80004005 and decimal text. It must be the unsigned conversion: a long
    // has 32 bits on Windows, and the signed one would cut this value to 0x7FFFFFFF.
    plan.hr = static_cast<HRESULT>(std::strtoul(line.get("hr", "0x80004005").c_str(), nullptr, 0));
    plan.at_call = line.get("at") == "call";
    // Whatever is not "controller", a missing field included, plans the failure for the
    // environment.
    set_failure_plan(line.get("what") == "controller" ? Step::controller : Step::environment, plan);
    return;
  }
  int view = std::atoi(line.get("view", "1").c_str());
  // The scale belongs to the controller, so it is tried there first. If no controller has the
  // number, the line goes on to the view like any other.
  if (line.keyword == "rasterization-scale" &&
      Controller::set_scale_of_view(view, std::atof(line.get("value").c_str())))
    return;
  for (WebView* webview : live_views()) {
    if (webview->view_number() != view) continue;
    // Handling the line may run host code that releases the view, so it is kept alive until
    // control has returned. The return below also matters: that code may have changed the list
    // this loop walks.
    webview->AddRef();
    webview->control(line);
    webview->Release();
    return;
  }
  // Also reached when the view has existed and is gone, since its number is not used again. The
  // keyword is named, so the test can see which line came to nothing.
  report(Line{"unknown-view", {}}.add("view", std::to_string(view)).add("keyword", line.keyword));
}

}  // namespace

// Control lines reach the views only once this has run.
void route_control_lines() { set_control_handler(on_control_line); }

// Reports the call with all its arguments, then either fails as planned or posts the new
// environment. The handler is not run inside this call; a planned failure "at=call" comes back as
// the return value instead.
HRESULT start_environment(const char* entry, int runtime_kind, PCWSTR browser_folder, PCWSTR user_data_folder,
                          ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Line line{"environment", {}};
  line.add("entry", entry);
  // A negative kind means that there is none to tell, and the field is left out.
  if (runtime_kind >= 0) line.add("kind", std::to_string(runtime_kind));
  // Null leaves the field out and an empty folder gives an empty one, so a test can tell the two
  // apart. The same holds for the user data folder.
  if (browser_folder) line.add("browser_folder", to_utf8(browser_folder));
  if (user_data_folder) line.add("user_data", to_utf8(user_data_folder));
  line.add("options", options ? "1" : "0");
  // The options are read now, during the call, so no reference to them has to be kept for the
  // posted task.
  if (options) {
    line.add("args", option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments));
    line.add("target", option_text(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion));
    line.add("language", option_text(options, &ICoreWebView2EnvironmentOptions::get_Language));
  }
  report(line);
  // Checked after the report, so a bad call still leaves its line, and before the failure plan, so
  // it does not use up a planned failure.
  if (!handler) return E_INVALIDARG;

  FailurePlan failure;
  // The same two ways to fail as in CreateCoreWebView2Controller: by return value, or through the
  // handler with a null environment.
  if (take_failure(Step::environment, &failure)) {
    report(Line{"environment-failed", {}}.add("hr", hex32(failure.hr)).add("at", failure.at_call ? "call" : "completion"));
    if (failure.at_call) return failure.hr;
    handler->AddRef();
    post_to_ui([handler, hr = failure.hr] {
      handler->Invoke(hr, nullptr);
      handler->Release();
    });
    return S_OK;
  }
  // Keeps the handler alive until the posted task has invoked it, whatever the host does with its
  // own pointer in the meantime.
  handler->AddRef();
  post_to_ui([handler] {
    // Created inside the task, so the UI thread becomes its owner whichever thread made the call.
    // The host must AddRef it during the Invoke to keep it, because the first reference is dropped
    // right afterwards.
    auto* environment = new Environment();
    report(Line{"environment-created", {}});
    handler->Invoke(S_OK, environment);
    environment->Release();
    handler->Release();
  });
  return S_OK;
}

}  // namespace mirelo::standin
