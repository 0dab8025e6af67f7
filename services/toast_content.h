#pragma once
// The text side of a notification: the toast XML with its buttons and reply
// field, the balloon's text, and the lines a toast activation reports. None
// of it needs Windows, so all of it is tested natively.
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

struct ToastContent {
  std::string title, body, subtitle;
  bool sound = false;
  std::string actions;  // JSON array of action objects, as it came off the wire
};

// "&", "<", ">", the double and the single quote as XML entities.
std::string xml_escape(std::string_view text);

// The string value of `key` in a JSON object text, found by a plain search
// for the quoted key; \n, \r and \t are decoded, any other escaped character
// stands for itself (no \u). None when the value is not a string.
std::optional<std::string> json_string_field(std::string_view object, std::string_view key);

// The whole <toast> document, UTF-8.
std::string toast_xml(const ToastContent& content);

// The balloon's text: the body, or subtitle + LF + body with a subtitle. An
// empty text would remove the balloon instead of showing it, so a
// notification with neither falls back to its title.
std::string balloon_text(const ToastContent& content);

// What a toast activation reports. `arguments` are the activation arguments
// ("action:<id>" for a button); `reply` the text of the reply field, when the
// toast had one and it was filled.
std::string toast_activation_line(std::string_view notification_id, std::string_view arguments, std::string_view reply);

// Backslash, LF, TAB and CR as \\, \n, \t and \r, so that the reply stays on
// one line.
std::string escape_reply(std::string_view reply);

}  // namespace mirelo
