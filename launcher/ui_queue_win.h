#pragma once
// Carries work to the UI thread: a locked FIFO inside the process and one
// wake-up message that carries no pointer. The message is posted only when the
// queue turns non-empty, so a flooding backend cannot exhaust the thread's
// posted-message quota, and a wake-up posted from outside runs only what this
// process queued itself.
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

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
  void detach();
  // Queues a task; false when the queue has no window or is shutting down.
  bool post(std::function<void()> task);
  // Runs queued tasks in order until the queue is empty (UI thread only).
  void drain();

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
  HWND window_ = nullptr;
  UINT message_ = 0;
  bool wake_pending_ = false;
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
