/*
 * Shows a page's script dialogs as native modal boxes and answers the clipboard and permission
 * questions. The install function stores two hooks; the first attaches the dialog handler to each
 * web view, the second compares a page with the start address. The dialog handler reads the
 * event's texts, picks an owner window and calls Accept only when the user agreed; leaving without
 * Accept counts as cancel for the page.
 */
#include "events/page_dialogs_win.h"

#include <windows.h>

#include <optional>
#include <string>

#include "events/event_handler_win.h"
#include "events/page_dialogs.h"
#include "launcher/launch_options.h"
#include "launcher/state_win.h"
#include "services/prompt_dialog_win.h"
#include "webview/detail/backends/webview2_environment_win.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// One text property of the arguments as UTF-8; empty when it is missing.
using TextGetter = HRESULT (STDMETHODCALLTYPE ICoreWebView2ScriptDialogOpeningEventArgs::*)(LPWSTR*);
// Frees the string WebView2 allocated on every path; CoTaskMemFree accepts null, so a failed
// getter needs no special case.
std::string text_of(ICoreWebView2ScriptDialogOpeningEventArgs* args, TextGetter getter) {
  LPWSTR text = nullptr;
  std::string out = SUCCEEDED((args->*getter)(&text)) && text != nullptr ? narrow(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

// Runs the dialog inside the event, without a deferral: the box is modal and
// the UI loop keeps running in it.
void on_script_dialog(const std::string& window_id, ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  if (FAILED(args->get_Kind(&kind))) return;
  const std::string message = text_of(args, &ICoreWebView2ScriptDialogOpeningEventArgs::get_Message);
  const std::string uri = text_of(args, &ICoreWebView2ScriptDialogOpeningEventArgs::get_Uri);
  // A window id without a window falls back to the host window, so the box still has an owner to
  // be modal to.
  HWND owner = window_for_id(window_id);
  if (owner == nullptr) owner = state().host_window;
  const std::wstring caption = widen(page_dialog_caption(uri, state().title));
  const std::wstring body = widen(message);
  switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
      MessageBoxW(owner, body.c_str(), caption.c_str(), MB_OK);
      // An alert has only one outcome, so it is accepted however the box was closed.
      args->Accept();
      break;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      if (MessageBoxW(owner, body.c_str(), caption.c_str(), MB_OKCANCEL) == IDOK) args->Accept();
      break;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT: {
      const std::string initial = text_of(args, &ICoreWebView2ScriptDialogOpeningEventArgs::get_DefaultText);
      const std::optional<std::wstring> entered = run_prompt_dialog({owner, caption, body, widen(initial), {}, {}});
      // An empty text is still a result: the optional is set, and the page receives "" instead of
      // the null it gets on cancel.
      if (entered) {
        args->put_ResultText(entered->c_str());
        args->Accept();
      }
      break;
    }
    // Uses the fixed caption instead of the page's origin, and stays on the page unless OK is
    // pressed.
    default: {  // leave-page and any kind a later runtime adds
      const std::wstring question = widen(leave_page_text(message));
      const std::wstring leave_caption = widen(kLeavePageCaption);
      if (MessageBoxW(owner, question.c_str(), leave_caption.c_str(), MB_ICONWARNING | MB_OKCANCEL) == IDOK) {
        args->Accept();
      }
      break;
    }
  }
}

using ScriptDialogHandler =
    WindowEventHandler<ICoreWebView2ScriptDialogOpeningEventHandler, IID_ICoreWebView2ScriptDialogOpeningEventHandler,
                       ICoreWebView2, ICoreWebView2ScriptDialogOpeningEventArgs>;

void register_script_dialogs(ICoreWebView2* webview, const std::string& window_id) {
  add_window_event<ScriptDialogHandler>(window_id, &on_script_dialog,
                                        [&](auto* h, auto* token) { webview->add_ScriptDialogOpening(h, token); });
}

// The address the main window starts on, as start-up navigates to it.
std::string start_address() {
  const std::string& page = state().page;
  // A page that is not remote is turned into a file address, so that its origin can be compared
  // with that of a page's URI.
  return is_remote_page(page) ? page : to_file_url(page);
}

// The start address is worked out anew on each call from the launcher's current state.
bool main_page_may_read_clipboard(const std::wstring& page_uri) {
  return clipboard_read_granted(narrow(page_uri), start_address());
}

}  // namespace

void install_page_dialog_hooks() {
  webview::detail::webview_event_hooks& hooks = webview::detail::event_hooks();
  hooks.script_dialog_opening = &register_script_dialogs;
  hooks.clipboard_read_allowed = &main_page_may_read_clipboard;
}

// The answer depends on the name alone, so the reply goes out at once without asking the user.
void run_command(Engine*, PermissionRecord& rec) { send_reply(rec.id, permission_status_reply(rec.rest)); }

}  // namespace mirelo
