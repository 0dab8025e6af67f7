// The host window procedure on a plain window of this process posing as the
// main window: the quit query cycle, DPI changes, menu, hotkey, tray and
// clipboard routing, and the main-window flags, with send_line writing into a
// pipe pair that the test reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/host_links_win.h"
#include "launcher/host_messages_win.h"
#include "launcher/host_routes.h"
#include "launcher/host_window_win.h"
#include "launcher/state_win.h"
#include "windows/dpi_change_win.h"

namespace mirelo {
namespace {
// One end of a pipe pair as the launcher's pipe, so that send_line writes
// where the test can read.
class HostProcedureInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The saving comes before the first assertion, because TearDown writes these values back even
    // when SetUp stops halfway.
    LauncherState& s = state();
    saved_pipe_ = s.pipe;
    saved_main_ = s.main_window;
    saved_host_ = s.host_window;
    saved_previous_ = s.previous_window_procedure;
    saved_no_main_ = s.no_main_window;

    const std::wstring name = L"\\\\.\\pipe\\mirelo-host-inproc-" + std::to_wstring(GetCurrentProcessId());
    // The test sends and reads on one thread, so the 65536-byte buffers have to hold what the
    // procedure writes until lines() collects it. Both ends are opened for overlapped use, which
    // is why the read there needs an OVERLAPPED.
    server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               65536, 65536, 0, nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    // A new pipe instance accepts a client at once, so no ConnectNamedPipe call is needed before
    // this open.
    client_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr);
    ASSERT_NE(client_, INVALID_HANDLE_VALUE);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MireloHostTestMain";
    // From the second test on this fails because the class exists already, which does no harm: the
    // first registration stays in use.
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"main", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr, nullptr,
                              wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);

    s.pipe = client_;
    s.main_window = window_;
    s.host_window = window_;
    s.no_main_window = false;
    // The window was created with DefWindowProcW, so that is the procedure returned here and the
    // one that messages are handed on to. The state already names the window when the host
    // procedure takes over.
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
    // These flags and the two tables below are reset rather than saved, so each test starts from
    // the defaults.
    s.quit_hook = false;
    s.deferred_show_pending = false;
    host_routes() = HostRoutes{};
    main_window_links() = MainWindowLinks{};
    if (window_) {
      // The host procedure is taken off before the window is destroyed; otherwise it would receive
      // the destruction messages with the state already put back.
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
      DestroyWindow(window_);
    }
    if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    MSG m;
    // Empties the thread's queue, a leftover WM_QUIT included, so that the next test does not find
    // this one's messages.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // Every line written so far (the writes completed before the sends returned).
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    DWORD available = 0;
    // Looks before reading, since a read on an empty pipe would wait for data that no other thread
    // is going to write.
    while (PeekNamedPipe(server_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string chunk(available, '\0');
      OVERLAPPED o{};
      o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      DWORD got = 0;
      // An overlapped read either finishes at once or reports ERROR_IO_PENDING; in both cases
      // GetOverlappedResult waits for the end and gives the byte count.
      if ((ReadFile(server_, chunk.data(), available, nullptr, &o) || GetLastError() == ERROR_IO_PENDING) &&
          GetOverlappedResult(server_, &o, &got, TRUE))
        pending_.append(chunk.data(), got);
      CloseHandle(o.hEvent);
      // A failed read leaves the bytes in the pipe, and without this the loop would go round
      // forever.
      if (!got) break;
    }
    // Only complete lines are handed out, without their line feed. After "a\nb" the caller gets
    // "a", and "b" stays in pending_ until a later call brings the rest.
    for (size_t lf; (lf = pending_.find('\n')) != std::string::npos; pending_.erase(0, lf + 1))
      out.push_back(pending_.substr(0, lf));
    return out;
  }

  static bool quit_posted() {
    MSG m;
    // Removes the message it finds, so a quit counts for one step only and does not show up again
    // in the next check.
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
  // The rows below are one sequence on one window, so their order matters. The first close opens
  // query 1, the "no" frees it and the next close opens query 2; that is what makes the later yes
  // for 1 stale, while the yes for 2 still counts after the hook is off.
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
    // Even the last yes ends the program through the quit message and not by destroying the
    // window. This check is fatal because the following steps send to the same window.
    ASSERT_TRUE(IsWindow(window_)) << s.what << ": the window closed while a quit query was due";
  }
}

TEST_F(HostProcedureInProcess, HideOnCloseHidesInsteadOfAsking) {
  // The hook is on as well, so the test shows that hiding wins over asking.
  state().quit_hook = true;
  main_window_links().hide_on_close = true;
  host_routes().tray.icon_present = true;
  // The fixture creates the window hidden; unless it is shown first, the visibility check would
  // pass with nothing done.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  SendMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_TRUE(lines().empty());
}

TEST_F(HostProcedureInProcess, RoutesMenuCommandsAndHotkeys) {
  HostRoutes& routes = host_routes();
  // The fields are the source, the name to report, the edit role and a flag. Of these four, just
  // 101 gives a line: 102 has the flag off, 103 runs its role instead, and 104 belongs to the
  // tray, so WM_COMMAND does not report it.
  routes.commands.set(101, {"menu", "file.open", "", true});
  routes.commands.set(102, {"menu", "file.save", "", false});
  routes.commands.set(103, {"menu", "", "copy", true});
  routes.commands.set(104, {"tray", "quit", "", true});
  routes.hotkeys.set(5, "toggle");
  std::vector<std::string> roles;
  // Holds a reference to the local vector, so it must not be called after the test body; TearDown
  // clears the routes before it destroys the window.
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
  // Checked once after the loop, so it also proves that no other row ran a role.
  EXPECT_EQ(roles, std::vector<std::string>{"copy"});
}

TEST_F(HostProcedureInProcess, KeepsTheClientSizeInLogicalUnitsAcrossDpiChanges) {
  // At an old DPI of 96, 144 gives 301 * 1.5 = 451.5 and 201 * 1.5 = 301.5, which become 452 and
  // 302. At 120, 201 * 1.25 = 251.25 becomes 251.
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
    // Windows sends this message before WM_DPICHANGED, and here the procedure notes the old DPI.
    // Leaving it out gives the row with nothing remembered, where the client size stays as it was.
    if (c.remembered) SendMessageW(window_, WM_GETDPISCALEDSIZE, c.new_dpi, 0);
    // Windows suggests the current rectangle here, so any growth is ours.
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(c.new_dpi, c.new_dpi), reinterpret_cast<LPARAM>(&outer));
    RECT client{};
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, c.after.cx) << c.name;
    EXPECT_EQ(client.bottom, c.after.cy) << c.name;
    // Taking the entry also removes it, so a failing row does not pass its DPI on to the next. The
    // zero DPI row has to use up its entry too, although it resizes nothing.
    EXPECT_FALSE(take_remembered_dpi(window_).has_value()) << c.name << ": the DPI memory kept an entry";
  }
}

// Sizes that land exactly on a half round away from zero, whatever the pair
// of DPIs; a ratio taken first (168 / 240 is not exact) misses some of them.
TEST(ClientSizeForDpi, RoundsExactHalvesAwayFromZero) {
  // Multiplying first keeps the halves exact: 45 * 168 = 7560, and 7560 / 240 = 31.5, which gives
  // 32. The rows with 58.5, 110.5 and 2.5 also rule out rounding halves to even, which would give
  // 58, 110 and 2 instead of 59, 111 and 3.
  struct Case {
    int width, height;
    UINT old_dpi, new_dpi;
    LONG cx, cy;
  } cases[] = {
      {45, 85, 240, 168, 32, 60},      // 31.5 and 59.5
      {325, 1285, 240, 168, 228, 900},  // 227.5 and 899.5
      {432, 816, 96, 13, 59, 111},     // 58.5 and 110.5
      {301, 201, 96, 144, 452, 302},
      {300, 200, 192, 96, 150, 100},
      {3, 1, 144, 120, 3, 1},          // 2.5 and 0.83
  };
  for (const auto& c : cases) {
    const SIZE size = client_size_for_dpi(c.width, c.height, c.old_dpi, c.new_dpi);
    EXPECT_EQ(size.cx, c.cx) << c.width << " at " << c.old_dpi << " -> " << c.new_dpi;
    EXPECT_EQ(size.cy, c.cy) << c.height << " at " << c.old_dpi << " -> " << c.new_dpi;
  }
}

TEST_F(HostProcedureInProcess, ShowsTheDeferredWindowWhenTheFallbackFires) {
  struct Case {
    const char* name;
    bool pending;
    bool visible_after;
  } cases[] = {{"pending: shown and the flag cleared", true, true}, {"not pending: left hidden", false, false}};
  for (const auto& c : cases) {
    // The first row leaves the window visible, so each row has to hide it again.
    ShowWindow(window_, SW_HIDE);
    state().deferred_show_pending = c.pending;
    // The timer message is sent directly, so the test neither starts a timer nor waits for one.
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
    // A window without a taskbar button has no button to bring it back from the minimised state,
    // so it is hidden instead. The two checks below tell these apart: the first row ends hidden
    // and not iconic, the second iconic and still visible in the sense of IsWindowVisible.
    main_window_links().skip_taskbar = c.skip_taskbar;
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    SendMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(!IsWindowVisible(window_), c.hidden) << "skip taskbar " << c.skip_taskbar;
    EXPECT_EQ(IsIconic(window_) != 0, !c.hidden) << "skip taskbar " << c.skip_taskbar;
    // Brings the window back to its normal state, so that the next row does not start from a
    // minimised one.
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
    // With TRUE as wparam, the first rectangle goes in as the window's outer rectangle and comes
    // back as its client area. An unchanged top therefore means that the client area reaches up to
    // the window's upper edge, with no caption taken off.
    params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = outer;
    WINDOWPOS pos{};
    params.lppos = &pos;
    SendMessageW(window_, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    EXPECT_EQ(params.rgrc[0].top == outer.top, c.top_kept) << "frameless " << c.frameless;
    EXPECT_GT(params.rgrc[0].left, outer.left) << "the side frames stay in both cases";
  }
}

TEST_F(HostProcedureInProcess, ShowsTheTrayMenuOrReportsTheClick) {
  // Counts over all rows, so shown_after is a running total: 1, 1, 2, 2. The second row leaves it
  // at 1 because the left click is reported although there is a menu; the last row reports because
  // there is no menu to show.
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
  // The callback message carries no notification id, so the line has to take it from this field.
  host_routes().last_notification_id = "n-7";
  SendMessageW(window_, kTrayCallbackMessage, 0, 1029);
  EXPECT_EQ(lines(), std::vector<std::string>{"NOTIFYCLICK n-7"});
}

// The clipboard belongs to the X server: tests that change it take turns.
TEST_F(HostProcedureInProcess, ReportsClipboardChangesAndMarksOurOwn) {
  HANDLE clipboard_lock = CreateMutexW(nullptr, FALSE, L"mirelo-test-clipboard");
  ASSERT_NE(clipboard_lock, nullptr);
  // Waits up to two minutes for other test programs. If a holder ended without releasing the
  // mutex, the wait returns WAIT_ABANDONED, which still gives ownership, so only a timeout counts
  // as failure.
  ASSERT_NE(WaitForSingleObject(clipboard_lock, 120000), WAIT_TIMEOUT);
  auto write_text = [this](const wchar_t* text) {
    if (!OpenClipboard(window_)) return false;
    EmptyClipboard();
    // CF_UNICODETEXT has to end with a null character, hence the extra one: "ours" takes (4 + 1) *
    // 2 = 10 bytes.
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    // Once this succeeds the memory belongs to the system, so it is not freed here.
    const bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return ok;
  };
  auto poll = [this] { SendMessageW(window_, WM_TIMER, kClipboardPollTimer, 0); };

  poll();  // takes whatever the clipboard holds now as the starting point
  // Throws away the line that the first poll may have written, so the next check sees only the
  // change made below.
  lines();
  ASSERT_TRUE(write_text(L"theirs"));
  // Every change of the clipboard moves this number on. The expected line needs its value after
  // the write, and polling leaves it alone.
  const DWORD theirs = GetClipboardSequenceNumber();
  poll();
  EXPECT_EQ(lines(), std::vector<std::string>{"CLIPCHANGE " + std::to_string(theirs) + " 0"});
  poll();
  EXPECT_TRUE(lines().empty()) << "an unchanged clipboard is reported again";

  ASSERT_TRUE(write_text(L"ours"));
  // Has to be set before the poll, which compares the current number with it: equal gives the
  // final 1 in the line, and a different number gave the 0 above.
  host_routes().own_clipboard_sequence = GetClipboardSequenceNumber();
  poll();
  EXPECT_EQ(lines(), std::vector<std::string>{"CLIPCHANGE " + std::to_string(GetClipboardSequenceNumber()) + " 1"});
  ReleaseMutex(clipboard_lock);
  CloseHandle(clipboard_lock);
}

}  // namespace
}  // namespace mirelo
