#include "webview/detail/backends/webview2_com_handler_win.h"

#include "webview/detail/recent_web_messages.hh"
#include "wire/unicode_win.h"

namespace webview::detail {

webview2_com_handler::webview2_com_handler(HWND parent_window, message_callback on_message,
                                           created_callback on_created, attempt_function attempt)
    : parent_window_(parent_window),
      on_message_(std::move(on_message)),
      on_created_(std::move(on_created)),
      attempt_(std::move(attempt)) {}

void webview2_com_handler::detach() {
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
  while (attempts_made_ < kMaxAttempts) {
    ++attempts_made_;
    const HRESULT hr = attempt_ ? attempt_() : E_FAIL;
    if (SUCCEEDED(hr) || hr == kInvalidStateResult) return;
    Sleep(kAttemptDelayMs);
  }
  created(nullptr, nullptr);
}

bool webview2_com_handler::retry() {
  while (attempts_made_ < kMaxAttempts) {
    ++attempts_made_;
    const HRESULT hr = attempt_ ? attempt_() : E_FAIL;
    if (SUCCEEDED(hr) || hr == kInvalidStateResult) return true;
    Sleep(kAttemptDelayMs);
  }
  return false;
}

void webview2_com_handler::created(ICoreWebView2Controller* controller, ICoreWebView2* webview) {
  if (on_created_) {
    // The callback may end the engine's wait; keep it alive while it runs.
    created_callback callback = on_created_;
    callback(controller, webview);
  }
}

HRESULT STDMETHODCALLTYPE webview2_com_handler::Invoke(HRESULT result, ICoreWebView2Environment* environment) {
  if (SUCCEEDED(result) && environment != nullptr &&
      SUCCEEDED(environment->CreateCoreWebView2Controller(parent_window_, this))) {
    return S_OK;
  }
  if (!retry()) created(nullptr, nullptr);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview2_com_handler::Invoke(HRESULT result, ICoreWebView2Controller* controller) {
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
  record_web_message(message, std::move(source_url));
  if (on_message_) {
    message_callback callback = on_message_;
    callback(message);
  }
  CoTaskMemFree(text);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE webview2_com_handler::Invoke(ICoreWebView2* /*sender*/,
                                                      ICoreWebView2PermissionRequestedEventArgs* args) {
  if (args == nullptr) return S_OK;
  COREWEBVIEW2_PERMISSION_KIND kind{};
  // Clipboard read is granted; every other kind keeps the runtime's own handling.
  if (SUCCEEDED(args->get_PermissionKind(&kind)) && kind == COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ) {
    args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  }
  return S_OK;
}

}  // namespace webview::detail
