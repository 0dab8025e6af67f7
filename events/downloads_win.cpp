/*
 * Handles the browser's DownloadStarting event: it applies the download policy, chooses the target
 * path and tells the backend each step as a DOWNLOAD line. The hook registers a handler per
 * webview; the handler denies the download, asks for a path through a save dialog posted to the UI
 * queue, or reserves a free name in the Downloads folder. The allowed paths meet in
 * start_download, which attaches two watches sharing one Download record. The download counter and
 * the reserved names are shared by the whole process without a lock, so everything here must stay
 * on the UI thread.
 */
#include "events/downloads_win.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "events/downloads.h"
#include "events/event_handler_win.h"
#include "launcher/state_win.h"
#include "launcher/ui_queue_win.h"
#include "services/com_callback_win.h"
#include "services/com_ptr_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/backends/webview2_environment_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

constexpr int kUserCancelledReason = 26;  // COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED

// Process-wide; UI thread only.
uint32_t g_download_counter = 0;
// One set for all windows, so downloads started from two windows cannot be given the same name.
DownloadNames& names_in_flight() {
  static DownloadNames names;
  return names;
}

// Takes over a string the callee allocated with the COM allocator: it is copied to narrow text and
// freed here, so the caller must not use the pointer again. Null gives an empty string.
std::string take_string(LPWSTR text) {
  if (!text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

// The defaults suit the steps without figures: bytes of -1 keeps both bytes and total out of the
// line.
void send_download(uint32_t id, const std::string& url, const std::string& name, const std::string& path,
                   const char* state_word, int64_t bytes = -1, int64_t total = 0, const std::string& error = {}) {
  send_line(download_line({id, url, name, path, state_word, bytes, total, error}));
}

// Asks the shell first, since the user may have moved the folder, then falls back to Downloads
// under USERPROFILE. Empty when neither is known, and callers must check for that.
std::string downloads_folder() {
  PWSTR known = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known)) && known) folder = narrow(known);
  // Freed on failure too; CoTaskMemFree accepts null.
  CoTaskMemFree(known);
  if (!folder.empty()) return folder;
  const EnvValue profile = read_env(L"USERPROFILE", 259);
  return profile.found && !profile.value.empty() ? profile.value + "\\Downloads" : std::string();
}

// True for folders as well as files, since either one blocks the name.
bool entry_exists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns an empty path both when the user dismisses the dialog and when a COM call fails.
// start_download treats either as a cancelled download.
std::string save_dialog(const std::string& name) {
  ComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              dialog.out_void())) ||
      !dialog)
    return {};
  dialog->SetFileName(widen(name).c_str());
  const std::string folder = downloads_folder();
  if (!folder.empty()) {
    ComPtr<IShellItem> item;
    if (SUCCEEDED(SHCreateItemFromParsingName(widen(folder).c_str(), nullptr, IID_IShellItem, item.out_void())) && item)
      dialog->SetFolder(item.get());
  }
  const LauncherState& s = state();
  // Show blocks until the dialog closes but keeps handling window messages, so other UI work can
  // run meanwhile. The host window is the owner when there is no main window.
  if (FAILED(dialog->Show(s.main_window ? s.main_window : s.host_window))) return {};
  ComPtr<IShellItem> result;
  if (FAILED(dialog->GetResult(result.out())) || !result) return {};
  PWSTR path = nullptr;
  if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
  return take_string(path);
}

// What both watches of one download report. A name taken in the Downloads
// folder is given back when the download ends, or when the runtime lets go of
// the watches of a download that never said how it ended.
struct Download {
  uint32_t id = 0;
  std::string url, name, path;
  bool reserved = false;
  ProgressThrottle throttle;

  // May be called repeatedly: only the first call releases the name. Without clearing the flag,
  // the destructor could later free the same name after another download had reserved it.
  void end() {
    if (reserved) names_in_flight().release(path);
    reserved = false;
  }
  ~Download() { end(); }
};

// One handler interface of a download operation; counted on the UI thread,
// where the runtime raises and releases download events.
template <typename Interface>
class DownloadWatch final : public ComUnknown<Interface, ULONG> {
 public:
  using Callback = void (*)(Download& download, ICoreWebView2DownloadOperation* operation);
  // Gives null when memory runs out. Otherwise the caller owns a reference and must release it.
  static DownloadWatch* create(std::shared_ptr<Download> download, Callback callback) {
    return new (std::nothrow) DownloadWatch(std::move(download), callback);
  }
  // A C++ exception must not cross the COM boundary into the runtime, so whatever the callback
  // throws ends here.
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* operation, IUnknown*) override {
    try {
      if (operation) callback_(*download_, operation);
    } catch (...) {
    }
    return S_OK;
  }

 private:
  DownloadWatch(std::shared_ptr<Download> download, Callback callback)
      : download_(std::move(download)), callback_(callback) {}
  ~DownloadWatch() override = default;

  // Shared by the progress and state watches. When the last one is destroyed the Download goes
  // too, and its destructor returns a name still reserved.
  std::shared_ptr<Download> download_;
  Callback callback_;
};

using ProgressWatch = DownloadWatch<ICoreWebView2BytesReceivedChangedEventHandler>;
using StateWatch = DownloadWatch<ICoreWebView2StateChangedEventHandler>;

void on_bytes_received(Download& d, ICoreWebView2DownloadOperation* operation) {
  // Checked before the operation is queried, so a throttled notification costs next to nothing.
  if (!d.throttle.should_report(GetTickCount64())) return;
  INT64 bytes = 0, total = 0;
  operation->get_BytesReceived(&bytes);
  operation->get_TotalBytesToReceive(&total);
  // Negative bytes become 0, because a negative count would drop the figures from the line.
  send_download(d.id, d.url, d.name, d.path, "progress", bytes < 0 ? 0 : bytes, total);
}

void on_state_changed(Download& d, ICoreWebView2DownloadOperation* operation) {
  COREWEBVIEW2_DOWNLOAD_STATE now = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (FAILED(operation->get_State(&now))) return;
  if (now == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    d.end();
    send_download(d.id, d.url, d.name, d.path, "done");
  } else if (now == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    operation->get_InterruptReason(&reason);
    // The name is given back before the line goes out, so it is already free when the backend
    // hears of the end.
    d.end();
    if (reason == kUserCancelledReason)
      send_download(d.id, d.url, d.name, "", "cancelled");
    else
      send_download(d.id, d.url, d.name, d.path, "failed", -1, 0,
                    "download interrupted (" + std::to_string(static_cast<int>(reason)) + ")");
  }
}

// Applies the chosen path and begins the reporting. An empty path means there is nowhere to save,
// either because the dialog gave none or because every suffix is taken, and cancels the download.
void start_download(ICoreWebView2DownloadStartingEventArgs* args, ICoreWebView2DownloadOperation* operation,
                    uint32_t id, const std::string& url, const std::string& name, const std::string& path,
                    bool reserved) {
  if (path.empty()) {
    args->put_Cancel(TRUE);
    send_download(id, url, name, "", "cancelled");
    return;
  }
  auto download = std::make_shared<Download>();
  download->id = id;
  download->url = url;
  // Taken from the final path, since the name may have changed on the way: "a.txt" may have become
  // "a (2).txt".
  download->name = last_path_component(path);
  download->path = path;
  download->reserved = reserved;
  if (FAILED(args->put_ResultFilePath(widen(path).c_str()))) {
    // The browser keeps its own path: this name was never used.
    download->end();
  }
  // Sent before the watches are attached, so "started" precedes any progress or end line.
  send_download(id, url, download->name, path, "started");
  if (!operation) return;
  if (ProgressWatch* watch = ProgressWatch::create(download, &on_bytes_received)) {
    EventRegistrationToken token{};
    operation->add_BytesReceivedChanged(watch, &token);
    // Drops the creator's reference; the registration holds its own and keeps the watch alive.
    watch->Release();
  }
  if (StateWatch* watch = StateWatch::create(download, &on_state_changed)) {
    EventRegistrationToken token{};
    operation->add_StateChanged(watch, &token);
    watch->Release();
  }
}

// The posted save dialog: runs after the DownloadStarting event has returned,
// while the deferral holds the download. Dropped unrun (at shutdown), it
// still gives back its references.
struct AskJob {
  // Counted references, because the job outlives the event call that supplied these objects.
  ComPtr<ICoreWebView2DownloadStartingEventArgs> args;
  ComPtr<ICoreWebView2DownloadOperation> operation;
  ComPtr<ICoreWebView2Deferral> deferral;
  uint32_t id = 0;
  std::string url, name;

  void run() {
    // Complete comes last: the result path or the cancellation must be set on args while the
    // deferral still holds the event open. The path is not reserved, since the user picked it in
    // the dialog.
    start_download(args.get(), operation.get(), id, url, name, save_dialog(name), false);
    deferral->Complete();
  }
};

void on_download_starting(const std::string&, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
  // Ids start at 1, and denied or cancelled downloads use one up too.
  const uint32_t id = ++g_download_counter;
  auto job = std::make_shared<AskJob>();
  job->id = id;
  args->get_DownloadOperation(job->operation.out());
  if (job->operation) {
    LPWSTR uri = nullptr;
    if (SUCCEEDED(job->operation->get_Uri(&uri))) job->url = take_string(uri);
  }
  LPWSTR result_path = nullptr;
  const std::string default_path = SUCCEEDED(args->get_ResultFilePath(&result_path)) ? take_string(result_path) : "";
  job->name = download_file_name(default_path);
  // Hides the browser's own download UI for this download.
  args->put_Handled(TRUE);

  // Read for each download, so a changed policy applies from the next one on.
  switch (parse_download_policy(state().downloads_policy)) {
    case DownloadPolicy::deny:
      args->put_Cancel(TRUE);
      send_download(id, job->url, job->name, "", "denied");
      return;
    case DownloadPolicy::ask:
      if (SUCCEEDED(args->GetDeferral(job->deferral.out())) && job->deferral) {
        // args is only borrowed from the caller. The added reference is handed to the ComPtr
        // through out(), and its destructor gives it back.
        args->AddRef();
        *job->args.out() = args;
        post_to_ui([job](webview::detail::engine_base*) { job->run(); });
      } else {
        // Without a deferral the event cannot wait, so the dialog runs inside the handler.
        start_download(args, job->operation.get(), id, job->url, job->name, save_dialog(job->name), false);
      }
      return;
    case DownloadPolicy::automatic: {
      const std::string folder = downloads_folder();
      if (folder.empty()) {
        // With no Downloads folder the browser's default path is used unreserved; if that is empty
        // as well, the download is cancelled.
        start_download(args, job->operation.get(), id, job->url, job->name, default_path, false);
      } else {
        // If report.pdf exists or is reserved, this gives "report (2).pdf". When no suffix is free
        // the path is empty, so nothing counts as reserved and start_download cancels.
        const std::string path = names_in_flight().reserve_unique(folder, job->name, &entry_exists);
        start_download(args, job->operation.get(), id, job->url, job->name, path, !path.empty());
      }
      return;
    }
  }
}

using StartingHandler =
    WindowEventHandler<ICoreWebView2DownloadStartingEventHandler, IID_ICoreWebView2DownloadStartingEventHandler,
                       ICoreWebView2, ICoreWebView2DownloadStartingEventArgs>;

void register_download_starting(ICoreWebView2* webview, const std::string& window) {
  ICoreWebView2_4* webview4 = nullptr;
  // DownloadStarting needs ICoreWebView2_4. A runtime without it gets no handler, and its
  // downloads stay with the browser.
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(&webview4))) || !webview4) return;
  add_window_event<StartingHandler>(window, &on_download_starting,
                                    [&](auto* h, auto* token) { webview4->add_DownloadStarting(h, token); });
  // Released only after add_window_event returns, because the lambda uses the pointer by
  // reference.
  webview4->Release();
}

}  // namespace

// Only stores the function; nothing is registered until the hook is called with a webview.
void install_download_hooks() { webview::detail::event_hooks().download_starting = &register_download_starting; }

}  // namespace mirelo
