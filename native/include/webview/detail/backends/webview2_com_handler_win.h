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

// The pause between two creation attempts (Sleep by default). A test program
// may put its own in place to see every pause the attempts take.
using attempt_pause_function = void (*)(DWORD milliseconds);
void set_attempt_pause(attempt_pause_function pause);

class webview2_com_handler final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   public ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                   public ICoreWebView2WebMessageReceivedEventHandler,
                                   public ICoreWebView2PermissionRequestedEventHandler {
 public:
  // A page message and the URL of the document that sent it (UTF-8).
  using message_callback = std::function<void(const std::string& message, const std::string& source)>;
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

  // Ends the attempts and forgets the callbacks: a late completion, once the
  // engine is gone (the runtime may still hold a reference), does nothing.
  void detach();

  // An attempt refused with ERROR_INVALID_STATE makes no further attempt and
  // waits for a completion that may never come. Once the attempts' budget
  // has passed since then with none, the created callback runs with nulls;
  // true when it did. `now` is GetTickCount64().
  bool give_up_if_unanswered(unsigned long long now);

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
  // What all attempts with their pauses may take: about 12 s.
  static constexpr DWORD kAttemptBudgetMs = kMaxAttempts * kAttemptDelayMs;

 private:
  ~webview2_com_handler() = default;
  // Attempts until one is under way (true) or the limit is reached (false).
  bool retry();
  void created(ICoreWebView2Controller* controller, ICoreWebView2* webview);

  HWND parent_window_;
  message_callback on_message_;
  created_callback on_created_;
  attempt_function attempt_;
  std::atomic<ULONG> references_{1};
  int attempts_made_ = 0;
  unsigned long long refused_at_ = 0;  // tick of the refused attempt still unanswered; 0: none
  bool detached_ = false;
};

}  // namespace webview::detail
