#include "launcher/host_window_win.h"

#include "launcher/state_win.h"
#include "launcher/ui_queue_win.h"

namespace mirelo {

LRESULT CALLBACK host_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunHandlerMessage) {
    host_queue().drain();
    return 0;
  }
  return CallWindowProcW(state().previous_window_procedure, window, message, wparam, lparam);
}

void report_initial_theme() {}

}  // namespace mirelo
