#pragma once
// The engine's own JSON helpers for the text it exchanges with the page: an
// escaper for bound names, call ids and results, and a scanner that pulls one
// member or element out of a message without building a tree. The wire's
// escaping (wire/json_quote.h) is a different routine with different rules.
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace webview::detail {

// UTF-8 text as JSON string content, quoted when add_quotes is set. Bytes of
// 127 and above are copied unchanged, so UTF-8 passes through untouched.
inline std::string json_escape(std::string_view text, bool add_quotes = true) {
  static const char hex[] = "0123456789abcdef";
  auto escaped_letter = [](unsigned char c) -> char {
    switch (c) {
      case '"': return '"';
      case '\\': return '\\';
      case '\b': return 'b';
      case '\t': return 't';
      case '\n': return 'n';
      case '\f': return 'f';
      case '\r': return 'r';
      default: return 0;
    }
  };
  std::size_t required_length = add_quotes ? 2 : 0;
  for (unsigned char c : text) {
    if (escaped_letter(c) != 0) {
      required_length += 2;
    } else if (c < 32) {
      required_length += 6;
    } else {
      required_length += 1;
    }
  }
  std::string result;
  result.reserve(required_length);
  if (add_quotes) result += '"';
  for (unsigned char c : text) {
    if (char letter = escaped_letter(c)) {
      result += '\\';
      result += letter;
    } else if (c < 32) {
      result += "\\u00";
      result += hex[c >> 4];
      result += hex[c & 0xF];
    } else {
      result += static_cast<char>(c);
    }
  }
  if (add_quotes) result += '"';
  assert(required_length == result.size());
  return result;
}

// The raw bytes of one value: quotes and brackets included.
struct json_span {
  const char* start = nullptr;
  std::size_t length = 0;
};

// Finds the value that follows the first key equal to `key` (byte compare of
// the key's raw bytes, no unescaping) directly inside the outermost object, or,
// when key is null, the `key_length_or_index`-th value directly inside the
// outermost object or array (keys count as values). Returns false when the
// text ends first or holds a byte the scanner rejects.
inline bool json_scan(const char* text, std::size_t length, const char* key,
                      std::size_t key_length_or_index, json_span* out) {
  enum class state { value, literal, string, escape, utf8 };
  state st = state::value;
  int depth = 0;
  std::size_t counter = key != nullptr ? 1 : key_length_or_index;
  const std::size_t key_length = key != nullptr ? key_length_or_index : 0;
  const char* candidate = nullptr;  // start of a key candidate token
  const char* found = nullptr;      // start of the sought value
  int utf8_left = 0;

  auto token_start = [&](const char* at) {
    if (depth != 1) return;
    if (counter == 0) {
      found = at;
    } else if (key != nullptr && counter == 1) {
      candidate = at;
    } else {
      --counter;
    }
  };
  // `last` is the token's last byte; true when the value is complete.
  auto token_end = [&](const char* last) -> bool {
    if (depth != 1) return false;
    if (found != nullptr && counter == 0) {
      out->start = found;
      out->length = static_cast<std::size_t>(last - found) + 1;
      return true;
    }
    if (candidate != nullptr) {
      const bool quoted = *candidate == '"' && last > candidate && *last == '"';
      const std::size_t inner = quoted ? static_cast<std::size_t>(last - candidate) - 1 : 0;
      counter = (quoted && inner == key_length && std::memcmp(candidate + 1, key, key_length) == 0) ? 0 : 2;
      candidate = nullptr;
    }
    return false;
  };
  // Shared by the string state and the tail of the literal state.
  auto string_byte = [&](const char* at) -> int {  // 1 done, -1 reject, 0 go on
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c < 0x20 || (c >= 0x7F && c <= 0xBF)) return -1;
    if (c == '"') {
      st = state::value;
      return token_end(at) ? 1 : 0;
    }
    if (c == '\\') {
      st = state::escape;
    } else if (c >= 0xC0 && c <= 0xDF) {
      utf8_left = 1, st = state::utf8;
    } else if (c >= 0xE0 && c <= 0xEF) {
      utf8_left = 2, st = state::utf8;
    } else if (c >= 0xF0 && c <= 0xF6) {
      utf8_left = 3, st = state::utf8;
    } else {
      st = state::string;
    }
    return 0;
  };

  for (std::size_t i = 0; i < length; ++i) {
    const char* at = text + i;
    const unsigned char c = static_cast<unsigned char>(*at);
    switch (st) {
      case state::value:
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ':') break;
        if (c == '"') {
          token_start(at);
          st = state::string;
        } else if (c == '{' || c == '[') {
          token_start(at);
          ++depth;
        } else if (c == '}' || c == ']') {
          --depth;
          if (token_end(at)) return true;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == 't' || c == 'f' || c == 'n') {
          token_start(at);
          st = state::literal;
        } else {
          return false;
        }
        break;
      case state::literal:
        if (c == ' ' || c == ',' || c == ':' || c == ']' || c == '}') {
          st = state::value;
          if (token_end(at - 1)) return true;
          --i;  // read this byte again between tokens
          break;
        }
        if (c < 0x20 || c > 0x7E) return false;
        if (int r = string_byte(at)) {
          if (r < 0) return false;
          return true;
        }
        if (st == state::string) st = state::literal;
        break;
      case state::string:
        if (int r = string_byte(at)) {
          if (r < 0) return false;
          return true;
        }
        break;
      case state::escape:
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't' ||
            c == 'u') {
          st = state::string;
        } else {
          return false;
        }
        break;
      case state::utf8:
        if (c < 0x80 || c > 0xBF) return false;
        if (--utf8_left == 0) st = state::string;
        break;
    }
  }
  return false;
}

// One member (non-empty key) or element (empty key, 0-based index) of a JSON
// text. A string comes back unescaped; any other value as its raw text. Not
// found, or a string with an escape this helper does not decode (\u included),
// gives an empty string.
inline std::string json_parse(std::string_view text, std::string_view key, std::size_t index) {
  json_span span;
  const bool found = key.empty() ? json_scan(text.data(), text.size(), nullptr, index, &span)
                                 : json_scan(text.data(), text.size(), key.data(), key.size(), &span);
  if (!found) return {};
  const std::string_view raw(span.start, span.length);
  if (raw.front() != '"') return std::string(raw);
  if (raw.size() <= 2) return {};
  std::string out;
  out.reserve(raw.size() - 2);
  for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\\') {
      if (i + 2 >= raw.size()) return {};
      switch (raw[++i]) {
        case '"': c = '"'; break;
        case '\\': c = '\\'; break;
        case '/': c = '/'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        default: return {};
      }
    }
    out += c;
  }
  return out;
}

}  // namespace webview::detail
