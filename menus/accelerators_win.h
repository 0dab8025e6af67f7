#pragma once
// The accelerator-key handler of a web view's controller: F12 opens the
// developer tools in debug mode, and Ctrl with a letter or digit (Alt and
// Shift matched exactly) chooses the first menu-bar item of the window with
// that accelerator. UI thread only.
#include <string>

struct ICoreWebView2Controller;

namespace mirelo {

void register_accelerator_handler(ICoreWebView2Controller* controller, const std::string& window_id);

}  // namespace mirelo
