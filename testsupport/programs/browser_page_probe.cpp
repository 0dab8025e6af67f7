// Plays a host against a page in the browser-backed stand-in runtime, for the
// host-to-page messages the launcher itself does not send yet:
//   browser_page_probe <user-data-folder>
// loads a page with NavigateToString whose chrome.webview "message" listener
// posts back what it received; once the page says "ready" it posts a JSON
// message and a string message, and prints every message it gets
// (messageN_json, messageN_source) until the two answers are in.
#include <windows.h>

#include <string>

#include "testsupport/programs/probe_host.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/backends/webview2_runtime_win.h"

namespace {

using mirelo::probe::Callback;
using mirelo::probe::print;
using mirelo::probe::take;

const wchar_t kPage[] =
    LR"(<!doctype html><meta charset="utf-8"><script>
chrome.webview.addEventListener('message', e => chrome.webview.postMessage({got: e.data, type: typeof e.data}));
chrome.webview.postMessage('ready');
</script>)";

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND window =
      CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  bool finished = false;
  int messages = 0;
  ICoreWebView2* webview = nullptr;
  ICoreWebView2Controller* kept_controller = nullptr;

  Callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>
      message(IID_ICoreWebView2WebMessageReceivedEventHandler,
              [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                const std::string n = std::to_string(++messages);
                LPWSTR json = nullptr;
                args->get_WebMessageAsJson(&json);
                print(("message" + n + "_json").c_str(), take(json));
                LPWSTR source = nullptr;
                args->get_Source(&source);
                print(("message" + n + "_source").c_str(), take(source));
                if (messages == 1) {
                  webview->PostWebMessageAsJson(LR"({"a":[1,"caf\u00e9"],"b":null})");
                  webview->PostWebMessageAsString(L"caf\u00e9 \u2603");
                }
                if (messages == 3) finished = true;
                return S_OK;
              });
  Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>
      controller_done(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                      [&](HRESULT hr, ICoreWebView2Controller* controller) {
                        if (FAILED(hr) || !controller) {
                          finished = true;
                          return S_OK;
                        }
                        controller->AddRef();
                        kept_controller = controller;
                        controller->get_CoreWebView2(&webview);
                        EventRegistrationToken token{};
                        webview->add_WebMessageReceived(&message, &token);
                        webview->NavigateToString(kPage);
                        return S_OK;
                      });
  Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*> env_done(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, [&](HRESULT hr, ICoreWebView2Environment* env) {
        if (FAILED(hr) || !env || FAILED(env->CreateCoreWebView2Controller(window, &controller_done))) finished = true;
        return S_OK;
      });
  if (FAILED(webview::detail::create_webview2_environment(nullptr, argv[1], nullptr, &env_done))) return 1;
  mirelo::probe::pump_until(finished, 30000);
  print("finished", finished ? "1" : "0");
  // A host lets go of what it took, or the runtime reports it at exit.
  if (webview) webview->Release();
  if (kept_controller) kept_controller->Release();
  return 0;
}
