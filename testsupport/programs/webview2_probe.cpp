// Runs the launcher's WebView2 runtime discovery and prints what it found, one
// "key=value" line each, for the Wine tests of discovery:
//   webview2_probe version            runtime_version with the loader beside us
//   webview2_probe client [folder]    find_runtime_client
//   webview2_probe create [folder]    create_webview2_environment, then waits
//                                     up to 10 s for the completion
//   webview2_probe session <user-data-folder>
//                                     plays a host against the runtime: options,
//                                     controller, settings, scripts, navigation,
//                                     and prints the web messages it receives
//   webview2_probe misuse <user-data-folder> <what>
//                                     a host breaking the runtime's rules once
//                                     it has a controller (see run_misuse)
// After each: which WebView2 libraries this process has loaded, and from where.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "webview/detail/backends/webview2_api_win.h"
#include "testsupport/programs/probe_host.h"
#include "webview/detail/backends/webview2_runtime_win.h"

namespace {

using mirelo::probe::Callback;
using mirelo::probe::print;
using mirelo::probe::take;
using mirelo::probe::utf8;

// Asks for a module this process has already loaded: GetModuleHandleW neither loads the library
// nor takes a reference, so the question does not change the answer. "none" means not loaded.
std::string module_path(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(name);
  if (!module) return "none";
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  return utf8(path);
}

// Fixed-width text, so S_OK prints as 0x00000000 and E_FAIL as 0x80004005. Ten characters and the
// NUL fit the buffer of 16.
std::string hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lx", static_cast<unsigned long>(hr));
  return buffer;
}

// Records the outcome of environment creation instead of acting on it: Invoke stores the fields,
// and the create mode of wmain reads them once its message loop has seen `done`.
class EnvironmentCompleted final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Starts at 1 for the object's owner, so the count is real, but reaching zero deletes nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on main's stack
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT hr, ICoreWebView2Environment* environment) override {
    done = true;
    result = hr;
    got_environment = environment != nullptr;
    // A COM callback only borrows its arguments, so the environment needs its own reference to
    // outlive Invoke. wmain releases it after asking for the version.
    if (environment) environment->AddRef();
    // The parameter hides the member of the same name, hence `this->`.
    this->environment = environment;
    return S_OK;
  }

  bool done = false;
  HRESULT result = S_OK;
  bool got_environment = false;
  ICoreWebView2Environment* environment = nullptr;  // kept: called after creation

 private:
  ULONG refs_ = 1;
};


// Fixed answers for the environment options. The setters accept a value and discard it, and the
// reference counts are constants because the object lives on run_session's stack.
class Options final : public ICoreWebView2EnvironmentOptions {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = (iid == IID_IUnknown || iid == IID_ICoreWebView2EnvironmentOptions) ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy(L"--probe-flag", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
  // Succeeds with a null string, which stands for no language given and leaves the caller nothing
  // to free.
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy(L"89.0.774.44", value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

 private:
  // The caller of a COM string getter frees the result with CoTaskMemFree, so a literal cannot be
  // returned directly. The size includes the terminator: "--probe-flag" has 12 characters, so 13 *
  // 2 = 26 bytes are allocated and copied.
  static HRESULT copy(const wchar_t* text, LPWSTR* out) {
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    memcpy(*out, text, bytes);
    return S_OK;
  }
};

// The host side of one web view: what the launcher does at start-up, then it
// waits for two web messages (the second one ends the session).
int run_session(const wchar_t* user_data) {
  using namespace webview::detail;
  // Serves as the parent window for the controller and is not made visible. STATIC is a system
  // class, so no window class has to be registered first.
  HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                nullptr, nullptr);
  // The callbacks below capture these locals by reference, so they have to stay in place while the
  // messages are pumped.
  bool finished = false;
  int messages = 0;
  ICoreWebView2* webview = nullptr;
  ICoreWebView2Controller* kept_controller = nullptr;
  Options options;

  using ScriptDone = Callback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
  // The callbacks are declared in the reverse of the order they run: env_done starts
  // controller_done, which hands out message, script_added and first_result, and message hands out
  // second_result.
  ScriptDone first_result(IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR json) {
    print("first_result", json ? utf8(json) : "<null>");
    return S_OK;
  });
  ScriptDone second_result(IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR json) {
    print("second_result", json ? utf8(json) : "<null>");
    return S_OK;
  });
  Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR> script_added(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [](HRESULT hr, LPCWSTR id) {
        print("script_added", hex(hr));
        print("script_id", id ? utf8(id) : "<null>");
        return S_OK;
      });
  Callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>
      message(IID_ICoreWebView2WebMessageReceivedEventHandler,
              [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                // Numbered from 1, and the number becomes part of the key: the first message
                // prints message1_string_hr, message1_string, message1_json and message1_source.
                ++messages;
                std::string n = std::to_string(messages);
                // Starts null, so a message that is not a string shows as a failure code and an
                // empty value, since take accepts null.
                LPWSTR text = nullptr;
                HRESULT hr = args->TryGetWebMessageAsString(&text);
                print(("message" + n + "_string_hr").c_str(), hex(hr));
                print(("message" + n + "_string").c_str(), take(text));
                LPWSTR json = nullptr;
                args->get_WebMessageAsJson(&json);
                print(("message" + n + "_json").c_str(), take(json));
                LPWSTR source = nullptr;
                args->get_Source(&source);
                print(("message" + n + "_source").c_str(), take(source));
                // Runs from inside the event handler, so the second script is not sent until the
                // page has answered once.
                if (messages == 1) webview->ExecuteScript(L"second", &second_result);
                // Ends the pump in run_session once the messages already queued are dispatched. A
                // script result that comes later is not printed.
                if (messages == 2) finished = true;
                return S_OK;
              });
  Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*> controller_done(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, [&](HRESULT hr, ICoreWebView2Controller* controller) {
        print("controller", hex(hr));
        // No further callback will follow a failed creation, so this ends the wait at once instead
        // of letting the 20 seconds run out.
        if (FAILED(hr) || !controller) {
          finished = true;
          return S_OK;
        }
        // The controller is borrowed for the length of the callback and needs AddRef to be kept.
        // get_CoreWebView2 already returns a counted reference, so both pointers are released once
        // at the end of run_session.
        controller->AddRef();
        kept_controller = controller;
        controller->get_CoreWebView2(&webview);
        ICoreWebView2Settings* settings = nullptr;
        webview->get_Settings(&settings);
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        ICoreWebView2Settings2* settings2 = nullptr;
        // The user agent belongs to a later settings interface. A runtime that lacks it fails the
        // query, and the session goes on without setting one.
        if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings2, reinterpret_cast<void**>(&settings2)))) {
          settings2->put_UserAgent(L"probe-agent/1");
          settings2->Release();
        }
        settings->Release();
        // The token would serve to remove the handler. It is dropped because the handler stays
        // registered for the whole session.
        EventRegistrationToken token{};
        // Registered before Navigate, so that a message the page posts early has a receiver.
        webview->add_WebMessageReceived(&message, &token);
        webview->AddScriptToExecuteOnDocumentCreated(L"window.__probe = 1;", &script_added);
        controller->put_Bounds(RECT{0, 0, 640, 480});
        controller->put_IsVisible(TRUE);
        controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        webview->Navigate(L"https://probe.test/start");
        webview->ExecuteScript(L"first", &first_result);
        // Stays null when the query fails, which is what the check before Release relies on.
        ICoreWebView2_18* newest = nullptr;
        print("webview_18", SUCCEEDED(webview->QueryInterface(IID_ICoreWebView2_18, reinterpret_cast<void**>(&newest)))
                                ? "1"
                                : "0");
        if (newest) newest->Release();
        return S_OK;
      });
  Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*> env_done(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, [&](HRESULT hr, ICoreWebView2Environment* env) {
        print("environment", hex(hr));
        if (FAILED(hr) || !env) {
          finished = true;
          return S_OK;
        }
        // The call can fail on the spot, and then controller_done does not run. That case gets its
        // own key, controller_call, and has to end the wait itself.
        HRESULT created = env->CreateCoreWebView2Controller(window, &controller_done);
        if (FAILED(created)) {
          print("controller_call", hex(created));
          finished = true;
        }
        return S_OK;
      });

  HRESULT hr = create_webview2_environment(nullptr, user_data, &options, &env_done);
  print("create", hex(hr));
  // Returns 0 even on failure: the printed "create" line carries the outcome, and wmain goes on to
  // print the loaded libraries.
  if (FAILED(hr)) return 0;
  mirelo::probe::pump_until(finished, 20000);
  // A 0 means the 20 seconds ran out. A 1 also follows an early failure, so read it together with
  // the "environment" and "controller" lines.
  print("finished", finished ? "1" : "0");
  // A host lets go of what it took, or the runtime reports it at exit.
  if (webview) webview->Release();
  if (kept_controller) kept_controller->Release();
  return 0;
}

// Pumps this thread's messages until `done` or 10 s.
void pump_until(const bool& done) {
  ULONGLONG until = GetTickCount64() + 10000;
  while (!done && GetTickCount64() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Wakes as soon as a message arrives, and after 50 ms at the latest so that the deadline is
    // checked again. The queue is drained first because this wait reports new input, not messages
    // it has already reported.
    if (!done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

// Gets a controller, then breaks one rule and prints the HRESULT it got:
//   other-thread        Navigate from a second thread ("other_thread"), then
//                       the same from this one ("owner_thread")
//   leak                exits holding a reference to the controller
//   double-release      releases the controller once more than it took
//   call-after-release  put_IsVisible on the controller it released ("after_release")
//   killed              ends itself with TerminateProcess before letting go
int run_misuse(const wchar_t* user_data, const std::wstring& what) {
  HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                nullptr, nullptr);
  bool done = false;
  ICoreWebView2Controller* controller = nullptr;
  Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>
      controller_done(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                      [&](HRESULT, ICoreWebView2Controller* created) {
                        // `done` is set for a failed creation too. The controller then stays null,
                        // and run_misuse returns 1 without breaking any rule.
                        if (created) created->AddRef();
                        controller = created;
                        done = true;
                        return S_OK;
                      });
  Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*> env_done(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, [&](HRESULT, ICoreWebView2Environment* env) {
        // Without an environment, or when the call itself fails, controller_done will not run, so
        // the wait has to end here.
        if (!env || FAILED(env->CreateCoreWebView2Controller(window, &controller_done))) done = true;
        return S_OK;
      });
  // Exit code 1 means that no controller was reached, which keeps a failed setup apart from the
  // result of the misuse. wmain passes this code on.
  if (FAILED(webview::detail::create_webview2_environment(nullptr, user_data, nullptr, &env_done))) return 1;
  pump_until(done);
  if (!controller) return 1;
  // Printed and flushed before the rule is broken, so the output proves the setup worked even if
  // the next step ends the process.
  print("controller", "1");

  if (what == L"other-thread") {
    ICoreWebView2* webview = nullptr;
    controller->get_CoreWebView2(&webview);
    HRESULT other = E_FAIL;
    // join comes before `other` is read, so the second thread's result is complete when it is
    // printed and the two navigations cannot overlap.
    std::thread([&] { other = webview->Navigate(L"https://probe.test/other-thread"); }).join();
    print("other_thread", hex(other));
    print("owner_thread", hex(webview->Navigate(L"https://probe.test/owner-thread")));
    webview->Release();
  } else if (what == L"leak") {
    return 0;
  } else if (what == L"killed") {
    // Ends the process with code 3 without telling its DLLs, so no exit-time code of the runtime
    // gets to run.
    TerminateProcess(GetCurrentProcess(), 3);
  } else if (what == L"double-release") {
    // This gives back the reference that controller_done took, and the next call has none behind
    // it.
    controller->Release();
    controller->Release();
    return 0;
  } else if (what == L"call-after-release") {
    controller->Release();
    print("after_release", hex(controller->put_IsVisible(FALSE)));
    return 0;
  }
  // Reached after other-thread, and also for an unknown `what`, which therefore runs the setup and
  // lets go without breaking a rule.
  controller->Release();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace webview::detail;
  std::wstring command = argc > 1 ? argv[1] : L"";
  // Means a runtime folder for client and create, but the user-data folder for session and misuse.
  // It is null when the argument is absent.
  const wchar_t* folder = argc > 2 ? argv[2] : nullptr;
  // WebView2 needs a single-threaded apartment and delivers its callbacks through that thread's
  // messages, which is why the modes that create an environment pump while they wait.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  if (command == L"version") {
    HMODULE loader = load_webview2_loader();
    auto version = runtime_version(loader);
    print("version", version ? utf8(*version) : "none");
  } else if (command == L"client") {
    runtime_client client = find_runtime_client(folder);
    print("found", client.found ? "1" : "0");
    print("kind", std::to_string(client.runtime_kind));
    print("path", utf8(client.client_path));
    print("version", utf8(client.version));
  } else if (command == L"create") {
    EnvironmentCompleted handler;
    HRESULT hr = create_webview2_environment(folder, nullptr, nullptr, &handler);
    print("create", hex(hr));
    // Waits only after a successful start. Otherwise no completion is due, and "completed" prints
    // as "none", just as it does after a timeout.
    if (SUCCEEDED(hr)) {
      ULONGLONG until = GetTickCount64() + 10000;
      while (!handler.done && GetTickCount64() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (!handler.done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      }
    }
    print("completed", handler.done ? hex(handler.result) : "none");
    if (handler.done) print("environment", handler.got_environment ? "1" : "0");
    // Into the runtime's code once more: a host that had freed the client
    // library would crash here.
    if (handler.environment) {
      LPWSTR version = nullptr;
      // A statement of its own, so that `version` is filled in before take reads it. Within one
      // expression the two operands could be evaluated in either order.
      const std::string hr = hex(handler.environment->get_BrowserVersionString(&version));
      print("environment_version", hr + " " + take(version));
      handler.environment->Release();
    }
  } else if (command == L"session") {
    run_session(folder);
  } else if (command == L"misuse" && argc > 3) {
    // Returns directly with run_misuse's code, so the two library lines below are not printed for
    // this mode.
    return run_misuse(folder, argv[3]);
  } else {
    std::fprintf(stderr,
                 "usage: webview2_probe version | client [folder] | create [folder] | session <folder>"
                 " | misuse <folder> <what>\n");
    return 2;
  }
  // Asked after the mode has run, so the answer includes what discovery or creation loaded.
  print("loader", module_path(L"WebView2Loader.dll"));
  print("client_loaded", module_path(L"EmbeddedBrowserWebView.dll"));
  return 0;
}
