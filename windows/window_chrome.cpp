/*
 * Turns chrome words, trace values and screen coordinates into plain results, with no window calls
 * and no state.
 */
#include "windows/window_chrome.h"

namespace mirelo {
namespace {
bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }
}  // namespace

WindowControls window_controls(std::string_view text) {
  // The whole words "all" and "none" are tested first; other text is searched, so "minimize" alone
  // gives {true, true, false}.
  if (text == "all") return {true, true, true};
  if (text == "none") return {};
  WindowControls controls;
  controls.maximize = contains(text, "maximize");
  controls.minimize = contains(text, "minimize");
  controls.system_menu = contains(text, "close") || controls.minimize || controls.maximize;
  return controls;
}

int backdrop_for_vibrancy(std::string_view vibrancy) {
  if (vibrancy == "none") return kBackdropNone;
  if (vibrancy == "hud" || vibrancy == "popover" || vibrancy == "menu") return kBackdropTransient;
  // Unknown words, the empty text among them, get the main backdrop.
  return kBackdropMain;
}

std::string chrome_transparency_trace(std::string_view window_id, std::string_view field, bool controller,
                                      int32_t result) {
  std::string text = "chrome '";
  text.append(window_id);
  text += "' transparent=";
  text.append(field);
  text += controller ? " ctrl=1" : " ctrl=0";
  text += " setbg=" + std::to_string(result);
  return text;
}

// The uint16_t casts drop the sign extension: (-1, 5) gives 0x0005FFFF, where a plain cast of x
// would overwrite y.
uint32_t pack_screen_point(int x, int y) {
  return static_cast<uint32_t>(static_cast<uint16_t>(x)) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

}  // namespace mirelo
