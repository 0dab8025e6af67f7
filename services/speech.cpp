/*
 * Keeps at most one speech request pending and sees that it is answered once. say() swaps in the
 * new request under the lock, starts the voice and leaves wait_for() on another thread. take()
 * moves the id out under the lock, so whichever of the waiter, a refusal or stop() gets it sends
 * the answer, with the lock already released.
 */
#include "services/speech.h"

#include <algorithm>
#include <cmath>

namespace mirelo {

namespace {
// How often a waiter looks whether its request was cut off.
constexpr int kWaitSliceMs = 50;
}  // namespace

std::optional<int> sapi_rate(double rate) {
  // Written as a negation so that NaN is turned away too.
  if (!(rate > 0)) return std::nullopt;
  // A rate of 0.5 gives 0 and 1.0 gives 10. Clamping before the cast keeps a huge rate from
  // overflowing the int.
  const double scaled = std::trunc(20.0 * (rate - 0.5));
  return static_cast<int>(std::clamp(scaled, -10.0, 10.0));
}

std::optional<std::string> SpeechRequests::take(std::optional<unsigned> generation) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!pending_ || (generation && pending_->generation != *generation)) return std::nullopt;
  std::string id = std::move(pending_->id);
  pending_.reset();
  return id;
}

void SpeechRequests::say(SpeechVoice& voice, const std::string& id, const std::string& text) {
  std::optional<std::string> superseded;
  unsigned generation;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (pending_) superseded = std::move(pending_->id);
    generation = ++generation_;
    pending_ = Pending{id, generation};
  }
  if (superseded) answer_(*superseded, false);
  if (!voice.speak(text)) {
    if (auto own = take(generation)) answer_(*own, false);
    return;
  }
  start_thread_([this, &voice, generation] { wait_for(voice, generation); });
}

void SpeechRequests::wait_for(SpeechVoice& voice, unsigned generation) {
  for (;;) {
    const bool done = voice.wait_until_done(kWaitSliceMs);
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!pending_ || pending_->generation != generation) return;  // cut off, already answered
    }
    if (done) {
      if (auto own = take(generation)) answer_(*own, true);
      return;
    }
  }
}

void SpeechRequests::stop(SpeechVoice* voice) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++generation_;
  }
  if (auto cut = take(std::nullopt)) answer_(*cut, false);
  if (voice) voice->purge();
}

}  // namespace mirelo
