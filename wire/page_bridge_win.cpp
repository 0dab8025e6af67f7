#include "wire/page_bridge_win.h"

#include "launcher/diag.h"
#include "launcher/state_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/engine_base.hh"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"
#include "wire/page_bridge.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"
#include "wire/url_origin.h"

namespace mirelo {
namespace {

// The origin of the page whose message made the call now running, carried
// with the call from the moment the message arrived.
std::string call_origin() {
  const webview::detail::engine_base* engine = state().engine;
  const std::string source = engine != nullptr ? engine->call_source() : std::string();
  return source.empty() ? "null" : url_origin(source);
}

}  // namespace

void invoke_handler(const char* id_text, const char* args_text, void*) {
  const std::string id = id_text ? id_text : "";
  std::string args = args_text && *args_text ? args_text : "[]";
  // The launcher, not the page, decides that the origin is the last element.
  if (!is_main_call_id(id) || !is_argument_array(args)) return;
  args = append_origin(args, call_origin());
  if (launcher_debug()) {
    // A secrets call's arguments hold the secret itself: keep them off stderr,
    // and with them every call whose method cannot be read for certain.
    if (is_printable_call(args)) {
      diag("CALL %s %s\n", id.c_str(), args.c_str());
    } else {
      diag("CALL %s [redacted]\n", id.c_str());
    }
  }
  send_line("CALL " + id + " " + args);
}

void answer_request(const std::string& id, bool failed, const std::string& json) {
  const AnswerTarget target = classify_answer_id(id);
  switch (target.kind) {
    case AnswerTarget::backend_query:
      send_line("GOT " + target.number + " " + json);
      return;
    case AnswerTarget::secondary_window:
      eval_in_window(target.window, secondary_resolve_script(target.number, failed, json));
      return;
    case AnswerTarget::main_window:
      if (state().engine != nullptr) state().engine->resolve(id, failed ? 1 : 0, json);
      return;
    case AnswerTarget::ignored:
      return;
  }
}

void eval_in_window(const std::string& window_id, const std::string& script) {
  WindowEntry* entry = lookup_window(window_id);
  if (entry == nullptr) return;
  // Until the first navigation completes, a script would run in the
  // about:blank document that the navigation replaces.
  if (entry->webview != nullptr && entry->page_ready) {
    entry->webview->ExecuteScript(widen(script).c_str(), nullptr);
  } else {
    entry->pending_scripts.push_back(script);
  }
}

void run_command(Engine*, RetRecord& rec) { answer_request(rec.seq, rec.status != 0, rec.json); }

void run_command(Engine* engine, EvalRecord& rec) {
  if (rec.window == "main" || rec.window == "*") {
    if (engine != nullptr) engine->eval(rec.script);
    if (rec.window == "main") return;
    for (auto& [id, entry] : window_registry()) eval_in_window(id, rec.script);
    return;
  }
  eval_in_window(rec.window, rec.script);
}

}  // namespace mirelo
