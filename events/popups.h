#pragma once
// The popup decisions that need no Windows: the POPUPQ and POPUP lines, the
// book of pending popup questions with their time-out timers, the action a
// decision settles on, the ids of popup windows and the client size asked for
// by a page's window features. Call only from the UI thread: the book has no
// lock.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

// "POPUPQ p1 -\tmain\thttps://x/\texternal": the four texts as they are.
std::string popupq_line(const std::string& question_id, const std::string& new_window, const std::string& opener,
                        const std::string& url, const std::string& default_action);

// "POPUP {"window":null,"url":"...","action":"external"}"; the window is null
// for the new window id "-".
std::string popup_line(const std::string& new_window, const std::string& url, std::string_view action);

// http and https addresses (case-sensitive): the only ones handed to the
// system's browser.
bool is_web_address(std::string_view url);

// The policy a request is handled by: the empty policy counts as "external".
std::string effective_popups_policy(const std::string& policy);

// What a decision settles a question on: "external" and "deny" as they are;
// otherwise "window" for a popup window, and for no window "deny" when the
// question's default is "deny", else "external".
std::string popup_action(const std::string& new_window, const std::string& decision, const std::string& default_action);

// A settled question: what to do and what to report.
struct PopupOutcome {
  std::string new_window;  // "-" or the popup window id
  std::string url;
  std::string action;            // "external", "deny" or "window"
  bool open_externally = false;  // hand the address to the system's browser
  uintptr_t timer = 0;           // the question's timer, to be killed (0: none)
};

// The pending popup questions and their timers.
class PopupBook {
 public:
  // Numbers a new question ("p" + counter) and keeps it; the counter wraps
  // at the end of its 32-bit range.
  std::string next_question_id();
  // Keeps a question under its id (replacing one of the same id) and its
  // timer (0: none).
  void keep(const std::string& question_id, const std::string& new_window, const std::string& url,
            const std::string& default_action, uintptr_t timer);
  // Settles a pending question with a decision; nothing for an id that is
  // not pending (answered, timed out or never asked). The question and its
  // timer entry are gone afterwards.
  std::optional<PopupOutcome> settle(const std::string& question_id, const std::string& decision);
  // A timer fired: the question it belongs to settles on its default action;
  // nothing when the timer belongs to no question.
  std::optional<PopupOutcome> time_out(uintptr_t timer);

  bool pending(const std::string& question_id) const { return questions_.count(question_id) != 0; }

 private:
  struct Question {
    std::string new_window, url, default_action;
    uintptr_t timer = 0;
  };
  int32_t counter_ = 0;
  std::map<std::string, Question> questions_;
  std::map<uintptr_t, std::string> timers_;
};

// The next popup window id: the counter advances until "popup" + counter
// names no window (a number is used up even when the window is never made);
// it wraps at the end of its 32-bit range.
std::string next_popup_window_id(int32_t& counter, const std::function<bool(const std::string&)>& exists);

// Window features read as signed 32-bit numbers, and what a popup window is
// made of: the client size in pixels, w = rnd((width >= 120 ? width : 900) *
// scale), h likewise with 90 and 600. Sizes are held to kMaxFeatureSize and
// positions to +-kMaxFeaturePosition logical units before scaling, so that no
// later integer sum can overflow.
inline constexpr int32_t kMaxFeatureSize = 16384;
inline constexpr int32_t kMaxFeaturePosition = 1 << 20;
struct PixelSize {
  int32_t width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};
PixelSize popup_client_size(int32_t width, int32_t height, double scale);
int32_t clamp_feature_position(int32_t value);

}  // namespace mirelo
