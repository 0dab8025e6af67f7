#pragma once
// The line format of the stand-in runtime's control channel, shared by the
// stand-in and the test fixture that serves the channel. One line:
//   keyword TAB key=value TAB key=value ... LF
// Values are UTF-8 with backslash escapes for backslash, TAB, LF and CR, so a
// value can carry any script or path. Header-only: it is compiled into the
// stand-in DLLs and into the test-support library alike.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirelo::standin {

inline std::string escape_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

inline std::string unescape_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    char next = value[++i];
    switch (next) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: out += next;  // "\\" and any unknown escape keep the character
    }
  }
  return out;
}

// A parsed line. Fields keep their order for printing; lookups take the first.
struct Line {
  std::string keyword;
  std::vector<std::pair<std::string, std::string>> fields;

  bool has(std::string_view key) const {
    for (const auto& [k, v] : fields)
      if (k == key) return true;
    return false;
  }
  std::string get(std::string_view key, std::string fallback = {}) const {
    for (const auto& [k, v] : fields)
      if (k == key) return v;
    return fallback;
  }
  Line& add(std::string key, std::string value) {
    fields.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  // The wire form without the LF.
  std::string text() const {
    std::string out = keyword;
    for (const auto& [k, v] : fields) out += "\t" + k + "=" + escape_value(v);
    return out;
  }
};

// A field without '=' becomes a key with an empty value.
inline Line parse_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  Line line;
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    size_t tab = text.find('\t', start);
    std::string_view part = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (first) {
      line.keyword = std::string(part);
      first = false;
    } else if (!part.empty()) {
      size_t eq = part.find('=');
      if (eq == std::string_view::npos)
        line.fields.emplace_back(std::string(part), std::string());
      else
        line.fields.emplace_back(std::string(part.substr(0, eq)), unescape_value(part.substr(eq + 1)));
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return line;
}

}  // namespace mirelo::standin
