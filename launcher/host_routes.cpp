/*
 * Looks up command ids and hotkey ids, giving a null pointer for unknown ones, and keeps the
 * tables in one function-local static.
 */
#include "launcher/host_routes.h"

namespace mirelo {

const MenuCommandRoute* CommandMap::find(uint32_t command_id) const {
  auto it = routes_.find(command_id);
  return it == routes_.end() ? nullptr : &it->second;
}

const std::string* HotkeyMap::find(int id) const {
  auto it = names_.find(id);
  return it == names_.end() ? nullptr : &it->second;
}

HostRoutes& host_routes() {
  static HostRoutes routes;
  return routes;
}

}  // namespace mirelo
