#pragma once
// Carries work to the UI thread: the portable task queue (task_queue.h) woken
// by one message that carries no pointer, so a wake-up posted from outside
// runs only what this process queued itself.
#include <windows.h>

#include <functional>

#include "launcher/task_queue.h"

namespace webview::detail {
class engine_base;
}

namespace mirelo {

// The run-handler message: a wake-up for the host window's queue.
constexpr UINT kRunHandlerMessage = 0x8003;

using UiHandler = std::function<void(webview::detail::engine_base*)>;

class UiTaskQueue {
 public:
  // Sets the window that receives the wake-up message `message`.
  void attach(HWND window, UINT message);
  // Forgets the window: later posts are refused and nothing more runs.
  void detach() { tasks_.close(); }
  // Queues a task; false when the queue has no window or is shutting down.
  bool post(std::function<void()> task) { return tasks_.post(std::move(task)); }
  // Runs queued tasks in order until the queue is empty (UI thread only).
  void drain() { tasks_.drain(); }

 private:
  TaskQueue tasks_;
};

// Hands a handler to the UI thread: queued only while the shutdown flag is
// clear (checked under the dispatch lock), and skipped if shutdown began
// before it ran. Handlers run in posting order with the engine (null without one).
void post_to_ui(UiHandler handler);

// The queue behind post_to_ui when there is no engine (no-main-window mode):
// the host procedure drains it on kRunHandlerMessage.
UiTaskQueue& host_queue();

// How post_to_ui hands a closure to the engine's dispatch queue once an
// engine exists (set by the engine at creation).
using UiPoster = std::function<void(std::function<void()>)>;
void set_engine_poster(UiPoster poster);

// Sets the shutdown flag under the dispatch lock.
void begin_shutdown();

}  // namespace mirelo
