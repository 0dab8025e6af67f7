#include "windows/window_registry_win.h"

namespace mirelo {

WindowRegistry& window_registry() {
  static WindowRegistry* const registry = new WindowRegistry();
  return *registry;
}

WindowEntry* lookup_window(const std::string& id) {
  if (id.empty() || id == "main") return nullptr;
  auto found = window_registry().find(id);
  return found == window_registry().end() ? nullptr : &found->second;
}

}  // namespace mirelo
