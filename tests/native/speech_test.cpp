/*
 * Checks the speech rate mapping and the rule that a spoken request gets one answer: true when its
 * speech ends, false when it is replaced, stopped or refused. A fake voice stands in for the real
 * one, and the waits run on real threads that the fixture collects, so the fake and the answer
 * list both use locks.
 */
#include "services/speech.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <vector>

namespace mirelo {
namespace {

// The rows fit (rate - 0.5) * 20, cut toward zero and held at 10: 0.26 gives -4.8, so -4. Zero and
// negative rates have no result.
TEST(SpeechRate, MapsAroundTheNormalRate) {
  const struct {
    double rate;
    std::optional<int> sapi;
  } cases[] = {{0.5, 0},  {1.0, 10},  {0.25, -5},          {0.26, -4},          {0.74, 4},
               {3.0, 10}, {0.01, -9}, {0.0, std::nullopt}, {-1.0, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(sapi_rate(c.rate), c.sapi) << c.rate;
}

// A voice that speaks until the test ends the utterance it is on.
class FakeVoice : public SpeechVoice {
 public:
  bool refuse = false;
  // Records the text before refusing, so a test can still see what was passed in.
  bool speak(const std::string& text) override {
    std::lock_guard<std::mutex> hold(lock);
    spoken.push_back(text);
    if (refuse) return false;
    speaking = true;
    return true;
  }
  void purge() override {
    std::lock_guard<std::mutex> hold(lock);
    speaking = false;
    ++purges;
    changed.notify_all();
  }
  // Returns false if the voice is still speaking after ms. The condition is checked again on
  // waking, so a stray wake-up does not count as an end.
  bool wait_until_done(int ms) override {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return !speaking; });
    return !speaking;
  }
  // The natural end of speech; unlike purge it is not counted.
  void finish() {
    std::lock_guard<std::mutex> hold(lock);
    speaking = false;
    changed.notify_all();
  }
  std::mutex lock;
  std::condition_variable changed;
  bool speaking = false;
  int purges = 0;
  std::vector<std::string> spoken;
};

struct Answers {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::pair<std::string, bool>> got;
  void add(const std::string& id, bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    got.emplace_back(id, ok);
    arrived.notify_all();
  }
  // Gives up after 5 seconds, so a missing answer fails the test instead of hanging it.
  bool wait_for_count(size_t n) {
    std::unique_lock<std::mutex> hold(lock);
    return arrived.wait_for(hold, std::chrono::seconds(5), [&] { return got.size() >= n; });
  }
  std::vector<std::pair<std::string, bool>> snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    return got;
  }
};

struct Fixture {
  Answers answers;
  std::vector<std::thread> waiters;
  SpeechRequests requests{[this](const std::string& id, bool ok) { answers.add(id, ok); },
                          [this](std::function<void()> wait) { waiters.emplace_back(std::move(wait)); }};
  // Destroying a thread that was not joined ends the program. Tests that join early must also
  // remove the thread, since a second join throws. The voice is declared before the fixture so
  // that it outlives these threads.
  ~Fixture() {
    for (auto& t : waiters) t.join();
  }
};

TEST(SpeechRequests, ANewerSayAnswersTheOlderFalseAtOnceAndItsOwnOnItsEnd) {
  FakeVoice voice;
  Fixture f;
  f.requests.say(voice, "1", "first, a long text");
  f.requests.say(voice, "2", "second");
  // The first is answered before the second has finished speaking.
  ASSERT_TRUE(f.answers.wait_for_count(1));
  EXPECT_EQ(f.answers.snapshot()[0], std::make_pair(std::string("1"), false));
  // The first request's waiter ends although the voice is still busy.
  f.waiters[0].join();
  f.waiters.erase(f.waiters.begin());
  // Still one answer: the older waiter ended without answering "1" again.
  EXPECT_EQ(f.answers.snapshot().size(), 1u);
  voice.finish();
  ASSERT_TRUE(f.answers.wait_for_count(2));
  f.waiters[0].join();
  f.waiters.clear();
  EXPECT_EQ(f.answers.snapshot(), (std::vector<std::pair<std::string, bool>>{{"1", false}, {"2", true}}));
}

TEST(SpeechRequests, StopAnswersTheWaitingSayFalseOnce) {
  FakeVoice voice;
  Fixture f;
  f.requests.say(voice, "7", "hello");
  f.requests.stop(&voice);
  // Joined before the checks, so a second answer from the waiter would already be in the list.
  for (auto& t : f.waiters) t.join();
  f.waiters.clear();
  EXPECT_EQ(voice.purges, 1);
  EXPECT_EQ(f.answers.snapshot(), (std::vector<std::pair<std::string, bool>>{{"7", false}}));
  f.requests.stop(nullptr);  // nothing waiting, no voice: nothing answered
  EXPECT_EQ(f.answers.snapshot().size(), 1u);
}

TEST(SpeechRequests, ARefusedSpeakAnswersFalseWithoutAWaiter) {
  FakeVoice voice;
  voice.refuse = true;
  Fixture f;
  f.requests.say(voice, "3", "<b>text</b>");
  // No thread was started, so the false answer came from within say itself.
  EXPECT_TRUE(f.waiters.empty());
  EXPECT_EQ(f.answers.snapshot(), (std::vector<std::pair<std::string, bool>>{{"3", false}}));
  EXPECT_EQ(voice.spoken, std::vector<std::string>{"<b>text</b>"});
}

}  // namespace
}  // namespace mirelo
