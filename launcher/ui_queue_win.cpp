/*
 * Routes handlers to the UI thread through the engine's poster when state holds an engine and a
 * poster is set, and otherwise through the host queue, whose wake-up is a posted window message.
 */
#include "launcher/ui_queue_win.h"

#include "launcher/diag.h"
#include "launcher/state_win.h"

namespace mirelo {

void UiTaskQueue::attach(HWND window, UINT message) {
  tasks_.open([window, message]() {
    if (PostMessageW(window, message, 0, 0)) return true;
    diag("PostMessageW of the wake-up failed (%lu)\n", GetLastError());
    return false;
  });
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
  // Held from the flag check through the hand-over, so begin_shutdown cannot set the flag in
  // between.
  std::lock_guard<std::mutex> hold(s.dispatch_lock);
  if (s.shutting_down.load()) return;
  auto run = [handler = std::move(handler)]() {
    if (state().shutting_down.load()) return;
    // The engine is read when the closure runs, not when it was posted.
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
