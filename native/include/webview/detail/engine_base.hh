#pragma once
// The platform-neutral half of the web view engine: bound native functions,
// start-up scripts, page messages and answers to them, default sizing and the
// window count. The Windows backend (detail/backends/win32_edge_engine_win.h)
// supplies the windows, the browser control and the UI-thread queue.
//
// Everything here runs on the UI thread except dispatch(), which any thread
// may call.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "webview/errors.hh"

namespace webview::detail {

// Size hints of set_size.
enum size_hint : int {
  hint_none = 0,   // set the client size, window resizable
  hint_min = 1,    // set the minimum size
  hint_max = 2,    // set the maximum size
  hint_fixed = 3,  // set the client size, window not resizable
};

// One script that runs in every new document before the page's own scripts.
// The backend's impl holds what the browser returned for it (its script id).
class user_script {
 public:
  class impl;
  using impl_deleter = void (*)(impl*);
  using impl_ptr = std::unique_ptr<impl, impl_deleter>;

  user_script(std::string code, impl_ptr script_impl) : code_(std::move(code)), impl_(std::move(script_impl)) {}

  const std::string& get_code() const { return code_; }
  impl* get_impl() const { return impl_.get(); }
  // Takes the code and impl of `other` (the old impl goes through its deleter).
  void replace_with(user_script&& other) {
    code_ = std::move(other.code_);
    impl_ = std::move(other.impl_);
  }

 private:
  std::string code_;
  impl_ptr impl_;
};

// A bound function's callback: call id, request text (the JSON array of the
// call's arguments) and the opaque argument given at bind time.
using binding_t = std::function<void(const std::string& id, const std::string& request, void* arg)>;

struct binding_ctx {
  binding_t callback;
  void* arg = nullptr;
};

class engine_base {
 public:
  engine_base(const engine_base&) = delete;
  engine_base& operator=(const engine_base&) = delete;

  // Virtual operations, in this order on purpose (slots 0 and 1 are the
  // destructors).
  virtual ~engine_base();
  virtual noresult navigate_impl(const std::string& url) = 0;
  virtual result<void*> window_handle() const = 0;
  virtual result<void*> widget_handle() const = 0;
  virtual result<void*> controller_handle() const = 0;
  virtual noresult run() = 0;
  virtual noresult terminate() = 0;
  // Queues `closure` to run later on the UI thread, in posting order.
  virtual noresult dispatch(std::function<void()> closure) = 0;
  virtual noresult set_title(const std::string& title) = 0;
  virtual noresult set_size_impl(int width, int height, int hint) = 0;
  virtual noresult set_html(const std::string& html) = 0;
  virtual noresult eval(const std::string& js) = 0;
  // Appends a registered script to the list; returns its entry.
  virtual user_script* add_user_script(const std::string& js);
  // Registers one script with the browser (the list is not touched).
  virtual user_script add_user_script_impl(const std::string& js) = 0;
  virtual void remove_all_user_scripts(const std::list<user_script>& scripts) = 0;
  virtual bool same_user_script(const user_script& first, const user_script& second) = 0;
  // Re-registers every listed script in list order, `old` replaced by new_js;
  // returns the entry that matched `old`, or null.
  virtual user_script* replace_user_script(const user_script& old, const std::string& new_js);
  // A page message sent by the document at `source` (its URL, UTF-8; empty
  // when unknown): calls the bound function it names, later, from dispatch.
  virtual void on_message(const std::string& message, const std::string& source);
  virtual void increment_window_count();
  // Lowers the count when non-zero; terminates when it was or becomes zero,
  // unless skip_terminate.
  virtual void decrement_window_count(bool skip_terminate);
  // Pumps the UI loop while predicate() holds; a WM_QUIT taken here ends it.
  virtual void run_event_loop_while(std::function<bool()> predicate) = 0;

  // Engine-level operations built on the slots.
  noresult navigate(const std::string& url);  // empty url: about:blank
  noresult set_size(int width, int height, int hint);
  noresult add_init_script(const std::string& js);
  noresult bind(const std::string& name, binding_t callback, void* arg);
  // Answers call `id` in the page; status 0 resolves, anything else rejects.
  noresult resolve(const std::string& id, int status, const std::string& result);

  // The process-wide count of engine-owned top-level windows.
  static std::int32_t window_count();

  const std::list<user_script>& user_scripts() const { return user_scripts_; }

  // While a bound function runs: the URL of the document whose message made
  // the call (empty when unknown). It travels with the call from the moment
  // the message arrived, so no number of messages in between can lose it.
  const std::string& call_source() const { return call_source_; }

 protected:
  explicit engine_base(bool owns_window) : owns_window_(owns_window) {}

  // Queues the 640 x 480 default size unless a size is set before it runs.
  void dispatch_size_default();
  // Runs every closure queued so far.
  void deplete_run_loop_event_queue();
  // Drops scripts and bindings (the impls go through their deleters).
  void drop_scripts_and_bindings();

  bool owns_window_ = false;
  bool init_scripts_added_ = false;
  // A size has been set, or default sizing is held back.
  bool size_settled_ = false;

 private:
  std::map<std::string, binding_ctx> bindings_;
  user_script* bind_script_ = nullptr;  // entry of user_scripts_, or null
  std::list<user_script> user_scripts_;
  std::string call_source_;
};

// The page-side text that announces every bound name (in map order).
std::string bind_script_text(const std::map<std::string, binding_ctx>& bindings);

}  // namespace webview::detail
