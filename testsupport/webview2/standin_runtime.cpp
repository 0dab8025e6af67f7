#include "testsupport/webview2/standin_runtime.h"

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace mirelo::standin {

// ---- Text -----------------------------------------------------------------

std::string to_utf8(const wchar_t* text) {
  if (!text || !*text) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string to_utf8(const std::wstring& text) { return to_utf8(text.c_str()); }

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string hex32(unsigned long value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lx", value);
  return buffer;
}

LPWSTR co_copy(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out) std::wmemcpy(out, text.c_str(), text.size() + 1);
  return out;
}

std::string env_utf8(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return to_utf8(value);
}

// ---- UI thread --------------------------------------------------------------

namespace {
constexpr UINT kRunTask = WM_APP + 0x57;
HWND g_ui_window = nullptr;  // written once on the UI thread, read by posters

// Tasks waiting for their timer on the UI window, by timer id. UI thread only.
std::map<UINT_PTR, std::function<void()>>& delayed_tasks() {
  static std::map<UINT_PTR, std::function<void()>> tasks;
  return tasks;
}
UINT_PTR g_next_timer = 1;

LRESULT CALLBACK ui_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    KillTimer(window, wparam);
    auto found = delayed_tasks().find(wparam);
    if (found == delayed_tasks().end()) return 0;
    std::function<void()> task = std::move(found->second);
    delayed_tasks().erase(found);
    task();
    return 0;
  }
  if (message == kRunTask) {
    auto* task = reinterpret_cast<std::function<void()>*>(lparam);
    (*task)();
    delete task;
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HMODULE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ui_window_proc), &module);
  return module;
}
}  // namespace

void bind_ui_thread() {
  static std::once_flag once;
  std::call_once(once, [] {
#ifdef MIRELO_STANDIN_LOADER
    // The host frees the loader when its engine goes (at shutdown, and when
    // creation fails) while our window, queued tasks and control thread still
    // run code in this module: the loader build stays until the process ends,
    // as the real runtime's code outlives the loader. The client build is not
    // pinned, so a host that freed the runtime client would crash here as it
    // would with the real one.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&ui_window_proc), &pinned);
#endif
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ui_window_proc;
    wc.hInstance = this_module();
    wc.lpszClassName = L"MireloStandinRuntime";
    RegisterClassExW(&wc);
    g_ui_window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                  nullptr);
  });
}

bool post_to_ui(std::function<void()> task) {
  if (!g_ui_window) return false;
  auto* heap = new std::function<void()>(std::move(task));
  if (PostMessageW(g_ui_window, kRunTask, 0, reinterpret_cast<LPARAM>(heap))) return true;
  delete heap;
  return false;
}

bool post_to_ui_after(UINT delay_ms, std::function<void()> task) {
  if (!g_ui_window) return false;
  const UINT_PTR id = g_next_timer++;
  if (SetTimer(g_ui_window, id, delay_ms, nullptr) == 0) return false;
  delayed_tasks()[id] = std::move(task);
  return true;
}

// ---- Control channel ----------------------------------------------------------

namespace {
HANDLE g_pipe = INVALID_HANDLE_VALUE;
std::mutex g_write_lock;
std::mutex g_handler_lock;
std::function<void(const Line&)> g_control_handler;

// Overlapped I/O on both sides: a blocking read on a synchronous handle would
// hold up every write on it until the test sent something.
bool overlapped_io(bool write, void* data, DWORD size, DWORD* done) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return false;
  BOOL ok = write ? WriteFile(g_pipe, data, size, nullptr, &ov) : ReadFile(g_pipe, data, size, nullptr, &ov);
  if (!ok && GetLastError() != ERROR_IO_PENDING) {
    CloseHandle(ov.hEvent);
    return false;
  }
  ok = GetOverlappedResult(g_pipe, &ov, done, TRUE);
  CloseHandle(ov.hEvent);
  return ok && *done > 0;
}

// "hold" keeps the host's UI thread busy until "release" arrives, so that a
// test can queue work behind it and know that none of it has run. The release
// is taken on this thread: the UI thread is the one being held.
HANDLE release_event() {
  static HANDLE const event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}
constexpr DWORD kLongestHoldMs = 30000;  // a test that never releases does not hang the host

void hold_ui_thread() {
  report(Line{"holding", {}});
  const bool released = WaitForSingleObject(release_event(), kLongestHoldMs) == WAIT_OBJECT_0;
  report(Line{released ? "released" : "hold-expired", {}});
}

void reader_loop() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!overlapped_io(false, buffer, sizeof buffer, &got)) return;
    pending.append(buffer, got);
    for (size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
      Line line = parse_line(std::string_view(pending).substr(0, lf));
      pending.erase(0, lf + 1);
      if (line.keyword == "release") {
        SetEvent(release_event());
        continue;
      }
      if (line.keyword == "hold") {
        post_to_ui(hold_ui_thread);
        continue;
      }
      post_to_ui([line = std::move(line)] {
        std::function<void(const Line&)> handler;
        {
          std::lock_guard<std::mutex> hold(g_handler_lock);
          handler = g_control_handler;
        }
        if (handler) handler(line);
      });
    }
  }
}
}  // namespace

void connect_control(const char* module_name) {
  static std::once_flag once;
  std::call_once(once, [module_name] {
    std::wstring name = to_utf16(env_utf8(L"MIRELO_STANDIN_CONTROL"));
    if (name.empty()) return;
    for (int attempt = 0; attempt < 50; ++attempt) {
      g_pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
      if (g_pipe != INVALID_HANDLE_VALUE) break;
      if (GetLastError() == ERROR_PIPE_BUSY)
        WaitNamedPipeW(name.c_str(), 100);
      else
        Sleep(20);
    }
    if (g_pipe == INVALID_HANDLE_VALUE) return;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(this_module(), path, MAX_PATH);
    report(Line{"hello", {}}
               .add("pid", std::to_string(GetCurrentProcessId()))
               .add("module", module_name)
               .add("path", to_utf8(path)));
    std::thread(reader_loop).detach();
  });
}

void report(const Line& line) {
  if (g_pipe == INVALID_HANDLE_VALUE) return;
  std::string text = line.text() + "\n";
  std::lock_guard<std::mutex> hold(g_write_lock);
  DWORD done = 0;
  overlapped_io(true, text.data(), static_cast<DWORD>(text.size()), &done);
}

void report_at_detach(const Line& line) {
  if (g_pipe == INVALID_HANDLE_VALUE) return;
  std::string text = line.text() + "\n";
  // At process exit the other threads are gone, and one of them may have died
  // holding the lock: wait a little for it, then write regardless.
  bool locked = false;
  for (int i = 0; i < 50 && !(locked = g_write_lock.try_lock()); ++i) Sleep(10);
  DWORD done = 0;
  overlapped_io(true, text.data(), static_cast<DWORD>(text.size()), &done);
  if (locked) g_write_lock.unlock();
}

void set_control_handler(std::function<void(const Line&)> handler) {
  std::lock_guard<std::mutex> hold(g_handler_lock);
  g_control_handler = std::move(handler);
}

// ---- Failure plans --------------------------------------------------------------

FailurePlan parse_failure_plan(std::string_view text) {
  FailurePlan plan;
  std::string s(text);
  plan.remaining = std::atoi(s.c_str());
  size_t colon = s.find(':');
  if (colon == std::string::npos) return plan;
  plan.hr = static_cast<HRESULT>(std::strtoul(s.c_str() + colon + 1, nullptr, 0));
  size_t second = s.find(':', colon + 1);
  if (second != std::string::npos) plan.at_call = s.compare(second + 1, std::string::npos, "call") == 0;
  return plan;
}

namespace {
std::mutex g_plan_lock;
FailurePlan g_plans[2];
std::once_flag g_plans_read;

void read_plans() {
  std::call_once(g_plans_read, [] {
    g_plans[0] = parse_failure_plan(env_utf8(L"MIRELO_STANDIN_FAIL_ENVIRONMENT"));
    g_plans[1] = parse_failure_plan(env_utf8(L"MIRELO_STANDIN_FAIL_CONTROLLER"));
  });
}
}  // namespace

bool take_failure(Step step, FailurePlan* failure) {
  read_plans();
  std::lock_guard<std::mutex> hold(g_plan_lock);
  FailurePlan& plan = g_plans[step == Step::environment ? 0 : 1];
  if (plan.remaining <= 0) return false;
  --plan.remaining;
  *failure = plan;
  return true;
}

void set_failure_plan(Step step, FailurePlan plan) {
  read_plans();
  std::lock_guard<std::mutex> hold(g_plan_lock);
  g_plans[step == Step::environment ? 0 : 1] = plan;
}

}  // namespace mirelo::standin
