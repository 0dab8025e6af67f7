#pragma once
// One small COM object per browser event and window: it answers IUnknown and
// its one handler interface, counts its references on the UI thread (the
// runtime raises and releases browser events there) and hands each event to a
// plain function together with the window id it was made for.
#include <windows.h>

#include <new>
#include <string>
#include <type_traits>

#include "services/com_callback_win.h"
#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo {

template <typename Interface, const IID& kIid, typename Sender, typename Args>
class WindowEventHandler final : public ComUnknown<Interface, ULONG, NamedIid<kIid>> {
 public:
  using Callback = void (*)(const std::string& window_id, Sender* sender, Args* args);

  static WindowEventHandler* create(std::string window_id, Callback callback) {
    return new (std::nothrow) WindowEventHandler(std::move(window_id), callback);
  }

  HRESULT STDMETHODCALLTYPE Invoke(Sender* sender, Args* args) override {
    // No exception may cross into the runtime. Events without an arguments
    // interface (their news is read from the sender) get a null args.
    try {
      if (args || std::is_same_v<Args, IUnknown>) callback_(window_id_, sender, args);
    } catch (...) {
    }
    return S_OK;
  }

 private:
  WindowEventHandler(std::string window_id, Callback callback)
      : window_id_(std::move(window_id)), callback_(callback) {}
  ~WindowEventHandler() override = default;

  std::string window_id_;
  Callback callback_;
};

// Creates the handler, lets `add` register it and drops our reference and the
// token: the handler lives as long as the web view keeps it.
template <typename Handler, typename Add>
void add_window_event(const std::string& window_id, typename Handler::Callback callback, Add add) {
  Handler* handler = Handler::create(window_id, callback);
  if (!handler) return;
  EventRegistrationToken token{};
  add(handler, &token);
  handler->Release();
}

}  // namespace mirelo
