/*
 * Checks and builds the texts that pass between pages and the backend, without touching a window
 * or the pipe. On the way out, a call's arguments are checked as an array and get the page's
 * origin appended, or a secondary window's message becomes a whole CALL line. On the way back, the
 * answer's id alone decides the destination, so the id forms must stay distinguishable.
 */
#include "wire/page_bridge.h"

#include "webview/json.hh"
#include "wire/json_quote.h"

namespace mirelo {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_main_call_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!is_hex(c)) return false;
  return true;
}

std::string call_id_marker(std::string_view id) { return "\"id\":\"" + std::string(id) + "\""; }

bool is_argument_array(std::string_view args) {
  const std::string_view t = trim(args);
  // Only the outer brackets are checked; the elements between them are not parsed.
  return t.empty() || (t.size() >= 2 && t.front() == '[' && t.back() == ']');
}

std::string append_origin(std::string_view args, std::string_view origin) {
  if (args.size() <= 1 || args.back() != ']') return std::string(args);
  std::string out(args.substr(0, args.size() - 1));
  const size_t open = out.find('[');
  // Decides on the comma: "[1]" is cut to "[1" and needs one before the origin, while "[ ]" is cut
  // to "[ " and takes none.
  const bool only_space = open != std::string::npos && trim(std::string_view(out).substr(open + 1)).empty();
  if (!only_space) out.push_back(',');
  out += json_quote(origin);
  out.push_back(']');
  return out;
}

bool is_printable_call(std::string_view args) {
  // Two steps, because the first argument is itself a string of JSON: element 0 is taken out, then
  // its method is looked up.
  const std::string payload = webview::detail::json_parse(args, "", 0);
  const std::string method = webview::detail::json_parse(payload, "method", 0);
  return !method.empty() && method.rfind("secrets.", 0) != 0;
}

AnswerTarget classify_answer_id(std::string_view id) {
  AnswerTarget target;
  // Hexadecimal call ids hold neither 'q' nor ':', so they match neither this form nor the next.
  if (id.size() >= 2 && id[0] == 'q' && all_digits(id.substr(1))) {
    target.kind = AnswerTarget::backend_query;
    target.number = std::string(id.substr(1));
    return target;
  }
  const size_t colon = id.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view seq = id.substr(colon + 1);
    // The cut is at the first colon, so "a:b:7" leaves "b:7", which is not all digits, and the
    // target stays ignored.
    if (!all_digits(seq)) return target;
    target.kind = AnswerTarget::secondary_window;
    target.window = std::string(id.substr(0, colon));
    target.number = std::string(seq);
    return target;
  }
  target.kind = AnswerTarget::main_window;
  return target;
}

std::string secondary_resolve_script(std::string_view seq, bool failed, std::string_view json) {
  // seq goes in unquoted as a number, so it must be digits only, as classify_answer_id ensures for
  // this kind.
  return "window.__mireloResolve(" + std::string(seq) + (failed ? ",false," : ",true,") + json_quote(json) + ")";
}

std::optional<std::string> secondary_call_line(std::string_view window_id, std::string_view message,
                                               std::string_view origin) {
  const size_t colon = message.find(':');
  // The colon's index equals the length of seq, hence the bounds 1 to 15.
  if (colon == std::string_view::npos || colon == 0 || colon > 15) return std::nullopt;
  const std::string_view seq = message.substr(0, colon);
  if (!all_digits(seq)) return std::nullopt;
  // Later colons stay in the payload: "7:a:b" from window w gives CALL w:7 with "a:b" as the first
  // element.
  return "CALL " + std::string(window_id) + ":" + std::string(seq) + " [" + json_quote(message.substr(colon + 1)) +
         "," + json_quote(origin) + "]";
}

}  // namespace mirelo
