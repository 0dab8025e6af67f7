#pragma once
// The seam between the stand-in's COM objects and what stands behind a web
// view. The COM objects speak WebView2 to the host; a PageModel decides what a
// navigation, a script or a test's control line means. The scripted page below
// runs no JavaScript and reports everything to the test; another page engine
// could implement PageModel and stand behind the very same COM objects.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webview/detail/backends/webview2_api_win.h"

#include "testsupport/webview2/standin_lines.h"

namespace mirelo::standin {

class CookieJar;
class RequestEvents;

// What a page may do to its web view: raise the events the host registered for.
class PageHost {
 public:
  // A message posted by the page. as_string is set when the page posted a
  // string (TryGetWebMessageAsString then succeeds); json is its JSON form.
  virtual void deliver_web_message(const std::wstring& source, const std::wstring& json,
                                   const std::optional<std::wstring>& as_string) = 0;
  // The same with additional objects (postMessageWithAdditionalObjects): a
  // file for each path, an object that is no file for each empty one.
  virtual void deliver_web_message_with_files(const std::wstring& source, const std::wstring& json,
                                              const std::optional<std::wstring>& as_string,
                                              const std::vector<std::wstring>& files) = 0;
  // The view's number in reports (1 for the first web view of the process).
  virtual int view_number() const = 0;
  // The process behind the page is gone (ProcessFailed).
  virtual void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) = 0;
  // The navigation that the host let through commits its document
  // (ContentLoading) and ends (NavigationCompleted; status when it failed).
  virtual void content_loading() = 0;
  virtual void navigation_completed(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) = 0;
  // The user right-clicked the page at a point in its own coordinates
  // (ContextMenuRequested).
  virtual void context_menu_requested(POINT location) = 0;
  // The view's downloads and resource requests (request_events.h), for pages
  // whose browser starts downloads of its own.
  virtual RequestEvents* request_events() { return nullptr; }
  // The page asked for a new window (window.open, a link or a form with a
  // target): NewWindowRequested, with the fields of a "new-window" control
  // line (uri, width, height, left, top).
  virtual void new_window_requested(const Line& request) = 0;
  // The page opened alert, confirm, prompt or a leave-page question; `done`
  // gets the host's answer (accepted, and the prompt's text), once, after the
  // handlers returned.
  using DialogDone = std::function<void(bool accepted, const std::wstring& text)>;
  virtual void script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& uri, const std::wstring& message,
                             const std::wstring& default_text, DialogDone done) = 0;

 protected:
  ~PageHost() = default;
};

class PageModel {
 public:
  virtual ~PageModel() = default;
  virtual void navigate(const std::wstring& uri) = 0;
  // A page that loads for real asks the host first: Navigate raises
  // NavigationStarting and the page navigates only when it is not cancelled.
  virtual bool raises_navigation_events() const { return false; }
  virtual void navigate_to_string(const std::wstring& html) = 0;
  // The address of the current document ("about:blank" before any navigation).
  virtual std::wstring source() const = 0;
  // Registers a document-created script and returns its id.
  virtual std::wstring add_script(const std::wstring& text) = 0;
  virtual void remove_script(const std::wstring& id) = 0;
  // Runs a script; `done` gets its result as JSON, once, on the UI thread,
  // possibly before execute_script returns (the COM object defers it).
  using ScriptDone = std::function<void(HRESULT, const std::wstring& json)>;
  virtual void execute_script(const std::wstring& text, ScriptDone done) = 0;
  // A message from the host for the page's chrome.webview "message"
  // listeners: JSON text, or a string when as_string is set.
  virtual void post_web_message(const std::wstring& json, bool as_string) = 0;
  // A control line from the test addressed to this page.
  virtual void control(const Line& line) = 0;
  // Prints the page to a PDF file at path (a Windows path); `done` gets
  // whether the file was written, once, possibly before this returns.
  using PdfDone = std::function<void(HRESULT, bool written)>;
  virtual void print_to_pdf(const std::wstring& path, PdfDone done) = 0;
  // The page's own cookie jar, or null for the stand-in's jar in memory.
  virtual CookieJar* cookie_jar() { return nullptr; }
};

// The page that reports every request to the control channel and raises
// events when the test's control lines say so.
std::unique_ptr<PageModel> make_scripted_page(PageHost& host);
// A page in a real browser reached through the DevTools relay; null unless
// MIRELO_STANDIN_CDP_PORT is set.
std::unique_ptr<PageModel> make_browser_page(PageHost& host);

}  // namespace mirelo::standin
