#pragma once
// The Windows backend of the engine: the main top-level window, the child
// widget that hosts the WebView2 controller, and a message-only window whose
// queue carries closures onto the UI thread.
#include <windows.h>

#include <functional>
#include <string>

#include "launcher/ui_queue_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/engine_base.hh"

namespace webview::detail {

class webview2_com_handler;

// Registered scripts keep the id WebView2 returned (empty when registration
// failed) and the UTF-16 code.
class user_script::impl {
 public:
  impl(std::wstring script_id, std::wstring script_code) : id(std::move(script_id)), code(std::move(script_code)) {}
  std::wstring id;
  std::wstring code;
};

class win32_edge_engine final : public engine_base {
 public:
  // Without a parent window the engine creates and owns its top-level window.
  // `parent` may also be the address of a window handle. Raises
  // webview::exception when creation fails; everything made so far is undone.
  win32_edge_engine(bool debug, void* parent);
  ~win32_edge_engine() override;

  noresult navigate_impl(const std::string& url) override;
  result<void*> window_handle() const override;
  result<void*> widget_handle() const override;
  result<void*> controller_handle() const override;
  noresult run() override;
  noresult terminate() override;
  noresult dispatch(std::function<void()> closure) override;
  noresult set_title(const std::string& title) override;
  noresult set_size_impl(int width, int height, int hint) override;
  noresult set_html(const std::string& html) override;
  noresult eval(const std::string& js) override;
  user_script add_user_script_impl(const std::string& js) override;
  void remove_all_user_scripts(const std::list<user_script>& scripts) override;
  bool same_user_script(const user_script& first, const user_script& second) override;
  void run_event_loop_while(std::function<bool()> predicate) override;

  // The main web view (one reference held by the engine), null before embed.
  ICoreWebView2* webview() const { return webview_; }

 private:
  noresult embed(HWND widget, bool debug);
  void create_windows();
  void teardown();

  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK widget_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK message_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT on_window_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  bool com_initialised_ = false;
  HWND window_ = nullptr;
  HWND widget_ = nullptr;
  HWND message_window_ = nullptr;
  POINT min_size_{0, 0};  // unscaled, as the caller passed them; 0 means unset
  POINT max_size_{0, 0};
  DWORD ui_thread_id_ = 0;
  ICoreWebView2* webview_ = nullptr;
  ICoreWebView2Controller* controller_ = nullptr;
  webview2_com_handler* com_handler_ = nullptr;
  HMODULE loader_ = nullptr;
  int dpi_ = 0;
  bool window_shown_ = false;
  // The dispatch queue: loss-free, woken by one WM_APP on the message window.
  mirelo::UiTaskQueue queue_;
};

}  // namespace webview::detail
