#pragma once
// The rules of global hotkeys, apart from Windows: one registration per name,
// a fresh id for every attempt (also a refused one, ids are never reused),
// and the two failure messages of HKREG. The system's register and
// unregister calls come in through HotkeySystem, so that the rules run
// without a window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "launcher/host_routes.h"

namespace mirelo {

inline constexpr char kHotkeyNeedsOneKey[] = "needs exactly one known key plus modifiers";
inline constexpr char kHotkeyRefused[] = "the system refused it (another app may hold it)";
// Holding the combination down gives one press, not a stream.
inline constexpr unsigned kHotkeyNoRepeat = 0x4000;  // MOD_NOREPEAT

struct HotkeySystem {
  // modifiers: MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8, with MOD_NOREPEAT.
  std::function<bool(int id, unsigned modifiers, uint16_t key)> register_key;
  std::function<void(int id)> unregister_key;
};

struct HotkeyTable {
  HotkeyMap& names;  // id -> name, read by the host window on WM_HOTKEY
  int next_id = 1;

  // Drops every registration of the name, then registers the combination
  // under the next id unless it is empty (the unregistering form). Returns the
  // failure message, empty on success.
  std::string replace(const std::string& name, std::string_view combination, const HotkeySystem& system);
};

// The HKREG reply body: {"ok":true}, or the failure message as the error.
std::string hotkey_reply_body(const std::string& message);

}  // namespace mirelo
