/*
 * Checks that start_auth gives one answer per request, however the platform's two operations
 * finish. FakePlatform plays the availability check and the verification from scripted steps and
 * queues UI work until a test drains it. A request goes from the check through a queued UI step to
 * the verification prompt, and the answer callback may run on the test thread or on a fake
 * operation's thread.
 */
#include "services/auth_flow.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace mirelo {
namespace {

// How a fake operation completes.
enum class Completes { inside_put_completed, on_another_thread, never };

// The defaults describe a step that succeeds inline, so `{}` in the table below means a step that
// works.
struct Step {
  Completes how = Completes::inside_put_completed;
  bool completed = true;   // status Completed and GetResults succeeded
  int value = 0;           // Available / Verified
  bool set_fails = false;  // put_Completed fails (after completing, when inside)
};

class FakePlatform : public AuthPlatform {
 public:
  bool opens = true;
  Step availability, verification;
  std::string message;
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> ui;

  bool open() override { return opens; }
  bool check_availability(AuthCompletion done) override { return run(availability, std::move(done)); }
  bool request_verification(const std::string& text, AuthCompletion done) override {
    message = text;
    return run(verification, std::move(done));
  }
  // This queue has no lock. Threads that may still post to it have to be joined before the test
  // drains it.
  void post_to_ui(std::function<void()> step) override { ui.push_back(std::move(step)); }
  void drain() {
    while (!ui.empty()) {
      // The step is moved out and popped before it runs, so it may post further steps; the loop
      // runs those as well.
      auto step = std::move(ui.front());
      ui.pop_front();
      step();
    }
  }
  void join() {
    for (auto& t : threads) t.join();
    threads.clear();
  }

 private:
  // Completion and return value are independent, which allows an operation that completes and then
  // reports failure. The thread gets its own copies of the step and the callback because it may
  // outlive this call.
  bool run(const Step& s, AuthCompletion done) {
    if (s.how == Completes::inside_put_completed) done(s.completed, s.value);
    if (s.how == Completes::on_another_thread) threads.emplace_back([s, done] { done(s.completed, s.value); });
    return !s.set_fails;
  }
};

TEST(AuthFlow, ExactlyOneAnswerPerRequest) {
  // The first Step is the availability check, the second the verification. A failing set turns the
  // answer to false even when the check had completed well, but it can't undo a verification that
  // has already answered true.
  const struct {
    const char* name;
    bool opens;
    Step availability, verification;
    bool expected;
  } cases[] = {
      {"verified inline", true, {}, {}, true},
      {"verified on other threads", true, {Completes::on_another_thread}, {Completes::on_another_thread}, true},
      {"no WinRT", false, {}, {}, false},
      {"not configured", true, {Completes::inside_put_completed, true, 2}, {}, false},
      {"error status", true, {Completes::on_another_thread, false, 0}, {}, false},
      {"cancelled", true, {}, {Completes::on_another_thread, true, 6}, false},
      {"verification error status", true, {}, {Completes::inside_put_completed, false, 0}, false},
      // completes inside put_Completed, which then reports a failure: still one answer
      {"completed then set failed", true, {Completes::inside_put_completed, true, 0, true}, {}, false},
      {"verified then set failed", true, {}, {Completes::inside_put_completed, true, 0, true}, true},
      {"set failed, never completes", true, {Completes::never, true, 0, true}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto platform = std::make_shared<FakePlatform>();
    platform->opens = c.opens;
    platform->availability = c.availability;
    platform->verification = c.verification;
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> answers;
    start_auth(platform, "r1", "", [&](const std::string& id, bool ok) {
      std::lock_guard<std::mutex> hold(lock);
      answers.emplace_back(id, ok);
    });
    // The order matters: the first join lets the check post its UI step, the drain runs that step
    // and starts the verification, and the second join waits for the verification's answer.
    platform->join();
    platform->drain();
    platform->join();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_pair(std::string("r1"), c.expected));
  }
}

TEST(AuthFlow, PromptTextAndTheUiThread) {
  auto platform = std::make_shared<FakePlatform>();
  int answered = 0;
  start_auth(platform, "r2", "", [&](const std::string&, bool) { ++answered; });
  // The prompt waits for the UI thread.
  EXPECT_EQ(answered, 0);
  EXPECT_TRUE(platform->message.empty());
  platform->drain();
  // An empty prompt text is replaced by this default; the text given for r3 is passed on
  // unchanged.
  EXPECT_EQ(platform->message, "authenticate");
  EXPECT_EQ(answered, 1);
  start_auth(platform, "r3", "Unlock the vault", [&](const std::string&, bool) { ++answered; });
  platform->drain();
  EXPECT_EQ(platform->message, "Unlock the vault");
}

}  // namespace
}  // namespace mirelo
