// DRAGOUT into a drop target of this process under Xvfb: the launcher's drag
// worker offers the files, the left button held and released by SendInput.
#include <windows.h>

#include <gtest/gtest.h>
#include <ole2.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using testsupport::BackendPeer;
using namespace std::chrono_literals;

// Drop target that accepts a copy wherever the cursor is and records what it was offered. OLE
// delivers its calls through the message queue of the thread that registered it, so they arrive
// while the test pumps messages.
class RecordingTarget final : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override { return --count_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Probes with a text format the drag should not offer. The flag starts out false, so finding
    // it true later also proves that DragEnter ran.
    other_format_refused = data->QueryGetData(&text) != S_OK;
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (SUCCEEDED(data->GetData(&format, &medium))) {
      HDROP drop = static_cast<HDROP>(medium.hGlobal);
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        wchar_t path[MAX_PATH];
        DragQueryFileW(drop, i, path, MAX_PATH);
        dropped.push_back(narrow(path));
      }
      ReleaseStgMedium(&medium);
    }
    *effect = DROPEFFECT_COPY;
    // Raised after the list is filled, so a waiting loop that sees it change finds the paths
    // complete.
    drops++;
    return S_OK;
  }
  std::vector<std::string> dropped;
  std::atomic<int> drops{0};
  bool other_format_refused = false;

 private:
  std::atomic<ULONG> count_{1};
};

// Injects real system input rather than a window message, so a press must be followed by a release
// or the button stays down for the whole desktop.
void left_button(bool down) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &input, sizeof(input));
}

// Keeps dispatching for the given time. A plain Sleep would block the OLE calls that reach the
// target through this thread.
void pump_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
}

TEST(DragOut, FilesReachADropTargetWithFullPaths) {
  // RegisterDragDrop needs OLE initialised on the calling thread.
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  // Covers 300 to 500 in both directions, so the cursor positions 400,400 and 410,410 used below
  // are both inside it.
  HWND target_window = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 300, 300, 200, 200,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(target_window, nullptr);
  RecordingTarget target;
  ASSERT_EQ(RegisterDragDrop(target_window, &target), S_OK);
  pump_for(200ms);

  BackendPeer peer;
  ASSERT_TRUE(peer.ready()) << peer.error();
  peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
  // Makes the launcher write the dragdbg traces that the test reads from its stderr.
  peer.set_env("MIRELO_LAUNCHER_DEBUG", "1");
  ASSERT_TRUE(peer.launch({"index.html", "{pipe}"})) << peer.error();
  ASSERT_TRUE(peer.expect_line("SYS theme"));

  // An empty list starts no drag at all.
  ASSERT_TRUE(peer.send("DRAGOUT img"));
  ASSERT_TRUE(peer.send("GET g1 mouse"));  // any answered line: the DRAGOUT before it has run
  (void)peer.expect_line("GOT g1 ");
  // Gives a wrongly started drag thread time to write its trace before the absence of one is
  // checked.
  pump_for(300ms);
  EXPECT_EQ(peer.stderr_text().find("dragdbg: thread start"), std::string::npos) << peer.stderr_text();

  SetCursorPos(400, 400);
  // The button has to be down before the request goes out, because the worker gives up when it
  // finds it already released.
  left_button(true);
  pump_for(100ms);
  // Fields are separated by tabs and backslashes are doubled on the wire. The empty field between
  // the two tabs is dropped, which is why the trace counts 2 files.
  ASSERT_TRUE(peer.send("DRAGOUT@main img\tC:\\\\data\\\\a.txt\t\trelative.txt"));
  // Let the drag loop start and pass over the target, then let go.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (peer.stderr_text().find("DoDragDrop: entering") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    pump_for(20ms);
  SetCursorPos(410, 410);
  pump_for(300ms);
  left_button(false);
  while (target.drops == 0 && std::chrono::steady_clock::now() < deadline) pump_for(20ms);
  // Leaves the launcher time to trace the return of DoDragDrop after the drop itself.
  pump_for(300ms);

  const std::string traces = peer.stderr_text();
  // Cleanup comes before the checks, because a skip or a failed ASSERT returns at once and the
  // registered target lives on this stack frame.
  RevokeDragDrop(target_window);
  DestroyWindow(target_window);
  OleUninitialize();
  ASSERT_TRUE(peer.send("QUIT"));
  (void)peer.wait_exit();

  if (traces.find("ABORT: button already up") != std::string::npos)
    GTEST_SKIP() << "Wine: the button held by SendInput does not reach another process's key state";
  EXPECT_NE(traces.find("dragdbg: DoDragDrop: entering (2 file(s))"), std::string::npos) << traces;
  ASSERT_EQ(target.drops.load(), 1) << traces;
  EXPECT_TRUE(target.other_format_refused);
  ASSERT_EQ(target.dropped.size(), 2u);
  EXPECT_EQ(target.dropped[0], "C:\\data\\a.txt");
  // A relative path goes out full (the launcher's working folder is the temporary folder).
  EXPECT_GT(target.dropped[1].size(), std::string("relative.txt").size());
  EXPECT_EQ(target.dropped[1].substr(1, 2), ":\\");
  // The last 13 characters are the 12 of relative.txt and the backslash before them.
  EXPECT_EQ(target.dropped[1].substr(target.dropped[1].size() - 13), "\\relative.txt");
  // 0x40100 is DRAGDROP_S_DROP, a completed drop, and effect 1 is the DROPEFFECT_COPY the target
  // answered.
  EXPECT_NE(traces.find("dragdbg: DoDragDrop: returned hr=0x40100 effect=1"), std::string::npos) << traces;
}

}  // namespace
}  // namespace mirelo
