#include "launcher/ui_queue_win.h"

#include "launcher/diag.h"
#include "launcher/state_win.h"

namespace mirelo {

void UiTaskQueue::attach(HWND window, UINT message) {
  std::lock_guard<std::mutex> hold(lock_);
  window_ = window;
  message_ = message;
  wake_pending_ = false;
}

void UiTaskQueue::detach() {
  std::lock_guard<std::mutex> hold(lock_);
  window_ = nullptr;
  tasks_.clear();
}

bool UiTaskQueue::post(std::function<void()> task) {
  HWND wake_window = nullptr;
  UINT wake_message = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (window_ == nullptr) return false;
    tasks_.push_back(std::move(task));
    if (!wake_pending_) {
      wake_pending_ = true;
      wake_window = window_;
      wake_message = message_;
    }
  }
  if (wake_window != nullptr && !PostMessageW(wake_window, wake_message, 0, 0)) {
    // The task stays queued; the next post tries to wake the window again.
    const DWORD error = GetLastError();
    std::lock_guard<std::mutex> hold(lock_);
    wake_pending_ = false;
    diag("PostMessageW of the wake-up failed (%lu)\n", error);
  }
  return true;
}

void UiTaskQueue::drain() {
  {
    // The wake-up has been taken off the thread's queue: a task posted from now
    // on must post a new one, or a task that pumps messages (a modal dialog, a
    // wait for the browser) would never see what is queued behind it.
    std::lock_guard<std::mutex> hold(lock_);
    wake_pending_ = false;
  }
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // A task may pump messages (a modal dialog); a nested drain then simply
    // goes on with the following tasks, in order.
    task();
  }
}

UiTaskQueue& host_queue() {
  static UiTaskQueue* const queue = new UiTaskQueue();
  return *queue;
}

namespace {
UiPoster g_engine_poster;
}

void set_engine_poster(UiPoster poster) { g_engine_poster = std::move(poster); }

void post_to_ui(UiHandler handler) {
  LauncherState& s = state();
  std::lock_guard<std::mutex> hold(s.dispatch_lock);
  if (s.shutting_down.load()) return;
  auto run = [handler = std::move(handler)]() {
    if (state().shutting_down.load()) return;
    handler(state().engine);
  };
  if (s.engine != nullptr && g_engine_poster) {
    g_engine_poster(std::move(run));
  } else {
    host_queue().post(std::move(run));
  }
}

void begin_shutdown() {
  LauncherState& s = state();
  std::lock_guard<std::mutex> hold(s.dispatch_lock);
  s.shutting_down.store(true);
}

}  // namespace mirelo
