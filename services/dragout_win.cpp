// DRAGOUT: files dragged out of the application as a CF_HDROP list. The OLE
// drag loop is modal, so it runs on a worker thread of its own (an apartment
// of its own), with a nudge thread that keeps the loop polling while the
// mouse stands still. Nothing is answered; the debug traces tell the outcome.
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "launcher/diag.h"
#include "services/com_callback_win.h"
#include "services/dropfiles.h"
#include "wire/command_handlers_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// The high bit of the result means that the key is down now, and it makes the SHORT negative.
bool key_down(int key) { return GetAsyncKeyState(key) < 0; }

// Decides for DoDragDrop whether the drag goes on. Escape is tested before the button, so pressing
// Escape and letting go at the same moment cancels rather than drops.
class DropSource final : public ComUnknown<IDropSource> {
 public:
  // The physical keys are read: the press happened in a window this thread does not own.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape_pressed, DWORD) override {
    if (++polls_ == 1) drag_trace("QueryContinueDrag: first call (loop is alive)");
    if (escape_pressed || key_down(VK_ESCAPE)) {
      drag_trace("QueryContinueDrag: CANCEL (esc)");
      return DRAGDROP_S_CANCEL;
    }
    if (key_down(VK_LBUTTON)) return S_OK;
    drag_trace("QueryContinueDrag: DROP (button released) after %lu polls", polls_);
    return DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    // Feedback is asked for again and again during a drag; tracing only the changes keeps the log
    // readable.
    if (effect != last_effect_) {
      last_effect_ = effect;
      char name[64] = "";
      POINT at;
      if (GetCursorPos(&at)) {
        if (HWND under = WindowFromPoint(at)) GetClassNameA(under, name, sizeof(name));
      }
      drag_trace("GiveFeedback: effect=%lu over class '%s'", static_cast<unsigned long>(effect), name);
    }
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }

 private:
  // Private, so that outside code can't delete the object or put it on the stack; its life ends
  // through Release.
  ~DropSource() override = default;
  unsigned long polls_ = 0;
  DWORD last_effect_ = 0xFFFFFFFF;
};

// Offers one format, CF_HDROP in global memory. The object owns its block from construction to
// destruction, and a receiver is given a copy of it.
class HDropDataObject final : public ComUnknown<IDataObject> {
 public:
  explicit HDropDataObject(HGLOBAL block) : block_(block) {}
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!medium) return E_POINTER;
    if (!accepted(format)) return DV_E_FORMATETC;
    const SIZE_T size = GlobalSize(block_);
    // The receiver frees what it gets and may ask more than once, so handing out block_ itself
    // would leave later calls with freed memory.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return E_OUTOFMEMORY;
    void* to = GlobalLock(copy);
    void* from = GlobalLock(block_);
    if (to && from) std::memcpy(to, from, size);
    if (from) GlobalUnlock(block_);
    if (to) GlobalUnlock(copy);
    // Without both locks nothing was copied, so the new block is freed here and the medium stays
    // untouched.
    if (!to || !from) {
      GlobalFree(copy);
      return E_OUTOFMEMORY;
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;  // the receiver frees the copy
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return accepted(format) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // The interface wants ptd cleared even when the call isn't implemented.
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // Must name the same format that accepted() lets through, or targets would be offered
    // something GetData refuses.
    FORMATETC only{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &only, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ~HDropDataObject() override { GlobalFree(block_); }
  static bool accepted(const FORMATETC* f) {
    // tymed is a set of bits, so a caller that also takes other media is accepted as long as
    // global memory is among them.
    return f && f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL) && f->dwAspect == DVASPECT_CONTENT;
  }
  HGLOBAL block_;
};

// Gives null on failure. Otherwise the block belongs to the caller until an HDropDataObject takes
// it over.
HGLOBAL make_hdrop_block(const std::vector<std::wstring>& paths) {
  std::vector<std::u16string> wide;
  for (const std::wstring& p : paths) wide.emplace_back(p.begin(), p.end());
  const std::vector<unsigned char> bytes = dropfiles_block(wide);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return nullptr;
  void* to = GlobalLock(block);
  if (!to) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(to, bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// A drop target resolves paths against its own folder, not ours: every path
// goes out full.
std::wstring full_path(const std::string& path) {
  const std::wstring wide = widen(path);
  // The first call returns the size with the terminator, the second the length without it: for
  // "C:\a.txt" 9, then 8. A length that isn't below the size means the buffer no longer sufficed,
  // and the path then goes out as it came.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  return full;
}

void drag_worker(std::vector<std::wstring> paths) {
  // DoDragDrop needs OLE initialized on its own thread. Each exit after this line has to call
  // OleUninitialize.
  if (FAILED(OleInitialize(nullptr))) return;
  drag_trace("thread start, button=%s", key_down(VK_LBUTTON) ? "down" : "UP");
  const DWORD self = GetCurrentThreadId();
  DWORD other = 0;
  bool attached = false;
  POINT at;
  if (GetCursorPos(&at)) {
    if (HWND under = WindowFromPoint(at)) {
      other = GetWindowThreadProcessId(under, nullptr);
      // ReleaseCapture acts on the input state of the calling thread. Sharing that of the thread
      // under the pointer lets the call below reach a capture held there.
      if (other != 0 && other != self) attached = AttachThreadInput(self, other, TRUE) != FALSE;
    }
  }
  drag_trace("input attach: %s", attached ? "ok" : "no");
  ReleaseCapture();  // the page's capture must not keep the mouse
  // With the button already up, the first QueryContinueDrag would report a drop at once, wherever
  // the pointer happens to be.
  if (!key_down(VK_LBUTTON)) {
    drag_trace("ABORT: button already up before DoDragDrop");
    if (attached) AttachThreadInput(self, other, FALSE);
    OleUninitialize();
    return;
  }
  std::atomic<bool> done{false};
  // The thread uses `done` by reference, so it must be joined before this function returns.
  std::thread nudge([&done, self] {
    // Posted moves make the drag loop poll even while the mouse stands still.
    while (!done.load()) {
      PostThreadMessageW(self, WM_MOUSEMOVE, 0, 0);
      Sleep(100);
    }
  });
  HGLOBAL block = make_hdrop_block(paths);
  HDropDataObject* data = block ? new (std::nothrow) HDropDataObject(block) : nullptr;
  // The data object frees the block in its destructor; if it couldn't be created, nobody else
  // does.
  if (block && !data) GlobalFree(block);
  DropSource* source = new (std::nothrow) DropSource();
  if (data && source) {
    drag_trace("DoDragDrop: entering (%lu file(s))", static_cast<unsigned long>(paths.size()));
    DWORD effect = 0;
    // Only copy and link are offered, not move. The effect the target chose is just traced.
    const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    drag_trace("DoDragDrop: returned hr=0x%lx effect=%lu", static_cast<unsigned long>(hr),
               static_cast<unsigned long>(effect));
  }
  // These give up this thread's references and must come before OleUninitialize. A target that
  // still holds the data object keeps it alive.
  if (source) source->Release();
  if (data) data->Release();
  done.store(true);
  // May wait up to about 100 ms for the nudge thread to wake from its sleep.
  nudge.join();
  if (attached) AttachThreadInput(self, other, FALSE);
  OleUninitialize();
}

}  // namespace

void run_command(Engine*, DragOutRecord& rec) {
  if (rec.paths.empty()) return;  // nothing to offer: no drag at all
  std::vector<std::wstring> paths;
  // Paths are made full before the worker starts, so a later change of the current folder doesn't
  // affect them.
  for (const std::string& p : rec.paths) paths.push_back(full_path(p));
  try {
    // Detached, so the command returns at once while the drag goes on. The worker owns its list of
    // paths and needs nothing from rec.
    std::thread(drag_worker, std::move(paths)).detach();
  } catch (...) {
    drag_trace("ABORT: drag thread could not start");
  }
}

}  // namespace mirelo
