#pragma once
// Wine's mapping of Windows paths to Linux ones, for test support that hands
// files to Linux programs (the DevTools relay, the browser behind it).
#include <windows.h>

#include <string>

namespace mirelo::standin {

// The Linux path of a Windows path under Wine (any drive, not only Z:); empty
// outside Wine or when Wine cannot map it.
inline std::string wine_unix_path(const std::wstring& windows_path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  char* path = convert(windows_path.c_str());
  if (!path) return {};
  std::string out = path;
  HeapFree(GetProcessHeap(), 0, path);
  return out;
}

}  // namespace mirelo::standin
