#pragma once
// The queue behind every hand-over of work to the UI thread, without the
// window system: tasks wait in a locked FIFO, and at most one wake-up at a
// time asks the UI thread to drain them. ui_queue_win.h makes the wake-up a
// posted message that carries no pointer, so a flooding backend cannot
// exhaust the thread's posted-message quota.
#include <deque>
#include <functional>
#include <mutex>

namespace mirelo {

class TaskQueue {
 public:
  // Asks the UI thread to call drain() once; false when the request could
  // not be made. Called from any thread, never under the queue's lock.
  using Wake = std::function<bool()>;

  // Starts taking tasks.
  void open(Wake wake);
  // Refuses later posts and drops what waits: nothing more runs.
  void close();
  // Queues a task (any thread); false when the queue is closed.
  bool post(std::function<void()> task);
  // Runs queued tasks in order until the queue is empty (UI thread only). A
  // task may pump messages; the wake-up is re-armed before each task while
  // others wait behind it, so a nested drain takes them in order. A task that
  // throws is reported and the rest still run.
  void drain();

 private:
  // Calls the wake-up taken under the lock; a failed one is forgotten, so
  // that the next post asks again instead of trusting a wake-up never sent.
  void send_wake(const Wake& wake);

  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
  Wake wake_;
  bool open_ = false;
  bool wake_pending_ = false;  // a wake-up was asked for and has not reached drain() yet
};

}  // namespace mirelo
