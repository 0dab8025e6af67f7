// Start-up time of the launcher: from starting the process to the first
// navigation reaching the stand-in runtime (main-window mode), against the
// no-main-window start-up measured in the same run (to its "SYS theme" line,
// the last thing start-up writes before reading commands). Prints figures.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

using namespace mirelo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 15;

double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool time_no_main_window(std::vector<double>& out) {
  testsupport::BackendPeer peer;
  peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
  const auto start = Clock::now();
  if (!peer.launch({"page.html", "{pipe}"}) || !peer.expect_line("SYS theme ")) return false;
  out.push_back(ms_since(start));
  peer.send("QUIT");
  return static_cast<bool>(peer.wait_exit());
}

bool time_main_window(int run, const std::wstring& program, standin_test::StandinControl& control,
                      std::vector<double>& to_nav, std::vector<double>& to_theme) {
  testsupport::BackendPeer peer;
  const std::wstring control_name = control.environment_value();
  peer.set_env("MIRELO_STANDIN_CONTROL", std::string(control_name.begin(), control_name.end()));
  // Reports accumulate over the runs: each run navigates to a page of its own.
  const std::string page = "https://bench.example/" + std::to_string(run);
  const auto start = Clock::now();
  if (!peer.launch({page, "{pipe}"}, program) || !control.wait_for("navigate", {{"uri", page}})) return false;
  to_nav.push_back(ms_since(start));
  if (!peer.expect_line("SYS theme ")) return false;
  to_theme.push_back(ms_since(start));
  peer.send("QUIT");
  return static_cast<bool>(peer.wait_exit());
}

}  // namespace

int main() {
  standin_test::ScratchFolder folder;
  standin_test::StandinControl control;
  const std::wstring program = standin_test::copy_program(folder.path(), L"launcher.exe");
  if (program.empty() || !standin_test::install_standin_loader(folder.path()) || !control.ready()) {
    std::fprintf(stderr, "bench: cannot set up the stand-in runtime\n");
    return 1;
  }
  std::vector<double> hidden, to_nav, to_theme;
  for (int i = 0; i < kRuns; ++i) {
    if (!time_no_main_window(hidden) || !time_main_window(i, program, control, to_nav, to_theme)) {
      std::fprintf(stderr, "bench: a run failed\n");
      return 1;
    }
  }
  const double base = median_ms(hidden), nav = median_ms(to_nav), theme = median_ms(to_theme);
  std::printf("no-main-window start-up (to SYS theme):  median %7.1f ms over %d\n", base, kRuns);
  std::printf("main window, to the first navigation:    median %7.1f ms (%.2fx)\n", nav, base > 0 ? nav / base : 0.0);
  std::printf("main window, to SYS theme:                median %7.1f ms (%.2fx)\n", theme,
              base > 0 ? theme / base : 0.0);
  return 0;
}
