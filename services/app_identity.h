#pragma once
// The application's AppUserModelID, made from its title. The same id names
// the Start-menu shortcut (without "mirelo."), so two applications must never
// share one.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirelo {

// Windows refuses AppUserModelIDs longer than this.
inline constexpr std::size_t kMaxAppIdLength = 128;

// "mirelo." + the title's ASCII letters, digits, "-", "." and "_". A title
// that keeps none of them (all other scripts, or only punctuation) gets
// "app-" and a hash of its bytes, so that such titles stay apart; an empty
// title gives "app". An id that would pass the limit is cut and ends in "-"
// and the hash of the whole title, for the same reason. UTF-8 (ASCII only).
std::string make_app_id_text(std::string_view title);

// The shortcut's file name (without ".lnk"): the id without "mirelo.".
std::string shortcut_name_for(std::string_view app_id);

}  // namespace mirelo
