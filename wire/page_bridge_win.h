#pragma once
// The page bridge on the UI thread: page calls out as CALL lines, answers back
// into the page that made the call, and script run in any window.
#include <string>

namespace mirelo {

// The native function bound as __invoke on the main engine.
void invoke_handler(const char* id, const char* args, void* unused);

// Settles a page call or a backend query by id (the three id forms).
void answer_request(const std::string& id, bool failed, const std::string& json);

// Runs script in a secondary window, or queues it until its web view exists.
void eval_in_window(const std::string& window_id, const std::string& script);

}  // namespace mirelo
