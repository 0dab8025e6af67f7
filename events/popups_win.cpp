/*
 * Answers a page's request for a new window in two steps: the request is handled at once, and what
 * becomes of it is settled by a later answer or a timer. on_new_window either refuses the request
 * or prepares a hidden window, then ask_popup stores the question in the shared tables and sends
 * it. run_command and on_question_timer both take the outcome out of the same book and hand it to
 * settle, which acts on it and reports it. The timer needs this thread's message loop to run.
 */
#include "events/popups_win.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>

#include "events/event_handler_win.h"
#include "events/popups.h"
#include "launcher/state_win.h"
#include "services/app_identity_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/backends/webview2_environment_win.h"
#include "windows/screens_win.h"
#include "windows/secondary_windows_win.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

constexpr UINT kQuestionTimeoutMs = 400;

// Process-wide; touched only on the UI thread.
struct PopupTables {
  PopupBook book;
  int32_t window_counter = 0;
};

// A function-local static is built on the first call, so it does not depend on the order in which
// files initialise their globals.
PopupTables& tables() {
  static PopupTables t;
  return t;
}

void CALLBACK on_question_timer(HWND, UINT, UINT_PTR timer, DWORD);

// Common end of answered and timed-out questions. A new_window of "-" means no window was made, so
// only the external open and the report can apply.
void settle(const PopupOutcome& outcome) {
  // An early answer leaves the timer running, so it is stopped here. Zero is what SetTimer returns
  // on failure, and then there is nothing to stop.
  if (outcome.timer != 0) KillTimer(nullptr, outcome.timer);
  if (outcome.open_externally)
    ShellExecuteW(nullptr, L"open", widen(outcome.url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (outcome.new_window != "-") {
    // Null when the popup was closed meanwhile.
    if (HWND window = window_for_id(outcome.new_window)) {
      // The window has been hidden until now. Any action other than "window" closes it, even when
      // the URL was also opened externally above.
      if (outcome.action == "window") {
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
      } else {
        // Its web view, already given to the page, goes with the window.
        PostMessageW(window, WM_CLOSE, 0, 0);
      }
    }
  }
  // Reported even when the popup window is already gone.
  send_line(popup_line(outcome.new_window, outcome.url, outcome.action));
}

void CALLBACK on_question_timer(HWND, UINT, UINT_PTR timer, DWORD) {
  // SetTimer timers repeat until killed. Without this the callback would come back every 400 ms.
  KillTimer(nullptr, timer);
  // KillTimer does not remove a WM_TIMER already in the queue, so this can run after the answer
  // was handled; without an outcome nothing happens.
  if (auto outcome = tables().book.time_out(timer)) settle(*outcome);
}

void ask_popup(const std::string& new_window, const std::string& opener, const std::string& url,
               const std::string& default_action) {
  PopupBook& book = tables().book;
  const std::string id = book.next_question_id();
  // With a null window SetTimer ignores the id argument and returns a fresh one, which is how the
  // callback finds its question. The callback runs only when this thread dispatches messages, so
  // it cannot come before keep has stored the id.
  const UINT_PTR timer = SetTimer(nullptr, 0, kQuestionTimeoutMs, &on_question_timer);
  book.keep(id, new_window, url, default_action, timer);
  send_line(popupq_line(id, new_window, opener, url, default_action));
}

// Gives an empty string when the URL cannot be read; the request is still handled and asked about.
std::string requested_url(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri)) || uri == nullptr) return {};
  std::string url = narrow(uri);
  // The getter allocates the string with the COM allocator and leaves it to the caller to free.
  CoTaskMemFree(uri);
  return url;
}

// Numbers the page did not give, or that could not be read, stay 0 and reach popup_client_size as
// 0.
struct Features {
  bool has_size = false, has_position = false;
  int32_t width = 0, height = 0, left = 0, top = 0;
};

// The values are the page's, read as signed numbers (0xFFFFFFFF is -1).
Features requested_features(ICoreWebView2NewWindowRequestedEventArgs* args) {
  Features f;
  ICoreWebView2WindowFeatures* features = nullptr;
  if (FAILED(args->get_WindowFeatures(&features)) || features == nullptr) return f;
  BOOL has_size = FALSE, has_position = FALSE;
  features->get_HasSize(&has_size);
  features->get_HasPosition(&has_position);
  UINT32 value = 0;
  if (has_size) {
    f.has_size = true;
    if (SUCCEEDED(features->get_Width(&value))) f.width = static_cast<int32_t>(value);
    value = 0;
    if (SUCCEEDED(features->get_Height(&value))) f.height = static_cast<int32_t>(value);
  }
  if (has_position) {
    f.has_position = true;
    value = 0;
    // The cast comes before the clamp: a left of -10 arrives as 4294967286 and must be negative
    // again before it is limited.
    if (SUCCEEDED(features->get_Left(&value))) f.left = clamp_feature_position(static_cast<int32_t>(value));
    value = 0;
    if (SUCCEEDED(features->get_Top(&value))) f.top = clamp_feature_position(static_cast<int32_t>(value));
  }
  features->Release();
  return f;
}

// A hidden popup window for the request; null when it cannot be made.
HWND create_popup_window(const std::string& id, const Features& features) {
  const wchar_t* window_class = secondary_window_class();
  // Without a position the popup takes the scale of the main window, or of the host window when
  // there is no main one. A requested position replaces it below with the scale found for that
  // point.
  double scale = window_scale(state().no_main_window ? state().host_window : state().main_window);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (features.has_position) {
    const PlacedPoint placed = place_logical_point(features.left, features.top);
    x = placed.pixel.x;
    y = placed.pixel.y;
    scale = placed.scale;
  }
  const PixelSize client = popup_client_size(features.width, features.height, scale);
  RECT outer{0, 0, client.width, client.height};
  // Grows the client area by the frame, which moves left and top below zero. With an 8 pixel
  // frame, a client width of 800 becomes -8 to 808, so the outer width is right minus left, 816.
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  // WS_VISIBLE is left out, so the window stays hidden until settle shows it. Its caption is the
  // id until the page reports a title that is not empty.
  return CreateWindowExW(0, window_class, widen(id).c_str(), WS_OVERLAPPEDWINDOW, x, y, outer.right - outer.left,
                         outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void refuse(ICoreWebView2NewWindowRequestedEventArgs* args, const std::string& opener, const std::string& url,
            const std::string& default_action) {
  args->put_Handled(TRUE);  // the web view opens nothing; window.open gets no window
  // The page already has its refusal, so the answer can only decide what happens to the URL
  // outside it.
  ask_popup("-", opener, url, default_action);
}

void on_new_window(const std::string& opener, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
  const std::string url = requested_url(args);
  const std::string policy = effective_popups_policy(state().popups_policy);
  // Any other policy becomes the question's default action as it stands.
  if (policy != "window") {
    refuse(args, opener, url, policy);
    return;
  }
  // The callback lets ids already in the window registry be told apart from free ones.
  const std::string id = next_popup_window_id(
      tables().window_counter, [](const std::string& candidate) { return lookup_window(candidate) != nullptr; });
  HWND window = create_popup_window(id, requested_features(args));
  if (window == nullptr) {
    refuse(args, opener, url, "external");
    return;
  }
  set_window_identity(window);
  WindowEntry entry;
  entry.window = window;
  // The entry must be in the registry before the menu bar is attached, because that hook looks up
  // the id to see whether the window shows a bar.
  window_registry()[id] = std::move(entry);
  // A popup shows the app menu.
  if (const auto& attach = secondary_window_hooks().attach_menu_bar) attach(id, window);

  // The request waits for the popup's web view.
  ICoreWebView2Deferral* deferral = nullptr;
  if (FAILED(args->GetDeferral(&deferral))) deferral = nullptr;
  // The arguments must outlive this handler, so a reference is taken for the pending request.
  // After a successful start neither it nor the deferral is released here; the failure path below
  // gives both back.
  args->AddRef();
  if (request_popup_controller(id, window, args, deferral)) {
    ask_popup(id, opener, url, "window");
    return;
  }
  if (deferral != nullptr) {
    deferral->Complete();
    deferral->Release();
  }
  args->put_Handled(TRUE);
  args->Release();
  PostMessageW(window, WM_CLOSE, 0, 0);  // its window procedure sends WINCLOSED
  // The window just made is on its way out, so the question names none and settle will not try to
  // show it.
  ask_popup("-", opener, url, "external");
}

void on_title_changed(const std::string& window_id, ICoreWebView2* sender, IUnknown*) {
  LPWSTR title = nullptr;
  if (sender == nullptr || FAILED(sender->get_DocumentTitle(&title)) || title == nullptr) return;
  // An empty title keeps the caption.
  if (HWND window = window_for_id(window_id); window != nullptr && title[0] != L'\0') SetWindowTextW(window, title);
  // Reached for every title received, also when the window is gone or the title is empty.
  CoTaskMemFree(title);
}

using NewWindowHandler =
    WindowEventHandler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
                       ICoreWebView2, ICoreWebView2NewWindowRequestedEventArgs>;

// The title event's arguments carry nothing: the title is the sender's.
using PopupTitleHandler =
    WindowEventHandler<ICoreWebView2DocumentTitleChangedEventHandler, IID_ICoreWebView2DocumentTitleChangedEventHandler,
                       ICoreWebView2, IUnknown>;

// The window id bound here comes back as the opener in on_new_window, so one function can serve
// many web views.
void register_new_window(ICoreWebView2* webview, const std::string& window) {
  add_window_event<NewWindowHandler>(window, &on_new_window,
                                     [&](auto* h, auto* token) { webview->add_NewWindowRequested(h, token); });
}

void register_title(ICoreWebView2* webview, const std::string& window) {
  add_window_event<PopupTitleHandler>(window, &on_title_changed,
                                      [&](auto* h, auto* token) { webview->add_DocumentTitleChanged(h, token); });
}

}  // namespace

// Only stores the two functions; a web view is registered when the hooks are called with it.
void install_popup_hooks() {
  webview::detail::webview_event_hooks& hooks = webview::detail::event_hooks();
  hooks.new_window_requested = &register_new_window;
  hooks.document_title_changed = &register_title;
}

// The answer and the timer compete for the same question. When the book gives no outcome, nothing
// is done and no line is sent.
void run_command(Engine*, PopupAnswerRecord& rec) {
  if (auto outcome = tables().book.settle(rec.id, rec.decision)) settle(*outcome);
}

}  // namespace mirelo
