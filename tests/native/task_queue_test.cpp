#include "launcher/task_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirelo {
namespace {

// The UI thread's message queue in miniature: a wake-up is one message, and
// dispatching it drains the task queue. A pump that finds no message would
// block for good on a real thread; here it simply stops.
class FakeUiThread {
 public:
  explicit FakeUiThread(TaskQueue& queue) : queue_(queue) {
    queue_.open([this] {
      if (refuse_wakes > 0) {
        --refuse_wakes;
        return false;
      }
      ++messages_;
      return true;
    });
  }

  // Dispatches waiting wake-ups while `more()` holds.
  template <typename More>
  void pump(More more) {
    while (more() && messages_ > 0) {
      --messages_;
      queue_.drain();
    }
  }
  void pump_all() {
    pump([] { return true; });
  }
  int waiting_messages() const { return messages_; }

  int refuse_wakes = 0;  // wake-ups that fail, as a full posted-message queue does

 private:
  TaskQueue& queue_;
  int messages_ = 0;
};

TEST(TaskQueue, ATaskThatPumpsRunsTheTasksQueuedBehindItInOrder) {
  TaskQueue queue;
  FakeUiThread ui(queue);
  std::vector<std::string> ran;
  queue.post([&] {
    ran.push_back("a begins");
    ui.pump([&] { return ran.size() < 3; });
    ran.push_back("a ends");
  });
  queue.post([&] { ran.push_back("b"); });
  queue.post([&] { ran.push_back("c"); });
  ui.pump_all();
  EXPECT_EQ(ran, (std::vector<std::string>{"a begins", "b", "c", "a ends"}));
  // One wake-up at a time, and none left behind once all ran.
  EXPECT_EQ(ui.waiting_messages(), 0);
}

// A wake-up that could not be sent must not count as pending: the next post
// asks again, or the queue would sleep for good.
TEST(TaskQueue, AFailedWakeUpIsAskedForAgainByTheNextPost) {
  {
    SCOPED_TRACE("the wake-up of a post");
    TaskQueue queue;
    FakeUiThread ui(queue);
    std::vector<std::string> ran;
    ui.refuse_wakes = 1;
    queue.post([&] { ran.push_back("a"); });
    queue.post([&] { ran.push_back("b"); });
    ui.pump_all();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  }
  {
    SCOPED_TRACE("the re-arm before a task that pumps");
    TaskQueue queue;
    FakeUiThread ui(queue);
    std::vector<std::string> ran;
    queue.post([&] {
      ran.push_back("a begins");
      // Posted while "a" pumps, as the reader does while a dialog is open.
      queue.post([&] { ran.push_back("c"); });
      ui.pump([&] { return ran.size() < 3; });
      ran.push_back("a ends");
    });
    queue.post([&] { ran.push_back("b"); });
    ui.refuse_wakes = 1;
    ui.pump_all();
    EXPECT_EQ(ran, (std::vector<std::string>{"a begins", "b", "c", "a ends"}));
  }
}

TEST(TaskQueue, ATaskThatThrowsDoesNotStopTheOnesBehindIt) {
  TaskQueue queue;
  FakeUiThread ui(queue);
  std::vector<std::string> ran;
  queue.post([] { throw std::runtime_error("broken handler"); });
  queue.post([] { throw 7; });
  queue.post([&] { ran.push_back("terminate"); });
  EXPECT_NO_THROW(ui.pump_all());
  EXPECT_EQ(ran, std::vector<std::string>{"terminate"});
}

TEST(TaskQueue, AClosedQueueRefusesAndDropsItsTasks) {
  TaskQueue queue;
  FakeUiThread ui(queue);
  bool ran = false;
  EXPECT_TRUE(queue.post([&] { ran = true; }));
  queue.close();
  EXPECT_FALSE(queue.post([&] { ran = true; }));
  ui.pump_all();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace mirelo
