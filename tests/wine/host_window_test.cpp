// The host window of the real launcher.exe on a pipe served here, driven with
// the system messages Windows would send: the hidden host window of the
// no-main-window mode, and the main window (with the stand-in runtime) for the
// quit query cycle.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/host_messages_win.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

constexpr auto kLineWait = 5s;       // a line that is due arrives well within this
constexpr auto kQuietPeriod = 900ms;  // longer than the 500 ms debounce: nothing more may come

using testsupport::BackendPeer;
using testsupport::Duration;
using testsupport::find_window_of;

// Exactly `expected`, in order, then nothing for the quiet period. Window
// state reports follow activation and navigation reports follow the page's
// loading, which these tests do not steer: they are left to their own tests.
void expect_lines(BackendPeer& peer, const std::vector<std::string>& expected, const std::string& context) {
  const auto not_a_state_report = [](const std::string& line) {
    return line.rfind("WINSTATE ", 0) != 0 && line.rfind("NAV ", 0) != 0;
  };
  for (const std::string& want : expected) {
    const testsupport::LineResult got =
        peer.expect_line_if(not_a_state_report, "a line", std::chrono::duration_cast<Duration>(kLineWait));
    ASSERT_TRUE(got.ok) << context << ": expected \"" << want << "\": " << got.error;
    EXPECT_EQ(got.line, want) << context;
  }
  const testsupport::LineResult extra =
      peer.expect_line_if(not_a_state_report, "a line", std::chrono::duration_cast<Duration>(kQuietPeriod));
  EXPECT_FALSE(extra.ok) << context << ": unexpected line \"" << extra.line << "\"";
}


const wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets AppsUseLightTheme (nothing: remove it); the key is created if needed.
void set_light_theme_value(std::optional<DWORD> value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (value)
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
  else
    RegDeleteValueW(key, L"AppsUseLightTheme");
  RegCloseKey(key);
}

void send_to(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &ignored);
}

void broadcast_settings_change(HWND window, WPARAM what) {
  send_to(window, WM_SETTINGCHANGE, what, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
}

// The theme value is shared by every launcher in the prefix: tests that
// change it or expect a theme line take turns.
class ThemeLock {
 public:
  ThemeLock() : mutex_(CreateMutexW(nullptr, FALSE, L"mirelo-test-theme-registry")) {
    held_ = mutex_ && WaitForSingleObject(mutex_, 120000) != WAIT_TIMEOUT;
  }
  ~ThemeLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }
  bool held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

class HostWindowProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    theme_lock_.emplace();
    ASSERT_TRUE(theme_lock_->held());
    set_light_theme_value(std::nullopt);  // Wine's default: no value, which reads as light
    peer_.emplace();
    ASSERT_TRUE(peer_->ready()) << peer_->error();
    peer_->set_env("MIRELO_NO_MAIN_WINDOW", "1");
    ASSERT_TRUE(peer_->launch({"index.html", "{pipe}"})) << peer_->error();
    const testsupport::LineResult first = peer_->expect_line("");
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_EQ(first.line, "SYS theme light");
    host_ = find_window_of(peer_->process_id());
    ASSERT_NE(host_, nullptr) << "no MireloHost window in the launcher's process";
  }
  void TearDown() override {
    peer_.reset();
    set_light_theme_value(std::nullopt);
    theme_lock_.reset();
  }

  std::optional<ThemeLock> theme_lock_;
  std::optional<BackendPeer> peer_;
  HWND host_ = nullptr;
};

TEST_F(HostWindowProcess, ReportsThemeChangesOncePerChange) {
  set_light_theme_value(0);
  broadcast_settings_change(host_, 0);
  set_light_theme_value(std::nullopt);  // back at once: other launchers read this key too
  expect_lines(*peer_, {"SYS theme dark"}, "light to dark");

  broadcast_settings_change(host_, 0);
  expect_lines(*peer_, {"SYS theme light"}, "dark back to light (value removed)");

  broadcast_settings_change(host_, 0);
  broadcast_settings_change(host_, SPI_SETNONCLIENTMETRICS);
  expect_lines(*peer_, {}, "settings broadcasts that change no theme");

  set_light_theme_value(1);
  broadcast_settings_change(host_, 0);
  expect_lines(*peer_, {}, "explicit light while light");
}

TEST_F(HostWindowProcess, TurnsSystemMessagesIntoEventLines) {
  struct Message {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    DWORD pause_ms;
  };
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::vector<std::string> lines;
  } cases[] = {
      {"a work-area change", {{WM_SETTINGCHANGE, SPI_SETWORKAREA, 0, 0}}, {"SYS screens"}},
      {"two suspends and two resumes",
       {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0, 0}, {WM_POWERBROADCAST, PBT_APMSUSPEND, 0, 0},
        {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, 0}, {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, 0}},
       {"SYS sleep", "SYS wake"}},
      {"a resume while awake", {{WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, 0}}, {}},
      {"an automatic resume wakes",
       {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0, 0}, {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, 0}},
       {"SYS sleep", "SYS wake"}},
      {"tray clicks with no tray menu",
       {{kTrayCallbackMessage, 0, WM_LBUTTONUP, 0}, {kTrayCallbackMessage, 0, WM_RBUTTONUP, 0},
        {kTrayCallbackMessage, 0, WM_MOUSEMOVE, 0}},
       {"TRAYCLICK", "TRAYCLICK"}},
      {"a balloon click with no notification shown", {{kTrayCallbackMessage, 0, 1029, 0}}, {"NOTIFYCLICK "}},
      {"unknown hotkey and command ids", {{WM_HOTKEY, 7, 0, 0}, {WM_COMMAND, 4242, 0, 0}}, {}},
  };
  for (const auto& c : cases) {
    for (const Message& m : c.messages) {
      send_to(host_, m.message, m.wparam, m.lparam);
      if (m.pause_ms) Sleep(m.pause_ms);
    }
    expect_lines(*peer_, c.lines, c.name);
  }
}

TEST_F(HostWindowProcess, EachDisplayChangeRestartsTheScreensDebounce) {
  // Changes at 0, 300 and 600 ms: a timer that each change restarts fires
  // once, 500 ms after the last (1.1 s); one started by the first change and
  // left running would report at 0.5 s already.
  const auto first = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_until(first + i * 300ms);
    send_to(host_, WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 1000));
  }
  const testsupport::LineResult got = peer_->expect_line("", std::chrono::duration_cast<Duration>(kLineWait));
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first);
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.line, "SYS screens");
  // A little below 1.1 s for the coarse timer clock of Wine.
  EXPECT_GE(after, 1050ms) << "reported after " << after.count() << " ms";
  expect_lines(*peer_, {}, "after the debounced report");
}

TEST_F(HostWindowProcess, IgnoresCloseAndStillRunsPostedHandlers) {
  EXPECT_TRUE(peer_->send("QUITHOOK 1"));
  send_to(host_, WM_CLOSE, 0, 0);
  send_to(host_, WM_CLOSE, 0, 0);
  // A wake-up from outside carries no work: the pointer-looking values must
  // not be called.
  PostMessageW(host_, kRunHandlerMessage, 0xDEADBEEF, 0x1234);
  expect_lines(*peer_, {}, "closing the hidden host window");
  EXPECT_TRUE(IsWindow(host_));
  EXPECT_TRUE(peer_->still_running_after(Duration(0))) << "the launcher ended on a close it should ignore";

  ASSERT_TRUE(peer_->send("QUIT"));  // runs as a posted handler on the UI thread
  const testsupport::ExitResult exit = peer_->wait_exit();
  ASSERT_TRUE(exit.ok) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

// With a main window (the stand-in runtime takes the place of WebView2).
class HostWindowQuitCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace standin_test;
    ASSERT_TRUE(theme_lock_.held());
    set_light_theme_value(std::nullopt);
    program_ = copy_program(folder_.path(), L"launcher.exe");
    ASSERT_FALSE(program_.empty());
    ASSERT_TRUE(install_standin_loader(folder_.path()));
    ASSERT_TRUE(control_.ready());
    const std::wstring control_value = control_.environment_value();
    peer_.set_env("MIRELO_STANDIN_CONTROL", std::string(control_value.begin(), control_value.end()));
    ASSERT_TRUE(peer_.launch({"https://app.example/index.html", "{pipe}"}, program_)) << peer_.error();
    const testsupport::LineResult theme = peer_.expect_line("SYS theme ");
    ASSERT_TRUE(theme.ok) << theme.error << peer_.stderr_text();
    main_ = find_window_of(peer_.process_id(), L"webview");
    ASSERT_NE(main_, nullptr) << "no main window in the launcher's process";
  }

  // Sends a line, then waits until the reader has got past it: the reader
  // answers LOGIN itself, in order, so everything before it has been posted.
  void send_and_sync(const std::string& line) {
    ASSERT_TRUE(peer_.send(line));
    std::string id = "s";
    id += std::to_string(++syncs_);
    ASSERT_TRUE(peer_.send("LOGIN " + id));
    const testsupport::LineResult reply = peer_.expect_line("GOT " + id + " ");
    ASSERT_TRUE(reply.ok) << reply.error;
  }

  // Posted, not sent: a posted close queues behind the handlers the reader
  // posted before it, as a user's click would.
  void close_main_window() { ASSERT_TRUE(PostMessageW(main_, WM_CLOSE, 0, 0)); }

  ThemeLock theme_lock_;
  standin_test::ScratchFolder folder_;
  standin_test::StandinControl control_;
  BackendPeer peer_;
  std::wstring program_;
  HWND main_ = nullptr;
  int syncs_ = 0;
};

TEST_F(HostWindowQuitCycle, AsksTheBackendBeforeClosingTheMainWindow) {
  send_and_sync("QUITHOOK 1");
  close_main_window();
  close_main_window();
  expect_lines(peer_, {"QUITQ 1 window"}, "two closes while the hook is set");

  send_and_sync("QUITR 1 0");
  close_main_window();
  expect_lines(peer_, {"QUITQ 2 window"}, "no, then a close");

  send_and_sync("QUITR 1 1");  // stale: the pending query is 2
  close_main_window();          // still pending: swallowed
  expect_lines(peer_, {}, "a stale yes and a close while pending");
  EXPECT_TRUE(IsWindow(main_));
  EXPECT_TRUE(peer_.still_running_after(Duration(0)));

  ASSERT_TRUE(peer_.send("QUITR 2 1"));
  const testsupport::ExitResult exit = peer_.wait_exit();
  ASSERT_TRUE(exit.ok) << exit.error;
  EXPECT_EQ(exit.code, 0u) << peer_.stderr_text();
}

TEST_F(HostWindowQuitCycle, ClosingWithoutTheHookEndsTheProgram) {
  close_main_window();
  const testsupport::ExitResult exit = peer_.wait_exit();
  ASSERT_TRUE(exit.ok) << exit.error;
  EXPECT_EQ(exit.code, 0u) << peer_.stderr_text();
  EXPECT_EQ(peer_.expect_no_line("QUITQ", Duration(0)).ok, true) << "a quit query without the hook";
}

}  // namespace
}  // namespace mirelo
