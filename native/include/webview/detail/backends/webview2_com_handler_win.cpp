#include "webview/detail/backends/webview2_com_handler_win.h"

#include "webview/detail/backends/webview2_environment_win.h"
#include "webview/detail/recent_web_messages.hh"
#include "wire/unicode_win.h"

namespace webview::detail {
namespace {
attempt_pause_function g_attempt_pause = Sleep;
}  // namespace

void set_attempt_pause(attempt_pause_function pause) { g_attempt_pause = pause != nullptr ? pause : Sleep; }

webview2_com_handler::webview2_com_handler(HWND parent_window, message_callback on_message,
                                           created_callback on_created, attempt_function attempt)
    : parent_window_(parent_window),
      on_message_(std::move(on_message)),
      on_created_(std::move(on_created)),
      attempt_(std::move(attempt)) {}

void webview2_com_handler::detach() {
  detached_ = true;
  on_message_ = nullptr;
  on_created_ = nullptr;
  attempt_ = nullptr;
}

HRESULT STDMETHODCALLTYPE webview2_com_handler::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (IsEqualIID(riid, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)) {
    *object = static_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(this);
  } else if (IsEqualIID(riid, IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)) {
    *object = static_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(this);
  } else if (IsEqualIID(riid, IID_ICoreWebView2WebMessageReceivedEventHandler)) {
    *object = static_cast<ICoreWebView2WebMessageReceivedEventHandler*>(this);
  } else if (IsEqualIID(riid, IID_ICoreWebView2PermissionRequestedEventHandler)) {
    *object = static_cast<ICoreWebView2PermissionRequestedEventHandler*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE webview2_com_handler::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE webview2_com_handler::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

void webview2_com_handler::try_create_environment() {
  if (!retry()) created(nullptr, nullptr);
}

bool webview2_com_handler::retry() {
  // Once the engine is torn down a late completion ends here: another series
  // of attempts would only hold the UI thread in pauses at shutdown.
  if (detached_) return false;
  while (attempts_made_ < kMaxAttempts) {
    ++attempts_made_;
    const HRESULT hr = attempt_ ? attempt_() : E_FAIL;
    if (SUCCEEDED(hr)) return true;
    if (hr == kInvalidStateResult) {
      // No further attempt; a completion should follow, but it may not.
      refused_at_ = GetTickCount64();
      return true;
    }
    g_attempt_pause(kAttemptDelayMs);
  }
  return false;
}

bool webview2_com_handler::give_up_if_unanswered(unsigned long long now) {
  if (detached_ || refused_at_ == 0 || now - refused_at_ < kAttemptBudgetMs) return false;
  refused_at_ = 0;
  created(nullptr, nullptr);
  return true;
}

void webview2_com_handler::created(ICoreWebView2Controller* controller, ICoreWebView2* webview) {
  if (on_created_) {
    // The callback may end the engine's wait; keep it alive while it runs.
    created_callback callback = on_created_;
    callback(controller, webview);
  }
}

HRESULT STDMETHODCALLTYPE webview2_com_handler::Invoke(HRESULT result, ICoreWebView2Environment* environment) {
  if (detached_) return S_OK;
  refused_at_ = 0;
  if (SUCCEEDED(result) && environment != nullptr &&
      SUCCEEDED(environment->CreateCoreWebView2Controller(parent_window_, this))) {
    return S_OK;
  }
  if (!retry()) created(nullptr, nullptr);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview2_com_handler::Invoke(HRESULT result, ICoreWebView2Controller* controller) {
  if (detached_) return S_OK;
  refused_at_ = 0;
  if (SUCCEEDED(result)) {
    ICoreWebView2* webview = nullptr;
    if (controller != nullptr && SUCCEEDED(controller->get_CoreWebView2(&webview)) && webview != nullptr) {
      EventRegistrationToken token{};
      webview->add_WebMessageReceived(this, &token);
      webview->add_PermissionRequested(this, &token);
      created(controller, webview);
      webview->Release();
    } else {
      created(nullptr, nullptr);
    }
    return S_OK;
  }
  // An aborted creation, or a runtime that refuses in its present state, will
  // not complete later: end the wait now instead of pumping forever.
  if (result == E_ABORT || result == kInvalidStateResult) {
    created(nullptr, nullptr);
    return S_OK;
  }
  if (!retry()) created(nullptr, nullptr);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview2_com_handler::Invoke(ICoreWebView2* /*sender*/,
                                                      ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (args == nullptr) return S_OK;
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;  // the page posted a non-string
  std::string message = text != nullptr ? mirelo::narrow(text) : std::string();
  LPWSTR source = nullptr;
  std::wstring source_url;
  if (SUCCEEDED(args->get_Source(&source)) && source != nullptr) source_url = source;
  CoTaskMemFree(source);
  const std::string source_text = mirelo::narrow(source_url);
  record_web_message(message, std::move(source_url));
  if (on_message_) {
    message_callback callback = on_message_;
    callback(message, source_text);
  }
  CoTaskMemFree(text);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview2_com_handler::Invoke(ICoreWebView2* /*sender*/,
                                                      ICoreWebView2PermissionRequestedEventArgs* args) {
  if (args == nullptr) return S_OK;
  COREWEBVIEW2_PERMISSION_KIND kind{};
  // Clipboard read is granted to the application's own pages only: any other
  // page the view may reach (a link, a redirect) gets the runtime's own
  // question, as does every other kind.
  if (FAILED(args->get_PermissionKind(&kind)) || kind != COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ) return S_OK;
  const auto allowed = event_hooks().clipboard_read_allowed;
  if (allowed == nullptr) return S_OK;
  LPWSTR uri = nullptr;
  const std::wstring page = SUCCEEDED(args->get_Uri(&uri)) && uri != nullptr ? std::wstring(uri) : std::wstring();
  CoTaskMemFree(uri);
  if (allowed(page)) args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  return S_OK;
}

}  // namespace webview::detail
