// The stand-in WebView2 runtime: test support, never shipped. Built twice
// from these sources, as "WebView2Loader.dll" (the loader's two exports) and
// as "EmbeddedBrowserWebView.dll" (the runtime client's internal entry, with a
// version resource), so the launcher finds it exactly where it would find the
// real one. It runs no browser and no JavaScript; a test drives it.
//
// Control channel
// ---------------
// When MIRELO_STANDIN_CONTROL names a pipe, the stand-in connects to it as a
// client on its first call and keeps the connection for the life of the
// process. Both directions carry lines of the form
//     keyword TAB key=value TAB key=value ... LF
// in UTF-8; values escape backslash, TAB, LF and CR as \\ \t \n \r
// (standin_lines.h). Without the variable the stand-in works silently.
//
// Reports (stand-in -> test), one per thing the host asks of it:
//   hello                pid= module=<WebView2Loader.dll|EmbeddedBrowserWebView.dll> path=<full path>
//   version-query        [browser_folder=]  (GetAvailableCoreWebView2BrowserVersionString)
//   environment          entry=<loader|internal> [kind=<runtime kind>] [browser_folder=] [user_data=]
//                        options=<0|1> [args= target= language=]  (fields absent when null)
//   environment-failed   hr= at=<call|completion>
//   environment-created
//   controller           parent=<window handle>
//   controller-failed    hr= at=<call|completion>
//   controller-created   view=<n>   (web views are numbered 1, 2, ... per process)
//   navigate             view= uri=
//   navigate-to-string   view= html=
//   script-added         view= id= text=
//   script-removed       view= id=
//   execute-script       view= text=
//   setting              view= name=<settings property, e.g. AreDevToolsEnabled> value=<0|1>
//   user-agent           view= value=
//   bounds               view= left= top= right= bottom= [zoom=]
//   visible              view= value=<0|1>
//   focus                view= reason=<COREWEBVIEW2_MOVE_FOCUS_REASON>
//   zoom                 view= value=
//   background           view= a= r= g= b=
//   rasterization-scale  view= value=
//   parent               view= window=
//   close                view=
//   handler-added        view= event=<event name, e.g. WebMessageReceived>   (view=0: environment)
//   handler-removed      view= event=
//   post-web-message     view= json= | string=
//   reload, stop, go-back, go-forward, open-dev-tools   view=
//   resource-filter-added / resource-filter-removed     view= uri= context=
//   unsupported          method=<a method the stand-in does not model; it returned E_NOTIMPL>
//   unknown-control      view= keyword=     (a control line no page understood)
//   unknown-view         view= keyword=     (a control line for a view that does not exist)
//   wrong-thread         object=<kind> method=   (a call from a thread other than the
//                        object's creator; answered RPC_E_WRONG_THREAD, not carried out)
//   double-release       object=<kind>
//   call-after-release   object=<kind> method=<QueryInterface|AddRef|vtable slot n>
//                        (answered RPC_E_DISCONNECTED)
//   leaks                at=<exit|unload> module= pid= total= [<kind>=<count> ...]
//                        (objects the host still holds when the library goes)
//   holding, released, hold-expired     (the "hold" control line)
//
// Control lines (test -> stand-in), run on the host's UI thread:
//   message        [view=<n, default 1>] [source=<uri, default the current page>]
//                  string=<text> | json=<JSON>
//                  Raises WebMessageReceived on every registered handler, whether
//                  or not the page installed any script of its own, as the runtime
//                  delivers chrome.webview.postMessage. With json= the message is
//                  not a string: TryGetWebMessageAsString fails with E_INVALIDARG.
//   script-result  [view=] value=<JSON>   the result of every later ExecuteScript
//                  of that view (initially "null"; the script itself is only reported)
//   fail           what=<environment|controller> [count=<n, default 1>]
//                  [hr=<HRESULT, default 0x80004005>] [at=<call|completion>]
//   hold           keeps the host's UI thread busy (reports "holding") until
//                  "release" arrives (then reports "released"; "hold-expired"
//                  after 30 s), so that work queued meanwhile waits behind it
//   release        ends the hold; taken at once, not on the UI thread
// Later events (navigation sequences, new windows, dialogs, downloads, ...) are
// one more keyword in ScriptedPage::control (scripted_page.cpp).
//
// Environment variables read by the stand-in:
//   MIRELO_STANDIN_CONTROL           the control pipe's name
//   MIRELO_STANDIN_FAIL_ENVIRONMENT  "<count>[:<hr>[:call|completion]]": the first
//   MIRELO_STANDIN_FAIL_CONTROLLER   <count> creations fail (default hr E_FAIL,
//                                    delivered through the completion)
//   MIRELO_STANDIN_WEBVIEW_LEVEL     highest ICoreWebView2_<n> answered (default 18)
//   MIRELO_STANDIN_LOADER_VERSION    the loader's version text (default 120.0.2210.91)
//   MIRELO_STANDIN_NO_RUNTIME        present: the loader reports that no runtime exists
#include <windows.h>

#include "testsupport/webview2/com_objects.h"
#include "testsupport/webview2/standin_runtime.h"
#include "testsupport/webview2/strictness.h"

using namespace mirelo::standin;

namespace {

#ifdef MIRELO_STANDIN_LOADER
constexpr char kModuleName[] = "WebView2Loader.dll";
#else
constexpr char kModuleName[] = "EmbeddedBrowserWebView.dll";
#endif

[[maybe_unused]] void enter() {
  bind_ui_thread();
  route_control_lines();
  connect_control(kModuleName);
}

}  // namespace

#ifdef MIRELO_STANDIN_LOADER

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  enter();
  Line line{"version-query", {}};
  if (browser_folder) line.add("browser_folder", to_utf8(browser_folder));
  report(line);
  if (!version) return E_POINTER;
  *version = nullptr;
  if (GetEnvironmentVariableW(L"MIRELO_STANDIN_NO_RUNTIME", nullptr, 0) > 0)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::string text = env_utf8(L"MIRELO_STANDIN_LOADER_VERSION");
  *version = co_copy(to_utf16(text.empty() ? "120.0.2210.91" : text));
  return *version ? S_OK : E_OUTOFMEMORY;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  enter();
  return start_environment("loader", -1, browser_folder, user_data_folder, options, handler);
}

#endif

#if defined(MIRELO_STANDIN_CLIENT) && !defined(MIRELO_STANDIN_WITHOUT_ENTRY)

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL /*check_running_instance*/, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  enter();
  ICoreWebView2EnvironmentOptions* typed = nullptr;
  if (options) options->QueryInterface(IID_ICoreWebView2EnvironmentOptions, reinterpret_cast<void**>(&typed));
  HRESULT hr = start_environment("internal", runtime_kind, nullptr, user_data_folder, typed, handler);
  if (typed) typed->Release();
  return hr;
}

#endif

#if defined(MIRELO_STANDIN_WITHOUT_ENTRY)
// A client library whose entry is missing: one harmless export keeps the
// library well-formed.
extern "C" __declspec(dllexport) int MireloStandinWithoutEntry() { return 0; }
#endif

// Objects still alive when the library goes are reported: at process exit
// (reserved is set) they are what the host never released; at an unload they
// are about to run code that is no longer there.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) report_at_detach(leaks_line(reserved ? "exit" : "unload", kModuleName));
  return TRUE;
}
