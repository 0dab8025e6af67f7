#include "launcher/task_queue.h"

#include <exception>

#include "launcher/diag.h"

namespace mirelo {

void TaskQueue::open(Wake wake) {
  std::lock_guard<std::mutex> hold(lock_);
  wake_ = std::move(wake);
  open_ = true;
  wake_pending_ = false;
}

void TaskQueue::close() {
  std::lock_guard<std::mutex> hold(lock_);
  open_ = false;
  wake_ = nullptr;
  tasks_.clear();
}

bool TaskQueue::post(std::function<void()> task) {
  Wake wake;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return false;
    tasks_.push_back(std::move(task));
    if (wake_pending_) return true;
    wake_pending_ = true;
    wake = wake_;
  }
  send_wake(wake);  // the task stays queued whatever the outcome
  return true;
}

void TaskQueue::send_wake(const Wake& wake) {
  if (wake && wake()) return;
  std::lock_guard<std::mutex> hold(lock_);
  wake_pending_ = false;
}

void TaskQueue::drain() {
  {
    // The wake-up has been taken: a post from now on must ask for a new one.
    std::lock_guard<std::mutex> hold(lock_);
    wake_pending_ = false;
  }
  for (;;) {
    std::function<void()> task;
    bool rearm = false;
    Wake wake;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      // !!! LOAD BEARING !!! A task may pump messages (a modal dialog, a wait
      // for the browser): without a wake-up in the thread's queue the tasks
      // behind it would wait until something else is posted.
      if (!tasks_.empty() && !wake_pending_) {
        wake_pending_ = true;
        rearm = true;
        wake = wake_;
      }
    }
    if (rearm) send_wake(wake);
    try {
      task();
    } catch (const std::exception& error) {
      diag("a queued task failed: %s\n", error.what());
    } catch (...) {
      diag("a queued task failed\n");
    }
  }
}

}  // namespace mirelo
