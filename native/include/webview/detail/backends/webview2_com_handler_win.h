#pragma once
// The main engine's one COM callback object: environment and controller
// completion during creation, then the main web view's page messages and
// permission requests. Each interface is its own sub-object.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "webview/detail/backends/webview2_api_win.h"

namespace webview::detail {

// The controller-completion HRESULT that ends creation attempts at once.
inline constexpr HRESULT kInvalidStateResult = static_cast<HRESULT>(0x8007139F);  // ERROR_INVALID_STATE

class webview2_com_handler final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   public ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                   public ICoreWebView2WebMessageReceivedEventHandler,
                                   public ICoreWebView2PermissionRequestedEventHandler {
 public:
  using message_callback = std::function<void(const std::string& message)>;
  // Called once with both pointers, or with nulls when creation gave up.
  using created_callback = std::function<void(ICoreWebView2Controller*, ICoreWebView2*)>;
  using attempt_function = std::function<HRESULT()>;

  // Starts with one reference, which the creator owns.
  webview2_com_handler(HWND parent_window, message_callback on_message, created_callback on_created,
                       attempt_function attempt);

  // The first attempts of a creation: up to the attempt limit, 200 ms apart,
  // stopping on success or ERROR_INVALID_STATE. When every one fails the
  // created callback runs with nulls. The retries in the callbacks share the
  // same counter.
  void try_create_environment();
  // The attempt usually needs this handler itself, so it may be set after
  // construction.
  void set_attempt(attempt_function attempt) { attempt_ = std::move(attempt); }

  // Forgets the callbacks, so that a late completion finds nothing to call
  // once the engine is gone (the runtime may still hold a reference).
  void detach();

  int attempts_made() const { return attempts_made_; }

  // IUnknown, shared by every sub-object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Environment created.
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) override;
  // Controller created.
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) override;
  // Page message.
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) override;
  // Permission request.
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) override;

  static constexpr int kMaxAttempts = 60;
  static constexpr DWORD kAttemptDelayMs = 200;

 private:
  ~webview2_com_handler() = default;
  // Further attempts after a failed completion; true when one was started.
  bool retry();
  void created(ICoreWebView2Controller* controller, ICoreWebView2* webview);

  HWND parent_window_;
  message_callback on_message_;
  created_callback on_created_;
  attempt_function attempt_;
  std::atomic<ULONG> references_{1};
  int attempts_made_ = 0;
};

}  // namespace webview::detail
