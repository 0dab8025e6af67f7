#include "launcher/state_win.h"

namespace mirelo {

LauncherState& state() {
  // Constructed before the entry runs (first use is in start-up, on one thread),
  // and never destroyed: threads still write lines while the process exits.
  static LauncherState* const instance = new LauncherState();
  return *instance;
}

}  // namespace mirelo
