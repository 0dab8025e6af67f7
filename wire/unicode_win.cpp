/*
 * Converts text between UTF-8 and UTF-16 and reads environment variables as UTF-8. Both converters
 * ask Windows for the length first and then fill a string of that size; empty input, a failure or
 * more than INT_MAX units gives an empty string. The two environment readers differ in how they
 * size the buffer, and both end in narrow().
 */
#include "wire/unicode_win.h"

#include <windows.h>

#include <climits>

namespace mirelo {

std::wstring widen(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

EnvValue read_env(const wchar_t* name, size_t max_chars) {
  // A buffer one larger than the longest accepted value: a longer value makes
  // GetEnvironmentVariableW report the size it needs, and counts as unset.
  std::wstring buffer(max_chars + 1, L'\0');
  SetLastError(ERROR_SUCCESS);
  const DWORD got = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  // With max_chars 3, "abc" returns 3 and is accepted; "abcd" returns 5, the size with its
  // terminator, and is refused.
  if (got == 0 || got > max_chars) return {};
  buffer.resize(got);
  return {true, narrow(buffer)};
}

}  // namespace mirelo

namespace mirelo {

EnvValue read_env_unbounded(const wchar_t* name) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return {};
  std::wstring buffer(needed + 1, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  // The variable may have grown between the two calls; a result that no longer fits counts as not
  // found.
  if (got == 0 || got >= buffer.size()) return {};
  buffer.resize(got);
  return {true, narrow(buffer)};
}

}  // namespace mirelo
