// File drops, page dialogs and permissions through the real launcher on the
// scripted stand-in: drop messages with files, the main window's OLE drop
// target, alert / confirm / prompt / leave-page boxes answered the way a user
// would, and the permission answers.
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/dialog_driver.h"
#include "services/com_callback_win.h"
#include "testsupport/peer/webview2_standin.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using testsupport::Duration;
using testsupport::LineResult;

// The prompt test passes this id to control_text and set_control_text, so it must stay equal to
// the id the launcher's prompt dialog gives its edit field.
constexpr int kPromptEdit = 101;

// Fields are separated by tabs: winopen("side") gives WINOPEN side, then the address, the title
// Side and the size 400x300.
std::string winopen(const std::string& id) { return "WINOPEN " + id + "\tC:\\app\\side.html\tSide\t400x300"; }

HWND parent_of(const standin::Line& controller_report) {
  return reinterpret_cast<HWND>(std::strtoull(controller_report.get("parent").c_str(), nullptr, 16));
}

std::wstring window_text(HWND window) {
  // The zeroed buffer makes the result an empty string when the call fails. A caption longer than
  // 511 characters is cut.
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// The text of a message box: its one static control with text.
std::wstring box_message(HWND box) { return testsupport::control_text(box, 0xFFFF); }

class PageDrops : public ::testing::Test {
 protected:
  // The list holds names and values in turn, for example MIRELO_LAUNCHER_DEBUG followed by 1. A
  // failed assertion in here ends this helper but not the calling test, and main_window then stays
  // null.
  void launch(std::vector<std::string> env = {}) {
    ASSERT_TRUE(launcher.launch(std::move(env))) << launcher.peer.error();
    ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}})) << launcher.control.describe();
    auto controller = launcher.control.wait_for("controller");
    ASSERT_TRUE(controller);
    main_window = GetAncestor(parent_of(*controller), GA_ROOT);  // the engine hosts it in a child
  }
  // Opens a secondary window and waits until its web view (view 2) is set up.
  HWND open_side_window() {
    // These are EXPECT checks because a fatal assertion cannot be used in a function that returns
    // a value. Callers test the returned window for null instead.
    EXPECT_TRUE(launcher.peer.send(winopen("side")));
    size_t count = 0;
    // The main window's controller is the first one reported, so the second belongs to the side
    // window. The count starts at 0 on each call, so this helper suits one side window per test.
    auto request = launcher.control.wait_for_if(
        [&](const standin::Line& line) { return line.keyword == "controller" && ++count == 2; });
    EXPECT_TRUE(launcher.control.wait_for("navigate", {{"view", "2"}})) << launcher.control.describe();
    return request ? parent_of(*request) : nullptr;
  }
  bool control(std::string keyword, std::vector<std::pair<std::string, std::string>> fields) {
    return launcher.control.send(standin::Line{std::move(keyword), std::move(fields)});
  }
  // The n-th (from 1) report with this keyword.
  std::optional<standin::Line> nth_report(const std::string& keyword, int n) {
    // The count restarts with each call, so n is a position in the whole run and not the distance
    // from the last report found. Callers that wait repeatedly for one keyword must raise n each
    // time, or they would get an old report again.
    int seen = 0;
    return launcher.control.wait_for_if(
        [&](const standin::Line& line) { return line.keyword == keyword && ++seen == n; });
  }
  void quit() { launcher.quit_and_check(); }

  MainWindowLauncher launcher;
  HWND main_window = nullptr;
};

TEST_F(PageDrops, AFileDropMessageGivesOneDropLineAndEverythingElseNone) {
  launch({"MIRELO_LAUNCHER_DEBUG", "1"});
  // None of these is a file drop the launcher can read: the first DROP line
  // must be the real drop that follows them.
  const std::vector<std::vector<std::pair<std::string, std::string>>> silent = {
      {{"view", "1"}},                                                      // mirelo-drop without objects
      {{"view", "1"}, {"files", "|"}},                                      // objects that are no files
      {{"view", "1"}, {"string", "mirelo-drops"}, {"files", "C:\\x.txt"}},  // another message
      {{"view", "1"}, {"files", "C:\\x.txt"}, {"args2", "0"}},              // a runtime without the objects
  };
  for (const auto& fields : silent) ASSERT_TRUE(control("drop-message", fields));
  // The entry between the two bars is empty and plays an object that is not a file. The launcher
  // must leave it out and keep the two real paths in their order.
  ASSERT_TRUE(
      control("drop-message", {{"view", "1"}, {"files", "C:\\docs\\a b.txt||D:\\caf\u00e9\\\u65e5\u672c.png"}}));
  const LineResult drop = launcher.peer.expect_line("DROP ");
  ASSERT_TRUE(drop) << drop.error;
  // The line carries a JSON array: each backslash in a path is doubled, while the accented and
  // Japanese characters arrive as plain UTF-8 and not as escapes.
  EXPECT_EQ(drop.line, "DROP [\"C:\\\\docs\\\\a b.txt\",\"D:\\\\caf\u00e9\\\\\u65e5\u672c.png\"]");
  EXPECT_TRUE(launcher.peer.expect_no_line("DROP ", Duration(300)));
  // These traces show that the silent messages did reach the launcher. Without them, the lack of
  // DROP lines could also mean that nothing was delivered. They depend on MIRELO_LAUNCHER_DEBUG
  // being set at launch.
  const std::string traces = launcher.peer.stderr_text();
  EXPECT_NE(traces.find("dragdbg: drop-in: Args2 unavailable (runtime too old)\n"), std::string::npos) << traces;
  EXPECT_NE(traces.find("dragdbg: drop-in: []\n"), std::string::npos) << traces;

  // The page's drop script is one of the main window's start-up scripts.
  bool script_added = false;
  for (const standin::Line& line : launcher.control.reports())
    script_added |= line.keyword == "script-added" && line.get("view") == "1" &&
                    line.get("text").find("postMessageWithAdditionalObjects") != std::string::npos;
  EXPECT_TRUE(script_added) << launcher.control.describe();
  quit();
}

TEST_F(PageDrops, ASecondaryWindowsDropsArriveToo) {
  launch();
  ASSERT_NE(open_side_window(), nullptr);
  // View 2 is the side window. The expected DROP line holds the paths alone and does not say which
  // window took the drop.
  ASSERT_TRUE(control("drop-message", {{"view", "2"}, {"files", "C:\\side.txt"}}));
  const LineResult drop = launcher.peer.expect_line("DROP ");
  ASSERT_TRUE(drop) << drop.error;
  EXPECT_EQ(drop.line, R"(DROP ["C:\\side.txt"])");
  quit();
}

// ---- the main window's OLE drop target --------------------------------------------

class FileData final : public ComUnknown<IDataObject> {
 public:
  // Builds the memory block of a CF_HDROP transfer: a DROPFILES header, then the paths as wide
  // strings. For the single path C:\one.txt that is 20 header bytes plus 10 characters and 2
  // terminators of 2 bytes each, 44 bytes in total.
  explicit FileData(const std::vector<std::wstring>& paths) {
    std::vector<wchar_t> names;
    // The + 1 copies the terminator of each path too, which is what separates it from the next
    // one.
    for (const std::wstring& path : paths) names.insert(names.end(), path.c_str(), path.c_str() + path.size() + 1);
    // One more terminator after the last path's own marks the end of the list; a reader would
    // otherwise run past the block.
    names.push_back(L'\0');
    bytes_.resize(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    DROPFILES header{};
    // The offset of the first name, counted from the start of the header. Together with fWide it
    // tells the reader where the names begin and that they are UTF-16 and not ANSI text.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(bytes_.data(), &header, sizeof header);
    std::memcpy(bytes_.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
  }
  // Each call hands out a new copy of the bytes, so this object keeps its own data and can answer
  // several requests during one drag.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(block), bytes_.data(), bytes_.size());
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // A null release object tells the receiver that it owns the block and must free it, so it is
    // not freed here.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    // The tymed field is a set of bits, so a caller that accepts several media still matches as
    // long as global memory is among them.
    return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // COM expects the ptd field to be cleared even when the method reports that it is not
    // implemented.
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  // No list of formats is offered. A target finds out about the files by asking for CF_HDROP
  // directly through QueryGetData or GetData.
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  // A private destructor keeps these objects off the stack and away from a plain delete, so their
  // life is left to the reference count.
  ~FileData() override = default;
  std::vector<unsigned char> bytes_;
};

// Lets the drag pass over the target for a while, then drops, whatever the
// buttons say: the test holds no real button.
class TimedSource final : public ComUnknown<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
    // Escape is looked at first, so it cancels the drag even when the drop time has already
    // passed.
    if (escape) return DRAGDROP_S_CANCEL;
    return std::chrono::steady_clock::now() < drop_at_ ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ~TimedSource() override = default;
  // The 800 ms run from the construction of the object, not from the start of the drag, so the
  // setup between the two uses up part of them.
  std::chrono::steady_clock::time_point drop_at_ = std::chrono::steady_clock::now() + 800ms;
};

TEST_F(PageDrops, TheMainWindowTakesAFileDropWithPathsAtFullLength) {
  launch({"MIRELO_LAUNCHER_DEBUG", "1"});
  ASSERT_NE(main_window, nullptr);
  // Topmost and at a known place, so that the launcher's window and not some other one lies under
  // the pointer.
  SetWindowPos(main_window, HWND_TOPMOST, 100, 100, 500, 400, SWP_SHOWWINDOW);
  RECT frame{};
  ASSERT_TRUE(GetWindowRect(main_window, &frame));
  // With the position and size asked for above, the centre is (350, 300).
  const POINT centre{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};

  // Longer than MAX_PATH: a fixed 260-character buffer would cut it.
  const std::wstring long_path = L"C:\\deep\\" + std::wstring(300, L'd') + L"\\end.txt";
  auto* data = new FileData({L"C:\\one.txt", L"D:\\caf\u00e9.png", long_path});
  auto* source = new TimedSource();
  // DoDragDrop needs OLE to be initialised on the calling thread. OleUninitialize follows after
  // both COM objects have been released.
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  SetCursorPos(centre.x, centre.y);
  // The drag loop tracks the mouse: keep it moving over the window.
  std::atomic<bool> dragging{true};
  // DoDragDrop blocks this thread until the drag ends, so the pointer has to be moved from a
  // second one. The flag is atomic because both threads use it.
  std::thread mover([&] {
    for (int i = 0; dragging; ++i) {
      // Switching between two neighbouring pixels makes each call a real change of position while
      // staying over the centre.
      SetCursorPos(centre.x + (i % 2), centre.y);
      std::this_thread::sleep_for(30ms);
    }
  });
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
  data->Release();
  source->Release();
  // The flag must be cleared before join(), otherwise the mover would loop on and the join would
  // not return.
  dragging = false;
  mover.join();
  OleUninitialize();

  const LineResult drop = launcher.peer.expect_line("DROP ", Duration(3000));
  const std::string traces = launcher.peer.stderr_text();
  // The test is skipped only when there is neither a DROP line nor a DragEnter trace. If the drag
  // did reach the target but no line came, the test goes on and fails below.
  if (!drop && traces.find("DropTarget::DragEnter") == std::string::npos) {
    // GTEST_SKIP returns from the test, so the launcher has to be ended and checked before it.
    quit();
    GTEST_SKIP() << "Wine: DoDragDrop (hr=" << hr
                 << ") did not reach another process's drop target; traces: " << traces;
  }
  ASSERT_TRUE(drop) << drop.error << traces;
  EXPECT_EQ(drop.line, "DROP [\"C:\\\\one.txt\",\"D:\\\\caf\u00e9.png\",\"C:\\\\deep\\\\" + std::string(300, 'd') +
                           "\\\\end.txt\"]");
  EXPECT_EQ(hr, DRAGDROP_S_DROP);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_NE(traces.find("dragdbg: DropTarget::DragEnter, files=yes\n"), std::string::npos) << traces;
  quit();
}

// ---- page dialogs ------------------------------------------------------------------

TEST_F(PageDrops, ScriptDialogsAreOwnedBoxesCaptionedWithTheOrigin) {
  launch();
  const DWORD pid = launcher.peer.process_id();
  struct Case {
    const char* kind;
    const char* message;
    const char* uri;
    int button;
    std::wstring caption, text;
    const char* accepted;
  };
  const Case cases[] = {
      {"0", "Saved", "https://h:8443/form", IDOK, L"h:8443", L"Saved", "1"},
      {"1", "Delete it?", "https://h/form", IDCANCEL, L"h", L"Delete it?", "0"},
      {"1", "Delete it?", "https://h/form", IDOK, L"h", L"Delete it?", "1"},
      {"0", "Local", "file:///C:/app/index.html", IDOK, L"mirelo", L"Local", "1"},
      {"3", "", "https://h/form", IDOK, L"Leave this page?", L"Changes you made may not be saved.", "1"},
      {"3", "Unsaved notes", "https://h/form", IDCANCEL, L"Leave this page?", L"Unsaved notes", "0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.message);
    ASSERT_TRUE(control("script-dialog", {{"view", "1"}, {"kind", c.kind}, {"message", c.message}, {"uri", c.uri}}));
    // The search goes by process id, so boxes must not overlap. Each round therefore presses the
    // button and waits for the done report before the next box is asked for.
    HWND box = testsupport::wait_for_dialog(pid);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(window_text(box), c.caption);
    EXPECT_EQ(box_message(box), c.text);
    EXPECT_EQ(GetWindow(box, GW_OWNER), main_window);
    ASSERT_TRUE(testsupport::press_button(box, c.button));
    auto done = nth_report("script-dialog-done", ++n);
    ASSERT_TRUE(done) << launcher.control.describe();
    EXPECT_EQ(done->get("accepted"), c.accepted);
    // None of these kinds returns text, so the field must be missing altogether and not just be
    // empty.
    EXPECT_FALSE(done->has("result"));
  }
  quit();
}

TEST_F(PageDrops, APromptGivesTheEnteredTextOrNothing) {
  launch();
  const DWORD pid = launcher.peer.process_id();
  HWND side = open_side_window();
  ASSERT_NE(side, nullptr);
  // In the secondary window: the box belongs to it, not to the main window.
  ASSERT_TRUE(control(
      "script-dialog",
      {{"view", "2"}, {"kind", "2"}, {"message", "Your name?"}, {"uri", "https://h:8443/"}, {"default", "Ada"}}));
  HWND dialog = testsupport::wait_for_dialog(pid);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(window_text(dialog), L"h:8443");
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), side);
  EXPECT_EQ(testsupport::control_text(dialog, kPromptEdit), L"Ada");
  // The check mark lies outside the Latin code pages, so it comes back intact only if the text
  // stays Unicode all the way from the edit field to the report.
  ASSERT_TRUE(testsupport::set_control_text(dialog, kPromptEdit, L"Ada \u2713"));
  ASSERT_TRUE(testsupport::press_button(dialog, IDOK));
  auto done = nth_report("script-dialog-done", 1);
  ASSERT_TRUE(done) << launcher.control.describe();
  EXPECT_EQ(done->get("accepted"), "1");
  EXPECT_EQ(done->get("result"), "Ada \u2713");

  ASSERT_TRUE(control("script-dialog", {{"view", "2"}, {"kind", "2"}, {"message", "Again?"}}));
  dialog = testsupport::wait_for_dialog(pid);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testsupport::press_button(dialog, IDCANCEL));
  done = nth_report("script-dialog-done", 2);
  ASSERT_TRUE(done) << launcher.control.describe();
  EXPECT_EQ(done->get("accepted"), "0");
  // Cancel must leave the result out. An empty result would look like a user who confirmed an
  // empty text.
  EXPECT_FALSE(done->has("result"));
  quit();
}

// ---- permissions -------------------------------------------------------------------

TEST_F(PageDrops, PermissionAnswersComeFromTheirTable) {
  launch();
  // Names are matched exactly: camera is granted, while Camera with a capital is unsupported, just
  // like the unknown name clipboard. PERMCHK and PERMREQ expect the same kinds of answer.
  const struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"PERMCHK p1 camera", R"(GOT p1 {"status":"granted"})"},
      {"PERMREQ p2 microphone", R"(GOT p2 {"status":"granted"})"},
      {"PERMCHK p3 accessibility", R"(GOT p3 {"status":"granted"})"},
      {"PERMREQ p4 screen", R"(GOT p4 {"status":"granted"})"},
      {"PERMCHK p5 notifications", R"(GOT p5 {"status":"granted"})"},
      {"PERMCHK p6 Camera", R"(GOT p6 {"status":"unsupported"})"},
      {"PERMREQ p7 clipboard", R"(GOT p7 {"status":"unsupported"})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(launcher.peer.send(c.command));
    // Each answer is read before the next command goes out, and the id it repeats, p1 to p7, shows
    // which command it belongs to.
    const LineResult got = launcher.peer.expect_line("GOT ");
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.line, c.reply);
  }
  quit();
}

TEST_F(PageDrops, OnlyTheApplicationsOwnPagesReadTheClipboardUnasked) {
  launch();
  const struct {
    const char* kind;
    const char* uri;
    const char* state;  // COREWEBVIEW2_PERMISSION_STATE: 0 default, 1 allow
  } cases[] = {
      {"6", "https://app.example:8443/notes", "1"},  // the start page's origin
      {"6", "file:///C:/Users/a/page.html", "1"},   {"6", "https://evil.test/", "0"},
      {"6", "https://app.example/", "0"},       // another port is another origin
      {"2", "https://app.example:8443/", "0"},  // the camera keeps the runtime's question
  };
  int n = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(control("permission", {{"view", "1"}, {"kind", c.kind}, {"uri", c.uri}}));
    // Reports are counted over the whole run, so raising n once per case pairs each request with
    // its own answer.
    auto state = nth_report("permission-state", ++n);
    ASSERT_TRUE(state) << launcher.control.describe();
    EXPECT_EQ(state->get("state"), c.state) << c.kind << " " << c.uri;
  }
  quit();
}

}  // namespace
}  // namespace mirelo
