// The queues that carry work to the UI thread, each with a task that pumps
// messages (as a modal dialog or a wait for the browser does) while the task
// queued right behind it waits: the host window's queue in this process, and
// the engine's dispatch queue in engine_probe.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/host_window_win.h"
#include "launcher/state_win.h"
#include "launcher/ui_queue_win.h"

namespace mirelo {
namespace {

// A generous bound, only so that a fault ends the test instead of hanging it;
// the assertions never depend on it.
constexpr ULONGLONG kPumpBoundMs = 10000;

// Pumps this thread's messages until done() or the bound.
template <typename Done>
void pump_until(Done done) {
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);  // wakes GetMessageW to re-test the bound
  const ULONGLONG deadline = GetTickCount64() + kPumpBoundMs;
  MSG message;
  while (!done() && GetTickCount64() < deadline && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, timer);
}

// A window of this process with the host procedure, posing as the hidden host
// window of the run without a main window: post_to_ui hands its handlers to
// the host queue, which the procedure drains.
class HostQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    LauncherState& s = state();
    ASSERT_EQ(s.engine, nullptr);
    saved_host_ = s.host_window;
    saved_previous_ = s.previous_window_procedure;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MireloQueueTestHost";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, window_class.lpszClassName, L"host", 0, 0, 0, 0, 0, nullptr, nullptr,
                              window_class.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    s.host_window = window_;
    s.previous_window_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&host_window_procedure)));
    host_queue().attach(window_, kRunHandlerMessage);
  }
  void TearDown() override {
    host_queue().detach();
    LauncherState& s = state();
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
      DestroyWindow(window_);
    }
    s.host_window = saved_host_;
    s.previous_window_procedure = saved_previous_;
  }

  HWND window_ = nullptr;

 private:
  HWND saved_host_ = nullptr;
  WNDPROC saved_previous_ = nullptr;
};

TEST_F(HostQueue, AHandlerThatPumpsStillRunsTheHandlerQueuedBehindIt) {
  bool first_done = false, second_ran = false, second_ran_inside = false;
  post_to_ui([&](webview::detail::engine_base*) {
    pump_until([&] { return second_ran; });
    second_ran_inside = second_ran;
    first_done = true;
  });
  post_to_ui([&](webview::detail::engine_base*) { second_ran = true; });
  pump_until([&] { return first_done; });
  ASSERT_TRUE(first_done);
  EXPECT_TRUE(second_ran_inside) << "the second handler waited until the first one had stopped pumping";
}

}  // namespace
}  // namespace mirelo
