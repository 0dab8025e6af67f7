/*
 * Builds the toast XML from a ToastContent and turns a later activation back into one line of
 * text. toast_xml() cuts the actions text into objects, reads their fields by text search and
 * writes buttons whose arguments hold the action id behind an "action:" prefix.
 * toast_activation_line() checks for the same prefix to tell a button from a plain click, so the
 * two must change together. Content text is XML-escaped on its way into the document, and the
 * reply is backslash-escaped on its way out.
 */
#include "services/toast_content.h"

#include <cstddef>
#include <vector>

namespace mirelo {

// Works byte by byte in a single pass, so the ampersands it writes are not escaped again. UTF-8
// sequences pass through whole, since their bytes are never ASCII.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> json_string_field(std::string_view object, std::string_view key) {
  const std::string quoted = std::string("\"") + std::string(key) + "\"";
  const size_t at = object.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  size_t i = object.find(':', at + quoted.size());
  if (i == std::string_view::npos) return std::nullopt;
  ++i;
  while (i < object.size() && (object[i] == ' ' || object[i] == '\t')) ++i;
  if (i >= object.size() || object[i] != '"') return std::nullopt;
  std::string value;
  for (++i; i < object.size() && object[i] != '"'; ++i) {
    char c = object[i];
    if (c == '\\' && i + 1 < object.size()) {
      // Stepping onto the escaped character here keeps an escaped quote from ending the loop: a\"b
      // is read as a"b.
      c = object[++i];
      if (c == 'n')
        c = '\n';
      else if (c == 'r')
        c = '\r';
      else if (c == 't')
        c = '\t';
    }
    value += c;
  }
  return value;
}

namespace {

// The top-level {...} objects of the actions text, in order; braces inside
// strings do not count.
std::vector<std::string_view> top_level_objects(std::string_view text) {
  std::vector<std::string_view> objects;
  int depth = 0;
  bool in_string = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so that an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      if (depth++ == 0) start = i;
    } else if (c == '}' && depth > 0) {
      // Only the brace that brings the depth back to 0 closes an object: [{"a":{}},{}] yields
      // {"a":{}} and {}. The depth check above ignores a stray closing brace.
      if (--depth == 0) objects.push_back(text.substr(start, i - start + 1));
    }
  }
  return objects;
}

// "reply" followed, past its colon and any spaces or tabs, by true.
bool asks_for_reply(std::string_view object) {
  const size_t at = object.find("\"reply\"");
  if (at == std::string_view::npos) return false;
  // 7 is the length of "reply" with its two quotes.
  size_t i = object.find(':', at + 7);
  if (i == std::string_view::npos) return false;
  ++i;
  while (i < object.size() && (object[i] == ' ' || object[i] == '\t')) ++i;
  // i is at most object.size(), for which substr gives an empty view instead of throwing.
  return object.substr(i, 4) == "true";
}

}  // namespace

std::string toast_xml(const ToastContent& content) {
  std::string xml = "<toast><visual><binding template=\"ToastGeneric\">";
  xml += std::string("<text>") + xml_escape(content.title) + "</text>";
  if (!content.body.empty()) xml += std::string("<text>") + xml_escape(content.body) + "</text>";
  if (!content.subtitle.empty()) xml += std::string("<text>") + xml_escape(content.subtitle) + "</text>";
  xml += "</binding></visual>";

  // Collected apart so that the input comes before all buttons, wherever the object asking for it
  // stands.
  std::string inputs, buttons;
  bool reply_field = false;
  for (std::string_view object : top_level_objects(content.actions)) {
    const std::optional<std::string> id = json_string_field(object, "id");
    // Without an id there would be nothing to report when the button is pressed, so the object
    // gets no button.
    if (!id) continue;
    const std::string title = json_string_field(object, "title").value_or(*id);
    const std::string arguments = std::string("action:") + *id;
    buttons += std::string("<action content=\"") + xml_escape(title) + "\" arguments=\"" + xml_escape(arguments) + "\"";
    if (asks_for_reply(object)) {
      // All reply buttons share one field, whose placeholder comes from the first object that asks
      // for a reply; later ones just refer to it.
      if (!reply_field) {
        inputs += "<input id=\"reply\" type=\"text\" placeHolderContent=\"" +
                  xml_escape(json_string_field(object, "placeholder").value_or("")) + "\"/>";
        reply_field = true;
      }
      buttons += " hint-inputId=\"reply\"";
    }
    buttons += "/>";
  }
  if (!inputs.empty() || !buttons.empty()) xml += std::string("<actions>") + inputs + buttons + "</actions>";
  if (!content.sound) xml += "<audio silent=\"true\"/>";
  xml += "</toast>";
  return xml;
}

std::string balloon_text(const ToastContent& content) {
  std::string text = content.subtitle.empty() ? content.body : content.subtitle + "\n" + content.body;
  return text.empty() ? content.title : text;
}

std::string escape_reply(std::string_view reply) {
  std::string out;
  out.reserve(reply.size());
  for (char c : reply) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string toast_activation_line(std::string_view notification_id, std::string_view arguments,
                                  std::string_view reply) {
  constexpr std::string_view kAction = "action:";
  // With notification 7 and reply "ok", "action:open" gives NOTIFYACTION 7, TAB, open, TAB, ok. An
  // empty reply still leaves the last TAB in place. Arguments shorter than the prefix compare
  // unequal and report a click.
  if (arguments.substr(0, kAction.size()) != kAction) return std::string("NOTIFYCLICK ") + std::string(notification_id);
  return std::string("NOTIFYACTION ") + std::string(notification_id) + "\t" +
         std::string(arguments.substr(kAction.size())) + "\t" + escape_reply(reply);
}

}  // namespace mirelo
