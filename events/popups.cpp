/*
 * Keeps pending popup questions and works out what each one settles on. A question gets its id
 * from next_question_id, is stored with keep, and leaves the book through settle or time_out,
 * whichever comes first; the caller then acts on the returned outcome and kills its timer. The
 * remaining functions build the lines, window ids and sizes from their arguments alone.
 */
#include "events/popups.h"

#include <algorithm>

#include "windows/screen_layout.h"
#include "wire/json_quote.h"

namespace mirelo {
namespace {

// The next value of a signed 32-bit counter, wrapping instead of overflowing.
int32_t advance(int32_t& counter) {
  // Unsigned addition is defined at the limit: 2147483647 is followed by -2147483648, where signed
  // addition would be undefined.
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
  return counter;
}

}  // namespace

std::string popupq_line(const std::string& question_id, const std::string& new_window, const std::string& opener,
                        const std::string& url, const std::string& default_action) {
  return "POPUPQ " + question_id + " " + new_window + "\t" + opener + "\t" + url + "\t" + default_action;
}

// The address and window id are quoted as JSON, but the action goes in as it is and has to be a
// plain word such as "deny".
std::string popup_line(const std::string& new_window, const std::string& url, std::string_view action) {
  std::string line = "POPUP {\"window\":";
  line += new_window == "-" ? std::string("null") : json_quote(new_window);
  line += ",\"url\":" + json_quote(url) + ",\"action\":\"";
  line += action;
  line += "\"}";
  return line;
}

bool is_web_address(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

std::string effective_popups_policy(const std::string& policy) { return policy.empty() ? "external" : policy; }

// Example: decision "allow" gives "window" for "popup3"; for "-" there is no window to show, so it
// gives "external", or "deny" if that is the default.
std::string popup_action(const std::string& new_window, const std::string& decision,
                         const std::string& default_action) {
  if (decision == "external" || decision == "deny") return decision;
  if (new_window != "-") return "window";
  return default_action == "deny" ? "deny" : "external";
}

std::string PopupBook::next_question_id() {
  std::string id = std::to_string(advance(counter_));
  id.insert(id.begin(), 'p');  // "p" + text trips a false -Wrestrict in GCC 12
  return id;
}

void PopupBook::keep(const std::string& question_id, const std::string& new_window, const std::string& url,
                     const std::string& default_action, uintptr_t timer) {
  // A question replaced after the counter wrapped takes its timer entry along.
  if (auto old = questions_.find(question_id); old != questions_.end() && old->second.timer != 0)
    timers_.erase(old->second.timer);
  questions_[question_id] = Question{new_window, url, default_action, timer};
  if (timer != 0) timers_[timer] = question_id;
}

// Removes the question before returning, so a second answer or a late timer gets nothing.
std::optional<PopupOutcome> PopupBook::settle(const std::string& question_id, const std::string& decision) {
  const auto found = questions_.find(question_id);
  if (found == questions_.end()) return std::nullopt;
  const Question question = found->second;
  questions_.erase(found);
  if (question.timer != 0) timers_.erase(question.timer);
  PopupOutcome outcome;
  outcome.new_window = question.new_window;
  outcome.url = question.url;
  outcome.action = popup_action(question.new_window, decision, question.default_action);
  // A mailto: address, for example, can settle on "external" and be reported so, yet is not handed
  // to the browser.
  outcome.open_externally = outcome.action == "external" && is_web_address(question.url);
  outcome.timer = question.timer;
  return outcome;
}

// The default action is passed through settle as if it were the decision, so both ways out follow
// the same rules.
std::optional<PopupOutcome> PopupBook::time_out(uintptr_t timer) {
  const auto found = timers_.find(timer);
  if (found == timers_.end()) return std::nullopt;
  const std::string question_id = found->second;
  timers_.erase(found);
  const auto question = questions_.find(question_id);
  if (question == questions_.end()) return std::nullopt;
  const std::string default_action = question->second.default_action;  // settle drops the question
  return settle(question_id, default_action);
}

std::string next_popup_window_id(int32_t& counter, const std::function<bool(const std::string&)>& exists) {
  std::string id;
  // Tries at least one number, so an id is not reused right after its window closed.
  do {
    id = "popup" + std::to_string(advance(counter));
  } while (exists(id));
  return id;
}

// Example: 100 x 400 at scale 1.5. The width is below 120 and becomes 900, the height stays 400,
// and the result is 1350 x 600 pixels. The upper limit applies before scaling.
PixelSize popup_client_size(int32_t width, int32_t height, double scale) {
  const int32_t logical_width = std::min(width >= 120 ? width : 900, kMaxFeatureSize);
  const int32_t logical_height = std::min(height >= 90 ? height : 600, kMaxFeatureSize);
  return {round_half_away(logical_width * scale), round_half_away(logical_height * scale)};
}

int32_t clamp_feature_position(int32_t value) { return std::clamp(value, -kMaxFeaturePosition, kMaxFeaturePosition); }

}  // namespace mirelo
