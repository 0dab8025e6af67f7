// Prints what it was started with, for the fixture's own tests: one
// "arg <json>" line per argument after argv[0] (as CommandLineToArgvW splits
// the command line), then one "env <json>" line per environment entry.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "wire/json_quote.h"
#include "wire/unicode_win.h"

int wmain() {
  _setmode(_fileno(stdout), _O_BINARY);
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string out;
  for (int i = 1; argv != nullptr && i < argc; ++i) out += "arg " + mirelo::json_quote(mirelo::narrow(argv[i])) + "\n";
  if (argv != nullptr) LocalFree(argv);
  if (LPWCH block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1)
      out += "env " + mirelo::json_quote(mirelo::narrow(p)) + "\n";
    FreeEnvironmentStringsW(block);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return 7;
}
