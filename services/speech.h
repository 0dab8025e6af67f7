#pragma once
// SAY and SAYSTOP apart from SAPI: the rate mapping and the rules for which
// request is answered how. A newer SAY or a SAYSTOP answers the request it
// cuts off {"ok":false} at once; each request is otherwise answered when its
// own speech ends, by a waiter that ends with it (or soon after it is cut off).
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace mirelo {

// The SAPI rate for a SAY rate: truncate(20 x (rate - 0.5)) held to -10..10,
// none for a rate of 0 or below (the voice keeps its rate).
std::optional<int> sapi_rate(double rate);

// The speech engine as SAY uses it; thread-safe as SAPI's voice is.
class SpeechVoice {
 public:
  virtual ~SpeechVoice() = default;
  // Starts speaking text (UTF-8, never read as markup), dropping what was
  // being spoken; false when the voice refused.
  virtual bool speak(const std::string& text) = 0;
  // Drops whatever is being spoken.
  virtual void purge() = 0;
  // Waits up to `milliseconds`; true once the voice has nothing left to say.
  virtual bool wait_until_done(int milliseconds) = 0;
};

class SpeechRequests {
 public:
  using Answer = std::function<void(const std::string& id, bool ok)>;
  // Runs `wait` on a new detached thread.
  using StartThread = std::function<void(std::function<void()> wait)>;
  SpeechRequests(Answer answer, StartThread start_thread)
      : answer_(std::move(answer)), start_thread_(std::move(start_thread)) {}

  // UI thread. The voice must outlive every waiter (the launcher's never goes).
  void say(SpeechVoice& voice, const std::string& id, const std::string& text);
  void stop(SpeechVoice* voice);

 private:
  struct Pending {
    std::string id;
    unsigned generation;
  };
  // The pending request of `generation`, taken so that only one answer goes out.
  std::optional<std::string> take(std::optional<unsigned> generation);
  void wait_for(SpeechVoice& voice, unsigned generation);

  Answer answer_;
  StartThread start_thread_;
  std::mutex lock_;
  unsigned generation_ = 0;
  std::optional<Pending> pending_;
};

}  // namespace mirelo
