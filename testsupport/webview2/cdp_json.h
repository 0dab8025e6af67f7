#pragma once
// A small JSON reader and the few writers the browser-backed page needs to
// speak the DevTools protocol. Portable: no Windows header.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirelo::standin {

struct Json {
  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  std::string text;                                   // decoded UTF-8 for strings; the literal for numbers and booleans
  std::string raw;                                    // the value exactly as it stood in the message
  std::vector<Json> items;                            // arrays
  std::vector<std::pair<std::string, Json>> members;  // objects, in order

  // The member named `key`, or null when this is not an object that has it.
  const Json* get(std::string_view key) const;
  // The member's decoded text (strings) or literal; `fallback` when absent.
  std::string string_at(std::string_view key, std::string fallback = {}) const;
  long long integer_at(std::string_view key, long long fallback = 0) const;
  bool is_string() const { return type == Type::string; }
};

// Parses one JSON text; false for anything that is not exactly one value.
bool parse_json(std::string_view text, Json& out);

std::string base64_encode(std::string_view bytes);
// False on a character outside the alphabet.
bool base64_decode(std::string_view text, std::string& out);

}  // namespace mirelo::standin
