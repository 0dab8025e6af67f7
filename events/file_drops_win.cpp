/*
 * Collects the paths of dropped files and sends them as one DROP line per drop, by two separate
 * routes. In a web view, the page script's message brings the File objects along, and
 * on_drop_message asks each one for its path through COM. On a window registered with OLE,
 * DropTarget first tells whether it accepts the drag, then reads the paths from the global memory
 * handed over at the drop. Both routes meet in drop_line and send_line.
 */
#include "events/file_drops_win.h"

#include <ole2.h>
#include <shellapi.h>

#include <new>
#include <vector>

#include "events/event_handler_win.h"
#include "events/file_drops.h"
#include "launcher/diag.h"
#include "page_scripts.h"
#include "services/com_callback_win.h"
#include "services/com_ptr_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

FORMATETC hdrop_format() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Each path at its full length: a path past MAX_PATH (long-path aware
// programs, \\?\ names) must not arrive cut.
std::vector<std::string> dropped_paths(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    // The reported length leaves out the terminating null, so a path of 300 characters needs a
    // buffer of 301.
    std::wstring path(static_cast<size_t>(length) + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, path.data(), length + 1);
    path.resize(got <= length ? got : length);
    paths.push_back(narrow(path));
  }
  return paths;
}

// Gives an empty string when the object is not a file or its path can't be read; on_drop_message
// skips such entries.
std::string file_path(IUnknown* object) {
  ComPtr<ICoreWebView2File> file;
  if (object == nullptr || FAILED(object->QueryInterface(IID_ICoreWebView2File, file.out_void())) || !file) return {};
  LPWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(file->get_Path(&path)) && path != nullptr) out = narrow(path);
  // CoTaskMemFree accepts null, so this one call serves both outcomes of get_Path.
  CoTaskMemFree(path);
  return out;
}

void on_drop_message(const std::string&, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR text = nullptr;
  // The page's other web messages arrive here too; one that isn't a string makes this call fail
  // and is passed over.
  if (FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) return;
  const bool is_drop = narrow(text) == kDropMessage;
  CoTaskMemFree(text);
  if (!is_drop) return;
  // The File objects posted with the message can be reached only through this newer interface of
  // the arguments.
  ComPtr<ICoreWebView2WebMessageReceivedEventArgs2> args2;
  if (FAILED(args->QueryInterface(IID_ICoreWebView2WebMessageReceivedEventArgs2, args2.out_void())) || !args2) {
    drag_trace("drop-in: Args2 unavailable (runtime too old)");
    return;
  }
  std::vector<std::string> paths;
  ComPtr<ICoreWebView2ObjectCollectionView> objects;
  UINT32 count = 0;
  if (SUCCEEDED(args2->get_AdditionalObjects(objects.out())) && objects && SUCCEEDED(objects->get_Count(&count))) {
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<IUnknown> object;
      // One unreadable entry is left out, so the remaining files are still reported.
      if (FAILED(objects->GetValueAtIndex(i, object.out()))) continue;
      std::string path = file_path(object.get());
      if (!path.empty()) paths.push_back(std::move(path));
    }
  }
  drag_trace("drop-in: %s", drop_path_array(paths).c_str());
  if (!paths.empty()) send_line(drop_line(paths));
}

using DropMessageHandler =
    WindowEventHandler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
                       ICoreWebView2, ICoreWebView2WebMessageReceivedEventArgs>;

// OLE passes the data object to DragEnter and Drop but not to DragOver, so DragEnter stores its
// verdict in effect_ and DragOver repeats it.
class DropTarget final : public ComUnknown<IDropTarget> {
 public:
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format = hdrop_format();
    const bool files = data != nullptr && data->QueryGetData(&format) == S_OK;
    effect_ = files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    drag_trace("DropTarget::DragEnter, files=%s", files ? "yes" : "no");
    if (effect) *effect = effect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect) *effect = effect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    // Starts from "nothing taken", so the early returns below report no drop; the copy effect is
    // set once the line has been sent.
    if (effect) *effect = DROPEFFECT_NONE;
    if (data == nullptr) return S_OK;
    FORMATETC format = hdrop_format();
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return S_OK;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
      if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        send_line(drop_line(dropped_paths(drop)));
        if (effect) *effect = DROPEFFECT_COPY;
        GlobalUnlock(medium.hGlobal);
      }
    }
    // Must follow the unlock and the reading of the paths, because it may free the memory they
    // come from.
    ReleaseStgMedium(&medium);
    return S_OK;
  }

 private:
  ~DropTarget() override = default;
  DWORD effect_ = DROPEFFECT_NONE;
};

}  // namespace

std::string_view drop_script() { return page_scripts::drop_script; }

void add_drop_message_handler(ICoreWebView2* webview, const std::string& window_id) {
  if (webview == nullptr) return;
  add_window_event<DropMessageHandler>(window_id, &on_drop_message,
                                       [&](auto* h, auto* token) { webview->add_WebMessageReceived(h, token); });
}

void attach_file_drops(ICoreWebView2* webview, const std::string& window_id) {
  if (webview == nullptr) return;
  // The script runs in documents created after this call, so attach before navigating to the page
  // that needs it.
  webview->AddScriptToExecuteOnDocumentCreated(widen(drop_script()).c_str(), nullptr);
  add_drop_message_handler(webview, window_id);
}

// RegisterDragDrop needs OleInitialize to have run on this thread.
void register_main_drop_target(HWND window) {
  DropTarget* target = new (std::nothrow) DropTarget();
  if (target == nullptr) return;
  const HRESULT hr = RegisterDragDrop(window, target);
  if (FAILED(hr)) diag("RegisterDragDrop failed (0x%08lx)\n", static_cast<unsigned long>(hr));
  target->Release();  // OLE keeps its own reference while registered
}

void revoke_main_drop_target(HWND window) { RevokeDragDrop(window); }

}  // namespace mirelo
