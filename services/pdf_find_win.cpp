// PDF / PDF@ (print to a PDF file) and FIND / STOPFIND (search a page's text),
// both finishing in WebView2 completion handlers on the UI thread.
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/state_win.h"
#include "services/com_callback_win.h"
#include "services/find_script.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"
#include "wire/fields.h"
#include "wire/json_quote.h"
#include "wire/page_bridge_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// The empty id and "main" are the main web view; other ids come from the
// registry, and an unknown one names none.
ICoreWebView2* webview_of_window(const std::string& window) {
  if (window.empty() || window == "main") return state().core_webview;
  WindowEntry* entry = lookup_window(window);
  return entry ? entry->webview : nullptr;
}

// A page request id "window:number" acts on that window; any other id on the
// main one.
ICoreWebView2* webview_of_request(const std::string& id) {
  const size_t colon = id.find(':');
  return webview_of_window(colon == std::string::npos ? std::string() : id.substr(0, colon));
}

}  // namespace

void run_command(Engine*, PdfRecord& rec) {
  const std::string path = unescape_field(rec.rest);
  constexpr char kTooOld[] = R"({"ok":false,"error":"WebView2 runtime too old for PrintToPdf"})";
  ICoreWebView2* webview = webview_of_window(rec.window);
  ComRef<ICoreWebView2_7> webview7;
  if (!webview || FAILED(webview->QueryInterface(IID_ICoreWebView2_7, reinterpret_cast<void**>(webview7.put()))) ||
      !webview7) {
    send_reply(rec.id, kTooOld);
    return;
  }
  auto* handler = make_completion<ICoreWebView2PrintToPdfCompletedHandler, HRESULT, BOOL>(
      [id = rec.id, path](HRESULT result, BOOL success) {
        send_reply(id, SUCCEEDED(result) && success ? "{\"ok\":true,\"path\":" + json_quote(path) + "}"
                                                    : std::string(R"({"ok":false,"error":"pdf failed"})"));
      });
  if (!handler || FAILED(webview7->PrintToPdf(widen(path).c_str(), nullptr, handler)))
    send_reply(rec.id, R"({"ok":false,"error":"pdf failed to start"})");
  if (handler) handler->Release();
}

void run_command(Engine*, FindRecord& rec) {
  ICoreWebView2* webview = webview_of_request(rec.id);
  if (!webview || rec.text.empty()) {
    answer_request(rec.id, false, R"({"found":false})");
    return;
  }
  auto* handler = make_completion<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      [id = rec.id](HRESULT result, LPCWSTR json) {
        const std::string text = json ? narrow(json) : std::string();
        answer_request(id, false, find_answer(SUCCEEDED(result) && json, text.c_str()));
      });
  const std::wstring script = widen(find_script(rec.text, rec.case_sensitive, rec.forward));
  if (!handler || FAILED(webview->ExecuteScript(script.c_str(), handler)))
    answer_request(rec.id, false, R"({"found":false})");
  if (handler) handler->Release();
}

void run_command(Engine*, StopFindRecord& rec) {
  if (ICoreWebView2* webview = webview_of_request(rec.id))
    webview->ExecuteScript(L"getSelection().removeAllRanges()", nullptr);
  answer_request(rec.id, false, "true");
}

}  // namespace mirelo
