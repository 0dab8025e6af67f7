// The host window under Wine: the real launcher.exe in no-main-window mode on
// a pipe served here, driven with the system messages Windows would send; and
// the host procedure on a plain window of this process posing as the main
// window, for what needs one (the quit query cycle, DPI changes).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher/host_links_win.h"
#include "launcher/host_messages_win.h"
#include "launcher/host_routes.h"
#include "launcher/host_window_win.h"
#include "launcher/state_win.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"
#include "windows/dpi_change_win.h"
#include "windows/screens_win.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

constexpr auto kLineWait = 5s;       // a line that is due arrives well within this
constexpr auto kQuietPeriod = 900ms;  // longer than the 500 ms debounce: nothing more may come

using testsupport::BackendPeer;
using testsupport::Duration;

// Exactly `expected`, in order, then nothing for the quiet period.
void expect_lines(BackendPeer& peer, const std::vector<std::string>& expected, const std::string& context) {
  for (const std::string& want : expected) {
    const testsupport::LineResult got = peer.expect_line("", std::chrono::duration_cast<Duration>(kLineWait));
    ASSERT_TRUE(got.ok) << context << ": expected \"" << want << "\": " << got.error;
    EXPECT_EQ(got.line, want) << context;
  }
  const testsupport::LineResult extra = peer.expect_no_line("", std::chrono::duration_cast<Duration>(kQuietPeriod));
  EXPECT_TRUE(extra.ok) << context << ": unexpected line \"" << extra.line << "\"";
}

// A top-level window of the launcher's process by class: "MireloHost" for the
// hidden host window, "webview" for the engine's main window.
HWND find_window_of(DWORD process_id, const wchar_t* class_name = L"MireloHost") {
  struct Search {
    DWORD pid;
    const wchar_t* class_name;
    HWND found;
  } search{process_id, class_name, nullptr};
  for (int i = 0; i < 100 && !search.found; ++i) {
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          wchar_t name[32] = {};
          GetClassNameW(w, name, 32);
          if (pid != s->pid || lstrcmpW(name, s->class_name) != 0) return TRUE;
          s->found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(50);
  }
  return search.found;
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
    expect_lines(*peer_, c.lines, c.name);
  }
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
    const std::string id = "s" + std::to_string(++syncs_);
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
    s.deferred_show_pending = false;
    host_routes() = HostRoutes{};
    main_window_links() = MainWindowLinks{};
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

TEST_F(HostProcedureInProcess, ShowsTheDeferredWindowWhenTheFallbackFires) {
  struct Case {
    const char* name;
    bool pending;
    bool visible_after;
  } cases[] = {{"pending: shown and the flag cleared", true, true}, {"not pending: left hidden", false, false}};
  for (const auto& c : cases) {
    ShowWindow(window_, SW_HIDE);
    state().deferred_show_pending = c.pending;
    SendMessageW(window_, WM_TIMER, kDeferredShowTimer, 0);
    EXPECT_EQ(IsWindowVisible(window_) != 0, c.visible_after) << c.name;
    EXPECT_FALSE(state().deferred_show_pending) << c.name;
  }
  EXPECT_TRUE(lines().empty());
}

TEST_F(HostProcedureInProcess, MinimiseHidesOnlyWithoutATaskbarButton) {
  struct Case {
    bool skip_taskbar;
    bool hidden;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    main_window_links().skip_taskbar = c.skip_taskbar;
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    SendMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(!IsWindowVisible(window_), c.hidden) << "skip taskbar " << c.skip_taskbar;
    EXPECT_EQ(IsIconic(window_) != 0, !c.hidden) << "skip taskbar " << c.skip_taskbar;
    ShowWindow(window_, SW_RESTORE);
  }
}

TEST_F(HostProcedureInProcess, KeepsTheCaptionAreaOfAFramelessWindow) {
  RECT outer{};
  GetWindowRect(window_, &outer);
  struct Case {
    bool frameless;
    bool top_kept;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    main_window_links().frameless = c.frameless;
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = outer;
    WINDOWPOS pos{};
    params.lppos = &pos;
    SendMessageW(window_, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    EXPECT_EQ(params.rgrc[0].top == outer.top, c.top_kept) << "frameless " << c.frameless;
    EXPECT_GT(params.rgrc[0].left, outer.left) << "the side frames stay in both cases";
  }
}

TEST_F(HostProcedureInProcess, ShowsTheTrayMenuOrReportsTheClick) {
  int shown = 0;
  struct Case {
    bool has_menu, left_click_reports;
    UINT mouse;
    std::vector<std::string> lines;
    int shown_after;
  } cases[] = {
      {true, false, WM_LBUTTONUP, {}, 1},
      {true, true, WM_LBUTTONUP, {"TRAYCLICK"}, 1},
      {true, true, WM_RBUTTONUP, {}, 2},
      {false, false, WM_CONTEXTMENU, {"TRAYCLICK"}, 2},
  };
  for (const auto& c : cases) {
    host_routes().tray.show_menu = c.has_menu ? std::function<void()>([&shown] { ++shown; }) : nullptr;
    host_routes().tray.left_click_reports = c.left_click_reports;
    SendMessageW(window_, kTrayCallbackMessage, 0, c.mouse);
    EXPECT_EQ(lines(), c.lines) << c.mouse << " menu " << c.has_menu;
    EXPECT_EQ(shown, c.shown_after) << c.mouse << " menu " << c.has_menu;
  }
  host_routes().last_notification_id = "n-7";
  SendMessageW(window_, kTrayCallbackMessage, 0, 1029);
  EXPECT_EQ(lines(), std::vector<std::string>{"NOTIFYCLICK n-7"});
}

// The clipboard belongs to the X server: tests that change it take turns.
TEST_F(HostProcedureInProcess, ReportsClipboardChangesAndMarksOurOwn) {
  HANDLE clipboard_lock = CreateMutexW(nullptr, FALSE, L"mirelo-test-clipboard");
  ASSERT_NE(clipboard_lock, nullptr);
  ASSERT_NE(WaitForSingleObject(clipboard_lock, 120000), WAIT_TIMEOUT);
  auto write_text = [this](const wchar_t* text) {
    if (!OpenClipboard(window_)) return false;
    EmptyClipboard();
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    const bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return ok;
  };
  auto poll = [this] { SendMessageW(window_, WM_TIMER, kClipboardPollTimer, 0); };

  poll();  // takes whatever the clipboard holds now as the starting point
  lines();
  ASSERT_TRUE(write_text(L"theirs"));
  const DWORD theirs = GetClipboardSequenceNumber();
  poll();
  EXPECT_EQ(lines(), std::vector<std::string>{"CLIPCHANGE " + std::to_string(theirs) + " 0"});
  poll();
  EXPECT_TRUE(lines().empty()) << "an unchanged clipboard is reported again";

  ASSERT_TRUE(write_text(L"ours"));
  host_routes().own_clipboard_sequence = GetClipboardSequenceNumber();
  poll();
  EXPECT_EQ(lines(), std::vector<std::string>{"CLIPCHANGE " + std::to_string(GetClipboardSequenceNumber()) + " 1"});
  ReleaseMutex(clipboard_lock);
  CloseHandle(clipboard_lock);
}

TEST(Screens, EnumeratesTheDisplaysOfTheMoment) {
  const std::vector<Screen> screens = enumerate_screens();
  ASSERT_FALSE(screens.empty()) << "no monitor reported";
  const Screen& primary = screens.front();
  EXPECT_TRUE(primary.primary);
  EXPECT_EQ(primary.bounds.left, 0);
  EXPECT_EQ(primary.bounds.width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(primary.bounds.height(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(primary.logical_width, round_half_away(primary.bounds.width() / primary.scale));
  EXPECT_FALSE(primary.device_name.empty());

  const Screen* at_origin = screen_at_physical_point(screens, POINT{5, 5});
  EXPECT_EQ(at_origin, &screens.front());
  EXPECT_EQ(screen_at_physical_point({}, POINT{5, 5}), nullptr);
  const PlacedPoint placed = place_logical_point(10, 20);
  EXPECT_EQ(placed.pixel, logical_to_physical(primary, 10, 20));

  const std::string json = screens_json();
  char pixels[64];
  snprintf(pixels, sizeof pixels, "\"pixels\":{\"width\":%d,\"height\":%d,", primary.bounds.width(),
           primary.bounds.height());
  EXPECT_EQ(json.rfind("[{\"id\":0,\"uid\":\"", 0), 0u) << json;
  EXPECT_NE(json.find(pixels), std::string::npos) << json;
  EXPECT_NE(json.find("\"primary\":true"), std::string::npos) << json;
  EXPECT_EQ(json.back(), ']');
}

TEST(Screens, ScalesFollowTheWindowDpi) {
  EXPECT_EQ(window_scale(GetDesktopWindow()), GetDpiForWindow(GetDesktopWindow()) / 96.0);
  const std::vector<Screen> screens = enumerate_screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_GT(monitor_scale(screens.front().monitor), 0.0);
  EXPECT_EQ(monitor_scale(screens.front().monitor), screens.front().scale);
}

}  // namespace
}  // namespace mirelo
