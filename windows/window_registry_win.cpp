/*
 * Resolves window ids to windows and back over one process-wide ordered map, with the main window
 * kept outside it in the launcher state.
 */
#include "windows/window_registry_win.h"

#include "launcher/state_win.h"

namespace mirelo {

WindowRegistry& window_registry() {
  // Allocated once and never deleted, so the map outlives every static destructor at process exit.
  static WindowRegistry* const registry = new WindowRegistry();
  return *registry;
}

WindowEntry* lookup_window(const std::string& id) {
  if (id.empty() || id == "main") return nullptr;
  // Map nodes do not move, so the returned pointer survives other insertions and removals, until
  // this entry is erased.
  auto found = window_registry().find(id);
  return found == window_registry().end() ? nullptr : &found->second;
}

HWND window_for_id(const std::string& id) {
  if (id.empty() || id == "main") return state().main_window;
  const WindowEntry* entry = lookup_window(id);
  return entry != nullptr ? entry->window : nullptr;
}

std::string window_id_of(HWND window) {
  if (window == nullptr) return {};
  if (window == state().main_window) return "main";
  for (const auto& [id, entry] : window_registry())
    if (entry.window == window) return id;
  return {};
}

}  // namespace mirelo
