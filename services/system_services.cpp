/*
 * Stateless helpers that turn command fields into the values handed to Windows; none of them calls
 * another.
 */
#include "services/system_services.h"

#include <cctype>
#include <cmath>

#include "wire/fields.h"

namespace mirelo {

uint32_t execution_state_for(std::string_view rest) {
  const auto fields = split_fields(rest);
  if (fields[0] != "on") return kEsContinuous;
  uint32_t flags = kEsContinuous | kEsSystemRequired;
  if (fields.size() > 1 && fields[1] == "1") flags |= kEsDisplayRequired;
  return flags;
}

std::string login_value_name(std::string_view title) { return std::string("mirelo-") + std::string(title); }

bool login_exe_unsupported(std::string_view exe) {
  if (exe.empty()) return true;
  const size_t cut = exe.find_last_of("\\/");
  std::string base(cut == std::string_view::npos ? exe : exe.substr(cut + 1));
  // tolower is undefined for negative values other than EOF, which bytes above 0x7F would be where
  // char is signed.
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base == "mrl.exe";
}

std::optional<std::string> login_run_value(std::string_view exe) {
  if (exe.find('"') != std::string_view::npos) return std::nullopt;
  return std::string("\"") + std::string(exe) + "\"";
}

BadgeGlyphs badge_glyphs(std::u16string_view text, int icon_size) {
  BadgeGlyphs glyphs;
  glyphs.text = text.size() > 2 ? std::u16string(1, u'\u2022') : std::u16string(text);
  // For a 16-pixel icon, one unit gives -(16 * 7 / 10) = -11 and two give -(16 * 5 / 10) = -8.
  glyphs.font_height = -(icon_size * (glyphs.text.size() == 2 ? 5 : 7) / 10);
  return glyphs;
}

std::optional<unsigned> progress_completed(double value) {
  // NaN compares false with everything and would reach the conversion below.
  if (std::isnan(value) || value < 0) return std::nullopt;
  // Values of 1 and above, infinity included, fill the bar: 0.25 gives 250 and 3 gives 1000.
  return static_cast<unsigned>((value < 1 ? value : 1.0) * 1000);
}

}  // namespace mirelo
