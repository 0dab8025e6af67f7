// The entry: the process command line in UTF-8, then the mode.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/diag.h"
#include "launcher/launch_options.h"
#include "launcher/process_tools_win.h"
#include "launcher/startup_win.h"
#include "wire/unicode_win.h"

namespace {

std::vector<std::string> utf8_arguments() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  if (argv == nullptr) return args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(mirelo::narrow(argv[i]));
  LocalFree(argv);
  return args;
}

int run_mode(const std::vector<std::string>& args) {
  using mirelo::LaunchMode;
  switch (mirelo::select_mode(args)) {
    case LaunchMode::embed_icon: return mirelo::run_embed_icon(args[2], args[3]);
    case LaunchMode::usage: {
      const std::string text = mirelo::usage_text(args.empty() ? "launcher" : args[0]);
      std::fputs(text.c_str(), stderr);
      std::fflush(stderr);
      return 1;
    }
    case LaunchMode::spawn: return mirelo::run_spawn(args);
    case LaunchMode::run: return mirelo::run_run(args);
    case LaunchMode::open: return mirelo::run_open(args);
    case LaunchMode::handoff: return mirelo::run_handoff(args);
    case LaunchMode::host: return mirelo::run_hosting(args);
  }
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Diagnostics leave byte for byte as written: text mode would turn each LF
  // into CR LF on a redirected standard error.
  _setmode(_fileno(stderr), _O_BINARY);
  // Read before the mode is chosen, so that every mode's debug lines honour
  // it. Presence is enough: an empty value still asks for a one-character buffer.
  mirelo::set_launcher_debug(GetEnvironmentVariableW(L"MIRELO_LAUNCHER_DEBUG", nullptr, 0) > 0);
  const int code = run_mode(utf8_arguments());
  std::fflush(stderr);
  return code;
}
