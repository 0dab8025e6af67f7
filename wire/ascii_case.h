#pragma once
// ASCII-only case folding for the wire's own words (URL schemes, key names):
// they are matched the same whatever the C library's locale says.
#include <string>
#include <string_view>

namespace mirelo {

inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace mirelo
