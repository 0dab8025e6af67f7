#pragma once
#include <string>
#include <string_view>

namespace mirelo {

// UTF-8 to UTF-16 for every Windows call; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// An environment variable read with the wide functions and converted with
// narrow(). found is false when the variable is absent, empty, or longer than
// the limit it is read with (counted in UTF-16 characters).
struct EnvValue {
  bool found = false;
  std::string value;
};
EnvValue read_env(const wchar_t* name, size_t max_chars);
// A variable of any length (two calls: the size, then the text).
EnvValue read_env_unbounded(const wchar_t* name);

}  // namespace mirelo
