#pragma once
// Internals shared by the stand-in runtime's files: the UI-thread queue, the
// control channel, failure plans and text conversions.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "testsupport/webview2/standin_lines.h"

namespace mirelo::standin {

// ---- UI thread ----------------------------------------------------------
// Everything the host sees (completions, events) runs on the thread that
// first called into the stand-in, as the real runtime calls back on the
// host's UI thread from its message loop.
void bind_ui_thread();
// From any thread; false when the task could not be queued (it is dropped).
bool post_to_ui(std::function<void()> task);
// On the UI thread, after `delay_ms` of its message loop. UI thread only.
bool post_to_ui_after(UINT delay_ms, std::function<void()> task);

// ---- Control channel ----------------------------------------------------
// Connects to the pipe named by MIRELO_STANDIN_CONTROL, once per process.
// Without the variable the stand-in works silently.
void connect_control(const char* module_name);
// Writes one report line; dropped when there is no channel.
void report(const Line& line);
// The same from DllMain at detach, when a dead thread may hold the write lock.
void report_at_detach(const Line& line);
// Receives every control line on the UI thread.
void set_control_handler(std::function<void(const Line&)> handler);

// ---- Failure plans --------------------------------------------------------
// A creation step that fails the next `remaining` times with `hr`, either as
// the call's own result (at_call) or through the completion handler.
struct FailurePlan {
  int remaining = 0;
  HRESULT hr = E_FAIL;
  bool at_call = false;
};
enum class Step { environment, controller };
// Takes one failure from the step's plan; false when the step should succeed.
bool take_failure(Step step, FailurePlan* failure);
// Replaces a step's plan (a "fail" control line).
void set_failure_plan(Step step, FailurePlan plan);
// "<count>[:<hr>[:call|completion]]", as the environment variables give it.
FailurePlan parse_failure_plan(std::string_view text);

// ---- Text ---------------------------------------------------------------------
std::string to_utf8(const wchar_t* text);
std::string to_utf8(const std::wstring& text);
std::wstring to_utf16(std::string_view text);
std::string hex32(unsigned long value);  // "0x%08lx"
// A CoTaskMemAlloc copy for an out string.
LPWSTR co_copy(const std::wstring& text);
// The value of an environment variable, empty when absent.
std::string env_utf8(const wchar_t* name);

}  // namespace mirelo::standin
