#include "webview/detail/engine_base.hh"

#include <utility>

#include "webview/json.hh"

namespace webview::detail {
namespace {

std::atomic<std::int32_t> g_window_count{0};

}  // namespace

engine_base::~engine_base() = default;

std::int32_t engine_base::window_count() { return g_window_count.load(); }

void engine_base::increment_window_count() { g_window_count.fetch_add(1); }

void engine_base::decrement_window_count(bool skip_terminate) {
  std::int32_t count = g_window_count.load();
  bool reached_zero = count == 0;
  while (count != 0) {
    if (g_window_count.compare_exchange_weak(count, count - 1)) {
      reached_zero = count - 1 == 0;
      break;
    }
  }
  if (reached_zero && !skip_terminate) (void)terminate();
}

noresult engine_base::navigate(const std::string& url) { return navigate_impl(url.empty() ? "about:blank" : url); }

noresult engine_base::set_size(int width, int height, int hint) {
  noresult r = set_size_impl(width, height, hint);
  size_settled_ = true;
  return r;
}

noresult engine_base::add_init_script(const std::string& js) {
  add_user_script(js);
  return {};
}

user_script* engine_base::add_user_script(const std::string& js) {
  user_scripts_.push_back(add_user_script_impl(js));
  return &user_scripts_.back();
}

user_script* engine_base::replace_user_script(const user_script& old, const std::string& new_js) {
  if (user_scripts_.empty()) return nullptr;
  remove_all_user_scripts(user_scripts_);
  // The entry itself when `old` is one of ours; otherwise the first with the
  // same script id. (Failed registrations all share the empty id.)
  const user_script* target = nullptr;
  for (const user_script& entry : user_scripts_) {
    if (&entry == &old) target = &entry;
  }
  if (target == nullptr) {
    for (const user_script& entry : user_scripts_) {
      if (same_user_script(entry, old)) {
        target = &entry;
        break;
      }
    }
  }
  user_script* matched = nullptr;
  // Every script is registered again so that the run order in new documents
  // stays the list order.
  for (user_script& entry : user_scripts_) {
    const bool is_old = &entry == target;
    user_script fresh = add_user_script_impl(is_old ? new_js : entry.get_code());
    entry.replace_with(std::move(fresh));
    if (is_old) matched = &entry;
  }
  return matched;
}

std::string bind_script_text(const std::map<std::string, binding_ctx>& bindings) {
  std::string names = "[";
  bool first = true;
  for (const auto& [name, ctx] : bindings) {
    if (!first) names += ",";
    first = false;
    names += json_escape(name);
  }
  names += "]";
  return "(function() {\n  'use strict';\n  var methods = " + names +
         ";\n  methods.forEach(function(name) {\n    window.__webview__.onBind(name);\n  });\n})()";
}

noresult engine_base::bind(const std::string& name, binding_t callback, void* arg) {
  if (bindings_.count(name) != 0) return error_info(error_code::already_bound, "");
  bindings_.emplace(name, binding_ctx{std::move(callback), arg});
  const std::string script = bind_script_text(bindings_);
  if (bind_script_ != nullptr) {
    bind_script_ = replace_user_script(*bind_script_, script);
  } else {
    bind_script_ = add_user_script(script);
  }
  // The page already loaded gets the new function at once.
  (void)eval("if (window.__webview__) {\nwindow.__webview__.onBind(" + json_escape(name) + ")\n}");
  return {};
}

void engine_base::on_message(const std::string& message, const std::string& source) {
  const std::string id = json_parse(message, "id", 0);
  const std::string method = json_parse(message, "method", 0);
  // The raw JSON text of "params", never unescaped: a string there must stay a
  // string, so that the bridge can tell it from an array.
  std::string params;
  json_span params_span;
  if (json_scan(message.data(), message.size(), "params", 6, &params_span))
    params.assign(params_span.start, params_span.length);
  auto found = bindings_.find(method);
  if (found == bindings_.end()) return;
  // Bound callbacks never run inside the browser's event.
  (void)dispatch([this, callback = found->second.callback, arg = found->second.arg, id, params, source]() {
    // A bound function may pump messages and so run another call inside it:
    // the outer call's source comes back afterwards.
    struct restore {
      std::string& slot;
      std::string outer;
      ~restore() { slot = std::move(outer); }
    } restore_source{call_source_, std::exchange(call_source_, source)};
    callback(id, params, arg);
  });
}

noresult engine_base::resolve(const std::string& id, int status, const std::string& result) {
  const std::string result_text = result.empty() ? "undefined" : json_escape(result);
  const std::string js =
      "window.__webview__.onReply(" + json_escape(id) + ", " + std::to_string(status) + ", " + result_text + ")";
  return dispatch([this, js]() { (void)eval(js); });
}

void engine_base::dispatch_size_default() {
  if (!owns_window_ || !init_scripts_added_) return;
  (void)dispatch([this]() {
    if (size_settled_) return;
    (void)set_size(640, 480, hint_none);
  });
}

void engine_base::deplete_run_loop_event_queue() {
  bool done = false;
  if (dispatch([&done]() { done = true; }).has_error()) return;
  run_event_loop_while([&done]() { return !done; });
}

void engine_base::drop_scripts_and_bindings() {
  bind_script_ = nullptr;
  user_scripts_.clear();
  bindings_.clear();
}

}  // namespace webview::detail
