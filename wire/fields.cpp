/*
 * Splits argument text at TABs, undoes escapes and picks out single tokens; unescaping before
 * splitting would turn an escaped TAB into a separator.
 */
#include "wire/fields.h"

namespace mirelo {

std::vector<std::string> split_fields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos) {
      // After a trailing TAB start equals text.size(), which substr accepts: "a" plus TAB gives
      // "a" and "".
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, tab - start));
    start = tab + 1;
  }
}

std::string unescape_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The second test keeps text[++i] below within the text.
    if (c != '\\' || i + 1 == text.size()) {
      out.push_back(c);
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      default: out.push_back(next); break;
    }
  }
  return out;
}

std::string first_token(std::string_view line, std::size_t position) {
  if (position >= line.size()) return {};
  std::string_view rest = line.substr(position);
  // Without a space find gives npos, which substr cuts to the rest.
  return std::string(rest.substr(0, rest.find(' ')));
}

}  // namespace mirelo
