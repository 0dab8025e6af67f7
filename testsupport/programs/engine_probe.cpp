// Creates the web view engine against whatever WebView2 runtime it finds (the
// stand-in in tests) and carries out the actions named on its command line,
// printing one line per observable result to standard output:
//   quit-first      post WM_QUIT before creation (it then waits in the queue)
//   bind=<name>     bind <name>: "quit" ends the loop, "recent" prints the
//                   recent page messages, "blank" answers with no result,
//                   "secondary..." does what that action does (below), any
//                   other name prints the call and answers with its request
//   script=<js>     add a start-up script
//   size=W,H,HINT   set the size
//   nested          from the queue, pump the loop until a closure posted by
//                   another thread meanwhile has run (or 5 s have passed)
//   behind          queue two closures back to back: the first pumps the loop
//                   until the second has run (or 10 s have passed)
//   close           from the queue, close the window as a user would
//   title-hex=<hex> set the title to the bytes written in hex (any bytes, not
//                   only UTF-8) and print the UTF-16 units the window then has
//   entries         print what the C-level entries answer without an engine
//                   and for an unknown handle kind
//   dpi=<N>         from the queue, send WM_GETDPISCALEDSIZE and WM_DPICHANGED
//                   for N dpi as the system would and print the sizes
//   show-pauses     print "attempt-pause" for every pause between two
//                   creation attempts
//   debug           create the engine with the developer tools allowed
//   parent          create the engine inside a hidden window of the probe's own
//                   ("parent-address": passing the address of that window's
//                   handle); after destruction print whether it survived and
//                   whether a WM_QUIT is waiting
//   settings        apply the per-web-view settings (with state-debug and
//                   state-accel setting the launcher's flags first)
//   events=<id>     register the browser events of every feature for window
//                   <id>, each feature printing "hook <event> <id>"
//   secondary       in the no-main-window mode, ask the shared environment for
//                   a controller in a new window ("secondary-gone": and destroy
//                   that window at once; "secondary-main": with the main web
//                   view's environment; "secondary-none": with neither); the
//                   completion prints a line
// then prints the window's client size and style from the dispatch queue and
// runs the loop. It evaluates "/* probe set up */" once every action is done.
// Exit code 1 when the engine cannot be created.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "launcher/state_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/backends/webview2_com_handler_win.h"
#include "webview/detail/backends/webview2_environment_win.h"
#include "webview/detail/recent_web_messages.hh"
#include "webview/webview_win.h"
#include "wire/unicode_win.h"

namespace {

webview::engine* g_engine = nullptr;
ICoreWebView2* g_webview = nullptr;

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Registered after the engine's own handler, so it runs right after it: a
// bound call that ran inside the event would print before this line.
class event_witness final : public ICoreWebView2WebMessageReceivedEventHandler {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2WebMessageReceivedEventHandler)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) override {
    say("event-done");
    return S_OK;
  }

 private:
  ULONG references_ = 1;
};

void request_secondary(const std::string& mode, ICoreWebView2* main_webview);

void on_call(const char* id, const char* request, void* argument) {
  const std::string name = static_cast<const char*>(argument);
  if (name == "quit") {
    webview::terminate(g_engine);
  } else if (name == "recent") {
    const auto& recent = webview::detail::recent_web_messages();
    say("recent size=" + std::to_string(recent.size()) + " first=" + recent.front().message +
        " last-source=" + mirelo::narrow(recent.back().source));
    (void)g_engine->resolve(id, 0, "");  // tells the test the line is out
  } else if (name.rfind("secondary", 0) == 0) {
    request_secondary(name, g_webview);
    (void)g_engine->resolve(id, 0, "");
  } else if (name == "blank") {
    (void)g_engine->resolve(id, 0, "");
  } else {
    say("call " + name + " id=" + id + " request=" + request);
    (void)g_engine->resolve(id, 0, request);
  }
}

void print_window() {
  void* handle = nullptr;
  if (webview::native_handle(g_engine, webview::native_handle_ui_window, &handle) != webview::error_code::ok) {
    say("window none");
    return;
  }
  auto window = static_cast<HWND>(handle);
  RECT client{};
  GetClientRect(window, &client);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  say("client " + std::to_string(client.right - client.left) + "x" + std::to_string(client.bottom - client.top) +
      " thickframe=" + ((style & WS_THICKFRAME) ? "1" : "0") + " maximizebox=" + ((style & WS_MAXIMIZEBOX) ? "1" : "0") +
      " visible=" + (IsWindowVisible(window) ? "1" : "0") + " count=" +
      std::to_string(webview::detail::engine_base::window_count()));
}

class secondary_completion final : public ICoreWebView2CreateCoreWebView2ControllerCompletedHandler {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT hr, ICoreWebView2Controller* controller) override {
    char text[64];
    std::snprintf(text, sizeof text, "secondary-controller hr=0x%08lx controller=%d", static_cast<unsigned long>(hr),
                  controller != nullptr ? 1 : 0);
    say(text);
    return S_OK;
  }

 private:
  ULONG references_ = 1;
};

// mode: "secondary" and "secondary-gone" as the no-main-window mode does,
// "secondary-main" from the main web view's environment, "secondary-none"
// with neither.
void request_secondary(const std::string& mode, ICoreWebView2* main_webview) {
  const bool destroy_at_once = mode == "secondary-gone";
  mirelo::state().no_main_window = mode == "secondary" || destroy_at_once;
  mirelo::state().core_webview = mode == "secondary-main" ? main_webview : nullptr;
  HWND window = CreateWindowExW(0, L"STATIC", L"secondary", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  auto* handler = new secondary_completion();
  const bool asked = webview::detail::request_secondary_controller(window, handler);
  handler->Release();
  say(std::string("secondary-requested ") + (asked ? "1" : "0"));
  if (destroy_at_once) DestroyWindow(window);
}

#define PROBE_HOOK(field)                                                                  \
  hooks.field = [](ICoreWebView2*, const std::string& id) { say("hook " #field " " + id); };

void register_events(ICoreWebView2* webview, const std::string& window_id) {
  webview::detail::webview_event_hooks& hooks = webview::detail::event_hooks();
  PROBE_HOOK(navigation_starting)
  PROBE_HOOK(launching_external_uri_scheme)
  PROBE_HOOK(content_loading)
  PROBE_HOOK(navigation_completed)
  PROBE_HOOK(process_failed)
  PROBE_HOOK(new_window_requested)
  PROBE_HOOK(script_dialog_opening)
  PROBE_HOOK(download_starting)
  PROBE_HOOK(document_title_changed)
  webview::detail::register_webview_events(webview, window_id);
}

// Pumps the loop from inside a closure, as a modal dialog would, until *flag
// is set or `bound_ms` has passed; then prints "<name> <what>=0|1" and
// evaluates "/* <name> done */" for the test to wait on.
void pump_until_set(const bool* flag, ULONGLONG bound_ms, const char* name, const char* what) {
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);  // wakes GetMessageW to re-test the deadline
  const ULONGLONG deadline = GetTickCount64() + bound_ms;
  g_engine->run_event_loop_while([flag, deadline] { return !*flag && GetTickCount64() < deadline; });
  KillTimer(nullptr, timer);
  say(std::string(name) + " " + what + "=" + (*flag ? "1" : "0"));
  webview::eval(g_engine, std::string("/* ") + name + " done */");
}

// A closure that pumps the loop must still see closures posted meanwhile.
void nested_pump() {
  static bool inner_ran = false;
  std::thread([] {
    Sleep(50);
    (void)webview::webview_dispatch(g_engine, [](webview::engine*, void*) { inner_ran = true; }, nullptr);
  }).detach();
  pump_until_set(&inner_ran, 5000, "nested", "inner-ran");
}

// Two closures queued back to back before either runs: the first waits in a
// nested loop for the second.
bool g_second_ran = false;

void pump_for_the_next_closure() { pump_until_set(&g_second_ran, 10000, "behind", "second-ran-inside"); }

void print_entries() {
  using webview::error_code;
  auto code = [](error_code c) { return std::to_string(static_cast<int>(c)); };
  void* handle = reinterpret_cast<void*>(1);
  const error_code no_handle = webview::native_handle(nullptr, webview::native_handle_ui_window, &handle);
  const bool cleared = handle == nullptr;
  const error_code bind = webview::webview_bind(nullptr, "x", on_call, nullptr);
  const error_code dispatch = webview::webview_dispatch(nullptr, [](webview::engine*, void*) {}, nullptr);
  const error_code size = webview::set_size(nullptr, 10, 10, 0);
  const error_code run = webview::run(nullptr);
  say("no-engine native_handle=" + code(no_handle) + (cleared ? " cleared" : " kept") + " bind=" + code(bind) +
      " dispatch=" + code(dispatch) + " size=" + code(size) + " run=" + code(run));
  // The void entries swallow the same error.
  webview::set_title(nullptr, "t");
  webview::navigate(nullptr, "about:blank");
  webview::add_init_script(nullptr, "1");
  webview::eval(nullptr, "1");
  webview::destroy_engine(nullptr);
  std::string kinds = "kinds";
  for (int kind = -1; kind <= 3; ++kind) {
    void* out = nullptr;
    const error_code answer = webview::native_handle(g_engine, kind, &out);
    kinds += " " + std::to_string(kind) + "=" + code(answer) + (out != nullptr ? "+" : "");
  }
  say(kinds);
}

// The system sends WM_GETDPISCALEDSIZE and then WM_DPICHANGED when a window
// moves to a screen of another DPI; Wine never does, so the probe does.
void change_dpi(int dpi) {
  void* handle = nullptr;
  (void)webview::native_handle(g_engine, webview::native_handle_ui_window, &handle);
  auto window = static_cast<HWND>(handle);
  SIZE scaled{};
  const LRESULT answered = SendMessageW(window, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(dpi),
                                        reinterpret_cast<LPARAM>(&scaled));
  // A suggestion the engine must not follow.
  RECT suggested{0, 0, 50, 50};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  RECT client{};
  GetClientRect(window, &client);
  say("dpi scaled=" + std::to_string(scaled.cx) + "x" + std::to_string(scaled.cy) + " answered=" +
      std::to_string(answered) + " client=" + std::to_string(client.right - client.left) + "x" +
      std::to_string(client.bottom - client.top));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::wstring(argv[i]) == L"quit-first") {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread needs its queue first
      PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
    }
  }
  bool debug = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"debug") debug = true;
    if (arg == L"show-pauses") {
      webview::detail::set_attempt_pause([](DWORD milliseconds) {
        say("attempt-pause");
        Sleep(milliseconds);
      });
    }
    if (arg == L"state-debug") mirelo::state().debug = true;
    if (arg == L"state-accel") mirelo::state().browser_accelerators = true;
  }
  static HWND parent = nullptr;
  void* parent_argument = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg != L"parent" && arg != L"parent-address") continue;
    // Hosts that bring their own window also bring COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    parent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    parent_argument = arg == L"parent" ? static_cast<void*>(parent) : static_cast<void*>(&parent);
  }
  const webview::error_code created = webview::create_engine(debug, parent_argument, &g_engine);
  say("create " + std::to_string(static_cast<int>(created)));
  if (created != webview::error_code::ok) return 1;

  void* controller_handle = nullptr;
  (void)webview::native_handle(g_engine, webview::native_handle_browser_controller, &controller_handle);
  ICoreWebView2* webview = nullptr;
  static_cast<ICoreWebView2Controller*>(controller_handle)->get_CoreWebView2(&webview);
  auto* witness = new event_witness();
  EventRegistrationToken token{};
  webview->add_WebMessageReceived(witness, &token);
  witness->Release();
  g_webview = webview;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = mirelo::narrow(argv[i]);
    if (arg.rfind("bind=", 0) == 0) {
      // The name outlives the engine: argv stays for the whole run.
      static std::string names[32];
      static int used = 0;
      names[used] = arg.substr(5);
      const webview::error_code bound = webview::webview_bind(g_engine, names[used].c_str(), on_call,
                                                              const_cast<char*>(names[used].c_str()));
      say("bind " + names[used] + " " + std::to_string(static_cast<int>(bound)));
      ++used;
    } else if (arg.rfind("script=", 0) == 0) {
      webview::add_init_script(g_engine, arg.substr(7));
    } else if (arg.rfind("size=", 0) == 0) {
      int width = 0, height = 0, hint = 0;
      std::sscanf(arg.c_str() + 5, "%d,%d,%d", &width, &height, &hint);
      say("size " + std::to_string(static_cast<int>(webview::set_size(g_engine, width, height, hint))));
    } else if (arg == "settings") {
      webview::detail::apply_webview_settings(webview);
    } else if (arg.rfind("events=", 0) == 0) {
      register_events(webview, arg.substr(7));
    } else if (arg.rfind("secondary", 0) == 0) {
      request_secondary(arg, webview);
    } else if (arg == "behind") {
      (void)webview::webview_dispatch(g_engine, [](webview::engine*, void*) { pump_for_the_next_closure(); }, nullptr);
      (void)webview::webview_dispatch(g_engine, [](webview::engine*, void*) { g_second_ran = true; }, nullptr);
    } else if (arg == "nested") {
      (void)webview::webview_dispatch(g_engine, [](webview::engine*, void*) { nested_pump(); }, nullptr);
    } else if (arg.rfind("title-hex=", 0) == 0) {
      std::string bytes;
      for (size_t at = 10; at + 1 < arg.size(); at += 2) {
        bytes += static_cast<char>(std::strtoul(arg.substr(at, 2).c_str(), nullptr, 16));
      }
      webview::set_title(g_engine, bytes);
      void* window = nullptr;
      (void)webview::native_handle(g_engine, webview::native_handle_ui_window, &window);
      wchar_t text[64] = {};
      const int length = GetWindowTextW(static_cast<HWND>(window), text, 64);
      std::string units = "title";
      for (int at = 0; at < length; ++at) {
        char unit[8];
        std::snprintf(unit, sizeof unit, " %04x", static_cast<unsigned>(text[at]));
        units += unit;
      }
      say(units);
    } else if (arg == "entries") {
      print_entries();
    } else if (arg.rfind("dpi=", 0) == 0) {
      static int dpi = 0;
      dpi = std::atoi(arg.c_str() + 4);
      (void)webview::webview_dispatch(g_engine, [](webview::engine*, void*) { change_dpi(dpi); }, nullptr);
    } else if (arg == "close") {
      (void)webview::webview_dispatch(
          g_engine,
          [](webview::engine*, void*) {
            void* window = nullptr;
            (void)webview::native_handle(g_engine, webview::native_handle_ui_window, &window);
            PostMessageW(static_cast<HWND>(window), WM_CLOSE, 0, 0);
          },
          nullptr);
    }
  }
  // Tells the test that no more waits for the browser follow: a page message
  // handled inside one of those would have its WM_QUIT taken by that wait.
  webview::eval(g_engine, "/* probe set up */");
  (void)webview::webview_dispatch(g_engine, [](webview::engine*, void*) { print_window(); }, nullptr);
  (void)webview::webview_dispatch(g_engine, [](webview::engine*, void*) { say("ready"); }, nullptr);
  (void)webview::run(g_engine);
  webview->Release();
  say("run-ended");
  // Destruction runs what is still queued; a WM_QUIT posted on the way would
  // end that early and leave this unsaid.
  (void)webview::webview_dispatch(g_engine, [](webview::engine*, void*) { say("late closure ran"); }, nullptr);
  webview::detail::release_shared_environment();  // as the launcher's shutdown does
  webview::destroy_engine(g_engine);
  {
    MSG msg;
    const bool quit_pending = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    say(std::string("after-destroy quit-pending=") + (quit_pending ? "1" : "0"));
  }
  say("destroyed count=" + std::to_string(webview::detail::engine_base::window_count()));
  if (parent != nullptr) {
    say(std::string("parent alive=") + (IsWindow(parent) ? "1" : "0") +
        " visible=" + (IsWindowVisible(parent) ? "1" : "0"));
    DestroyWindow(parent);
  }
  return 0;
}
