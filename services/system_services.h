#pragma once
// The decisions of the shell, power, login and taskbar commands that do not
// need Windows: which execution state POWER asks for, what LOGIN writes, how a
// badge text is drawn and how far a progress value fills the bar.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

// SetThreadExecutionState flags.
inline constexpr uint32_t kEsContinuous = 0x80000000u;
inline constexpr uint32_t kEsSystemRequired = 0x00000001u;
inline constexpr uint32_t kEsDisplayRequired = 0x00000002u;

// POWER's rest, "mode[TAB display]": "on" keeps the system awake, with
// display "1" the display too; anything else releases both.
uint32_t execution_state_for(std::string_view rest);

// The run-at-login value's name: "mirelo-" + the application title.
std::string login_value_name(std::string_view title);
// True when LOGIN cannot apply to this executable: none given, or the
// framework runtime's own mrl.exe (a development run).
bool login_exe_unsupported(std::string_view exe);
// The value's data: the executable path in double quotes. None for a path
// that holds a quote itself: it would end the quoted path early and turn the
// rest into arguments of the program started at every login.
std::optional<std::string> login_run_value(std::string_view exe);

// The badge as drawn: at most two UTF-16 units, else a bullet; one unit in a
// larger font than two. `icon_size` is the small-icon size in pixels.
struct BadgeGlyphs {
  std::u16string text;
  int font_height = 0;  // LOGFONT height, negative: character height in pixels
};
BadgeGlyphs badge_glyphs(std::u16string_view text, int icon_size);

// PROGRESS: the completed part of 1000, or none to remove the bar (a negative
// value, or one that is not a number at all).
std::optional<unsigned> progress_completed(double value);

}  // namespace mirelo
