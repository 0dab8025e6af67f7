// The host window under Wine: the real launcher.exe in no-main-window mode on
// a pipe served here, driven with the system messages Windows would send; and
// the host procedure on a plain window of this process posing as the main
// window, for what needs one (the quit query cycle, DPI changes).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/host_links_win.h"
#include "launcher/host_messages_win.h"
#include "launcher/host_routes.h"
#include "launcher/host_window_win.h"
#include "launcher/state_win.h"
#include "windows/dpi_change_win.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

constexpr auto kLineWait = 5s;       // a line that is due arrives well within this
constexpr auto kQuietPeriod = 900ms;  // longer than the 500 ms debounce: nothing more may come

std::wstring module_dir() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// A backend stand-in: serves a pipe, starts launcher.exe on it and collects
// the lines it writes.
class LauncherPeer {
 public:
  explicit LauncherPeer(const std::vector<std::pair<std::wstring, std::wstring>>& env) {
    static int counter = 0;
    pipe_name_ = L"\\\\.\\pipe\\mirelo-host-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
    pipe_ = CreateNamedPipeW(pipe_name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) return;

    for (const auto& [name, value] : env) SetEnvironmentVariableW(name.c_str(), value.c_str());
    std::wstring command = L"\"" + module_dir() + L"launcher.exe\" index.html \"" + pipe_name_ + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process_) != 0;
    for (const auto& entry : env) SetEnvironmentVariableW(entry.first.c_str(), nullptr);
    if (!started_) return;

    OVERLAPPED connect{};
    connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool connected = ConnectNamedPipe(pipe_, &connect) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
    if (!connected && GetLastError() == ERROR_IO_PENDING) {
      DWORD ignored = 0;
      connected = WaitForSingleObject(connect.hEvent, 10000) == WAIT_OBJECT_0 &&
                  GetOverlappedResult(pipe_, &connect, &ignored, FALSE);
      if (!connected) CancelIo(pipe_);
    }
    CloseHandle(connect.hEvent);
    connected_ = connected;
    if (connected_) reader_ = std::thread([this] { read_lines(); });
  }

  ~LauncherPeer() {
    if (started_) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    if (pipe_ != INVALID_HANDLE_VALUE) {
      CancelIoEx(pipe_, nullptr);
      if (reader_.joinable()) reader_.join();
      CloseHandle(pipe_);
    }
    if (started_) {
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
  }

  bool ready() const { return connected_; }
  DWORD pid() const { return process_.dwProcessId; }

  bool send(const std::string& line) {
    std::string bytes = line + "\n";
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    bool ok = WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &o) ||
              GetLastError() == ERROR_IO_PENDING;
    ok = ok && GetOverlappedResult(pipe_, &o, &written, TRUE) && written == bytes.size();
    CloseHandle(o.hEvent);
    return ok;
  }

  // The next line, or nothing when none arrives within `wait`.
  std::optional<std::string> next_line(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!arrived_.wait_for(hold, wait, [this] { return !lines_.empty() || ended_; }) || lines_.empty())
      return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

  // Exactly `expected`, in order, then nothing for the quiet period.
  void expect_lines(const std::vector<std::string>& expected, const std::string& context) {
    for (const std::string& want : expected) {
      const std::optional<std::string> got = next_line(kLineWait);
      ASSERT_TRUE(got.has_value()) << context << ": no line, expected \"" << want << "\"";
      EXPECT_EQ(*got, want) << context;
    }
    const std::optional<std::string> extra = next_line(std::chrono::duration_cast<std::chrono::milliseconds>(kQuietPeriod));
    EXPECT_FALSE(extra.has_value()) << context << ": unexpected line \"" << extra.value_or("") << "\"";
  }

  // The launcher's exit code, or nothing while it still runs after `wait`.
  std::optional<DWORD> wait_exit(DWORD wait_ms) {
    if (WaitForSingleObject(process_.hProcess, wait_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  // The launcher's hidden host window: class "MireloHost" of its process.
  HWND host_window() const {
    struct Search {
      DWORD pid;
      HWND found;
    } search{process_.dwProcessId, nullptr};
    for (int i = 0; i < 100 && !search.found; ++i) {
      EnumWindows(
          [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            wchar_t name[32] = {};
            GetClassNameW(w, name, 32);
            if (pid != s->pid || lstrcmpW(name, L"MireloHost") != 0) return TRUE;
            s->found = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&search));
      if (!search.found) Sleep(50);
    }
    return search.found;
  }

 private:
  void read_lines() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      OVERLAPPED o{};
      o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      DWORD got = 0;
      bool ok = ReadFile(pipe_, chunk, sizeof chunk, nullptr, &o) || GetLastError() == ERROR_IO_PENDING;
      ok = ok && GetOverlappedResult(pipe_, &o, &got, TRUE) && got > 0;
      CloseHandle(o.hEvent);
      std::lock_guard<std::mutex> hold(lock_);
      if (!ok) {
        ended_ = true;
        arrived_.notify_all();
        return;
      }
      buffer.append(chunk, got);
      for (size_t lf; (lf = buffer.find('\n')) != std::string::npos; buffer.erase(0, lf + 1))
        lines_.push_back(buffer.substr(0, lf));
      arrived_.notify_all();
    }
  }

  std::wstring pipe_name_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_{};
  bool started_ = false, connected_ = false;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::string> lines_;
  bool ended_ = false;
};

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

class HostWindowProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The theme value is shared by every launcher in the prefix: tests that
    // change it or expect a theme line take turns.
    theme_lock_ = CreateMutexW(nullptr, FALSE, L"mirelo-test-theme-registry");
    ASSERT_NE(theme_lock_, nullptr);
    ASSERT_NE(WaitForSingleObject(theme_lock_, 120000), WAIT_TIMEOUT);
    set_light_theme_value(std::nullopt);  // Wine's default: no value, which reads as light
    peer_.emplace(std::vector<std::pair<std::wstring, std::wstring>>{{L"MIRELO_NO_MAIN_WINDOW", L"1"}});
    ASSERT_TRUE(peer_->ready()) << "launcher.exe did not connect to the pipe";
    const std::optional<std::string> first = peer_->next_line(kLineWait);
    ASSERT_EQ(first.value_or("(none)"), "SYS theme light");
    host_ = peer_->host_window();
    ASSERT_NE(host_, nullptr) << "no MireloHost window in the launcher's process";
  }
  void TearDown() override {
    peer_.reset();
    set_light_theme_value(std::nullopt);
    if (theme_lock_) {
      ReleaseMutex(theme_lock_);
      CloseHandle(theme_lock_);
    }
  }

  HANDLE theme_lock_ = nullptr;
  std::optional<LauncherPeer> peer_;
  HWND host_ = nullptr;
};

TEST_F(HostWindowProcess, ReportsThemeChangesOncePerChange) {
  set_light_theme_value(0);
  broadcast_settings_change(host_, 0);
  set_light_theme_value(std::nullopt);  // back at once: other launchers read this key too
  peer_->expect_lines({"SYS theme dark"}, "light to dark");

  broadcast_settings_change(host_, 0);
  peer_->expect_lines({"SYS theme light"}, "dark back to light (value removed)");

  broadcast_settings_change(host_, 0);
  broadcast_settings_change(host_, SPI_SETNONCLIENTMETRICS);
  peer_->expect_lines({}, "settings broadcasts that change no theme");

  set_light_theme_value(1);
  broadcast_settings_change(host_, 0);
  peer_->expect_lines({}, "explicit light while light");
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
      {"three display changes within half a second",
       {{WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 1000), 100}, {WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 1000), 100},
        {WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 1000), 0}},
       {"SYS screens"}},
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
    peer_->expect_lines(c.lines, c.name);
  }
}

TEST_F(HostWindowProcess, IgnoresCloseAndStillRunsPostedHandlers) {
  EXPECT_TRUE(peer_->send("QUITHOOK 1"));
  send_to(host_, WM_CLOSE, 0, 0);
  send_to(host_, WM_CLOSE, 0, 0);
  // A wake-up from outside carries no work: the pointer-looking values must
  // not be called.
  PostMessageW(host_, kRunHandlerMessage, 0xDEADBEEF, 0x1234);
  peer_->expect_lines({}, "closing the hidden host window");
  EXPECT_TRUE(IsWindow(host_));
  EXPECT_FALSE(peer_->wait_exit(0).has_value()) << "the launcher ended on a close it should ignore";

  ASSERT_TRUE(peer_->send("QUIT"));  // runs as a posted handler on the UI thread
  EXPECT_EQ(peer_->wait_exit(10000).value_or(12345), 0u);
}

TEST(HostWindowQuitCycle, AsksTheBackendBeforeClosingTheMainWindow) {
  GTEST_SKIP() << "needs the main window: launcher.exe opens one only with the WebView2 engine";
  // With the engine: QUITHOOK 1; two closes -> "QUITQ 1 window"; "QUITR 1 0" -> idle;
  // a close -> "QUITQ 2 window"; "QUITR 1 1" is stale; "QUITR 2 1" -> exit code 0.
}

// ---- The procedure on a window of this process posing as the main window ----

// One end of a pipe pair as the launcher's pipe, so that send_line writes
// where the test can read.
class HostProcedureInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    LauncherState& s = state();
    saved_pipe_ = s.pipe;
    saved_main_ = s.main_window;
    saved_host_ = s.host_window;
    saved_previous_ = s.previous_window_procedure;
    saved_no_main_ = s.no_main_window;

    const std::wstring name = L"\\\\.\\pipe\\mirelo-host-inproc-" + std::to_wstring(GetCurrentProcessId());
    server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               65536, 65536, 0, nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    client_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr);
    ASSERT_NE(client_, INVALID_HANDLE_VALUE);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MireloHostTestMain";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"main", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr, nullptr,
                              wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);

    s.pipe = client_;
    s.main_window = window_;
    s.host_window = window_;
    s.no_main_window = false;
    s.previous_window_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&host_window_procedure)));
  }

  void TearDown() override {
    LauncherState& s = state();
    s.pipe = saved_pipe_;
    s.main_window = saved_main_;
    s.host_window = saved_host_;
    s.previous_window_procedure = saved_previous_;
    s.no_main_window = saved_no_main_;
    s.quit_hook = false;
    host_routes() = HostRoutes{};
    if (window_) {
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
      DestroyWindow(window_);
    }
    if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // Every line written so far (the writes completed before the sends returned).
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    DWORD available = 0;
    while (PeekNamedPipe(server_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string chunk(available, '\0');
      OVERLAPPED o{};
      o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      DWORD got = 0;
      if ((ReadFile(server_, chunk.data(), available, nullptr, &o) || GetLastError() == ERROR_IO_PENDING) &&
          GetOverlappedResult(server_, &o, &got, TRUE))
        pending_.append(chunk.data(), got);
      CloseHandle(o.hEvent);
      if (!got) break;
    }
    for (size_t lf; (lf = pending_.find('\n')) != std::string::npos; pending_.erase(0, lf + 1))
      out.push_back(pending_.substr(0, lf));
    return out;
  }

  static bool quit_posted() {
    MSG m;
    return PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
  }

  HANDLE server_ = INVALID_HANDLE_VALUE, client_ = INVALID_HANDLE_VALUE;
  HWND window_ = nullptr;
  std::string pending_;

 private:
  HANDLE saved_pipe_ = INVALID_HANDLE_VALUE;
  HWND saved_main_ = nullptr, saved_host_ = nullptr;
  WNDPROC saved_previous_ = nullptr;
  bool saved_no_main_ = false;
};

TEST_F(HostProcedureInProcess, RunsTheQuitQueryCycle) {
  state().quit_hook = true;
  struct Step {
    const char* what;
    enum { close, answer, hook_off } kind;
    long qid;
    bool yes;
    std::vector<std::string> lines;
    bool quits;
  } steps[] = {
      {"first close asks", Step::close, 0, false, {"QUITQ 1 window"}, false},
      {"second close while pending is swallowed", Step::close, 0, false, {}, false},
      {"no returns to idle", Step::answer, 1, false, {}, false},
      {"the next close asks again", Step::close, 0, false, {"QUITQ 2 window"}, false},
      {"a stale yes is ignored", Step::answer, 1, true, {}, false},
      {"clearing the hook keeps the pending query", Step::hook_off, 0, false, {}, false},
      {"the matching yes still ends the program", Step::answer, 2, true, {}, true},
  };
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::close:
        SendMessageW(window_, WM_CLOSE, 0, 0);
        break;
      case Step::answer:
        handle_quit_answer(s.qid, s.yes);
        break;
      case Step::hook_off:
        state().quit_hook = false;
        break;
    }
    EXPECT_EQ(lines(), s.lines) << s.what;
    EXPECT_EQ(quit_posted(), s.quits) << s.what;
    ASSERT_TRUE(IsWindow(window_)) << s.what << ": the window closed while a quit query was due";
  }
}

TEST_F(HostProcedureInProcess, HideOnCloseHidesInsteadOfAsking) {
  state().quit_hook = true;
  main_window_links().hide_on_close = true;
  host_routes().tray.icon_present = true;
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  SendMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_TRUE(lines().empty());
  main_window_links() = MainWindowLinks{};
}

TEST_F(HostProcedureInProcess, RoutesMenuCommandsAndHotkeys) {
  HostRoutes& routes = host_routes();
  routes.commands.set(101, {"menu", "file.open", "", true});
  routes.commands.set(102, {"menu", "file.save", "", false});
  routes.commands.set(103, {"menu", "", "copy", true});
  routes.commands.set(104, {"tray", "quit", "", true});
  routes.hotkeys.set(5, "toggle");
  std::vector<std::string> roles;
  routes.run_edit_role = [&roles](const std::string& role) { roles.push_back(role); };

  struct Case {
    UINT message;
    WPARAM wparam;
    std::vector<std::string> lines;
  } cases[] = {
      {WM_COMMAND, MAKEWPARAM(101, 0), {"MENU file.open"}},
      {WM_COMMAND, MAKEWPARAM(101, 1), {"MENU file.open"}},  // accelerator form: only the low word counts
      {WM_COMMAND, MAKEWPARAM(102, 0), {}},
      {WM_COMMAND, MAKEWPARAM(103, 0), {}},
      {WM_COMMAND, MAKEWPARAM(104, 0), {}},
      {WM_HOTKEY, 5, {"HOTKEY toggle"}},
      {WM_HOTKEY, 6, {}},
  };
  for (const auto& c : cases) {
    SendMessageW(window_, c.message, c.wparam, 0);
    EXPECT_EQ(lines(), c.lines) << c.message << " " << c.wparam;
  }
  EXPECT_EQ(roles, std::vector<std::string>{"copy"});
}

TEST_F(HostProcedureInProcess, KeepsTheClientSizeInLogicalUnitsAcrossDpiChanges) {
  struct Case {
    const char* name;
    bool remembered;
    UINT new_dpi;
    SIZE before, after;
  } cases[] = {
      {"to 200 percent", true, 192, {300, 200}, {600, 400}},
      {"to 150 percent rounds halves up", true, 144, {301, 201}, {452, 302}},
      {"to 125 percent", true, 120, {300, 201}, {375, 251}},
      {"no remembered DPI: the suggested rectangle alone", false, 192, {300, 200}, {300, 200}},
      {"a zero new DPI changes nothing", true, 0, {300, 200}, {300, 200}},
  };
  if (GetDpiForWindow(window_) != 96) GTEST_SKIP() << "the cases assume a 96 DPI display; this one has " << GetDpiForWindow(window_);
  for (const auto& c : cases) {
    set_client_size(window_, c.before.cx, c.before.cy);
    RECT outer{};
    GetWindowRect(window_, &outer);
    if (c.remembered) SendMessageW(window_, WM_GETDPISCALEDSIZE, c.new_dpi, 0);
    // Windows suggests the current rectangle here, so any growth is ours.
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(c.new_dpi, c.new_dpi), reinterpret_cast<LPARAM>(&outer));
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, c.after.cx) << c.name;
    EXPECT_EQ(client.bottom, c.after.cy) << c.name;
    EXPECT_FALSE(take_remembered_dpi(window_).has_value()) << c.name << ": the DPI memory kept an entry";
  }
}

}  // namespace
}  // namespace mirelo
