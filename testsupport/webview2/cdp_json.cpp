/*
 * Reads one JSON text into a tree of Json values by recursive descent, and converts bytes to and
 * from base64. parse_json clears the output and runs a Reader; value picks the parser from the
 * first character, and object and array call it again one level deeper for what they hold. A
 * failure returns false all the way up and may leave a half-filled tree, so the output counts only
 * on true. Numbers are kept as text and converted when integer_at asks.
 */
#include "testsupport/webview2/cdp_json.h"

#include <cstdlib>

namespace mirelo::standin {
namespace {

// Holds a view of the text, not a copy, so the text must outlive the reader. i_ is the next unread
// character.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // Only white space may follow the value: "{} " passes, "{} x" fails.
  bool document(Json& out) {
    if (!value(out, 0)) return false;
    skip_space();
    return i_ == s_.size();
  }

 private:
  // Deep enough for any DevTools message, shallow enough for the stack.
  static constexpr int kMaxDepth = 200;

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  // substr stops at the end of the text, so a cut-off "tru" simply does not match. What follows
  // the word is left to the caller: "truex" matches here and fails at the x.
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  bool value(Json& out, int depth) {
    // The outermost value has depth 0, so 201 nested values pass and the next one fails.
    if (depth > kMaxDepth) return false;
    skip_space();
    if (i_ >= s_.size()) return false;
    const size_t start = i_;
    bool ok = false;
    const char c = s_[i_];
    if (c == '{') {
      out.type = Json::Type::object;
      ok = object(out, depth);
    } else if (c == '[') {
      out.type = Json::Type::array;
      ok = array(out, depth);
    } else if (c == '"') {
      out.type = Json::Type::string;
      ok = string(out.text);
    } else if (c == 't' || c == 'f') {
      out.type = Json::Type::boolean;
      ok = literal(c == 't' ? "true" : "false");
      out.text = c == 't' ? "true" : "false";
    } else if (c == 'n') {
      out.type = Json::Type::null;
      ok = literal("null");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // The digits are kept as text, so a long id loses nothing to a double.
      out.type = Json::Type::number;
      while (i_ < s_.size() && std::string_view("+-.eE0123456789").find(s_[i_]) != std::string_view::npos) ++i_;
      out.text = std::string(s_.substr(start, i_ - start));
      ok = true;
    }
    // The slice runs from the first to the last character of the value, nested text included,
    // without the white space before it.
    if (ok) out.raw = std::string(s_.substr(start, i_ - start));
    return ok;
  }

  // Called with i_ on the opening brace. A comma must be followed by another key, so {"a":1,}
  // fails. Duplicate keys are all kept, in order.
  bool object(Json& out, int depth) {
    ++i_;
    skip_space();
    if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
    for (;;) {
      skip_space();
      std::string key;
      if (i_ >= s_.size() || s_[i_] != '"' || !string(key)) return false;
      skip_space();
      if (i_ >= s_.size() || s_[i_++] != ':') return false;
      Json member;
      if (!value(member, depth + 1)) return false;
      out.members.emplace_back(std::move(key), std::move(member));
      skip_space();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '}') return ++i_, true;
      if (s_[i_++] != ',') return false;
    }
  }

  // Called with i_ on the opening bracket. After a comma value must find an item, so [1,] fails.
  bool array(Json& out, int depth) {
    ++i_;
    skip_space();
    if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
    for (;;) {
      Json item;
      if (!value(item, depth + 1)) return false;
      out.items.push_back(std::move(item));
      skip_space();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == ']') return ++i_, true;
      if (s_[i_++] != ',') return false;
    }
  }

  // Reads four hex digits of either case: "00e9" gives 0xE9. On failure i_ may already have moved,
  // so a caller that wants to go on must restore it.
  bool hex4(unsigned& out) {
    if (i_ + 4 > s_.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  // Splits the code point into six-bit groups from the right: U+20AC becomes E2 82 AC.
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Appends to out, which must therefore start empty, as it does for both callers. i_ is on the
  // opening quote.
  bool string(std::string& out) {
    ++i_;
    for (;;) {
      if (i_ >= s_.size()) return false;
      const char c = s_[i_++];
      if (c == '"') return true;
      // The cast matters where char is signed: UTF-8 bytes of 0x80 and above would otherwise be
      // negative and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
            const size_t back = i_;
            i_ += 2;
            unsigned low = 0;
            if (hex4(low) && low >= 0xDC00 && low < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              i_ = back;
            }
          }
          // A lone surrogate cannot be UTF-8: it becomes U+FFFD, as a browser
          // shows it.
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  std::string_view s_;
  size_t i_ = 0;
};

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// A linear search; of duplicate keys the first wins.
const Json* Json::get(std::string_view key) const {
  for (const auto& [name, value] : members)
    if (name == key) return &value;
  return nullptr;
}

// A JSON null counts as absent. An object or array member gives empty text, since text is filled
// for scalars only.
std::string Json::string_at(std::string_view key, std::string fallback) const {
  const Json* member = get(key);
  return member && member->type != Type::null ? member->text : fallback;
}

// strtoll stops at the first character that is no digit, so 12.7 gives 12, and it clamps values
// out of range.
long long Json::integer_at(std::string_view key, long long fallback) const {
  const Json* member = get(key);
  return member && member->type == Type::number ? std::strtoll(member->text.c_str(), nullptr, 10) : fallback;
}

bool parse_json(std::string_view text, Json& out) {
  // object and array append, so anything left from an earlier parse would stay in the tree.
  out = Json{};
  return Reader(text).document(out);
}

// Three bytes make four characters: "Man" gives "TWFu". The reserve rounds up to whole groups, so
// 4 bytes reserve 8.
std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes remain: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Adds six bits for each character and takes a byte out once eight are there. "TQ==" brings 12
// bits: one byte, M, and four left over that are dropped. On false, out holds what was decoded so
// far.
bool base64_decode(std::string_view text, std::string& out) {
  out.clear();
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    // The length 64 leaves out the array's closing zero, so a zero byte in the text is refused.
    const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
    if (!at) return false;
    buffer = (buffer << 6) | static_cast<unsigned>(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return true;
}

}  // namespace mirelo::standin
