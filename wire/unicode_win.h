#pragma once
#include <string>
#include <string_view>

namespace mirelo {

// UTF-8 to UTF-16 for every Windows call; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// Reads an environment variable with the wide functions and converts it with
// narrow(). Absent, or longer than max_chars characters: nullopt-like empty
// result with found = false. max_chars counts UTF-16 characters.
struct EnvValue {
  bool found = false;
  std::string value;
};
EnvValue read_env(const wchar_t* name, size_t max_chars);

}  // namespace mirelo

namespace mirelo {
// Reads a variable of any length (two calls: the size, then the text).
EnvValue read_env_unbounded(const wchar_t* name);
}  // namespace mirelo
