// Notifications, shell, login and taskbar services: the toast activation
// handler against fake event arguments and the badge drawing in this process;
// the balloon fallback, SHELL, LOGIN, APPICON and the Start-menu shortcut
// through the real launcher.exe on a real pipe.
#include <windows.h>
// after windows.h, which they need
#include <objidl.h>
// after objidl.h, which it needs
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/state_win.h"
#include "services/notify_win.h"
#include "services/taskbar_win.h"
#include "services/winrt_toast_win.h"
#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"
#include "wire/command_handlers_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using testsupport::BackendPeer;
using testsupport::LineResult;

// ---- fake activation arguments ---------------------------------------------

// One object answering for every interface the handler asks of the event
// arguments, its user-input map and the boxed reply string. `offer_input`
// false plays a Windows that lacks IToastActivatedEventArgs2.
class FakeActivation final : public winrt::IToastActivatedEventArgs {
 public:
  // Holds api by reference, so the function table must outlive this object; the strings are moved
  // in and handed out later as fresh copies.
  FakeActivation(const winrt::WinRtApi& api, std::wstring arguments, bool offer_input, std::wstring reply)
      : api_(api), arguments_(std::move(arguments)), offer_input_(offer_input), reply_(std::move(reply)) {}

  // Plays one COM object with four faces. IUnknown gives the same pointer as the base interface
  // whichever part is asked, which is how COM decides that two pointers are one object. The map
  // and the boxed value are reachable from any part too, because the parts forward here.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, winrt::kIID_IToastActivatedEventArgs))
      *object = static_cast<winrt::IToastActivatedEventArgs*>(this);
    else if (offer_input_ && IsEqualIID(iid, winrt::kIID_IToastActivatedEventArgs2))
      *object = &args2_;
    else if (IsEqualIID(iid, winrt::kIID_IStringObjectMap))
      *object = &map_;
    else if (IsEqualIID(iid, winrt::kIID_IPropertyValue))
      *object = &value_;
    // A refused interface leaves the count untouched, so the handler has nothing to release for it
    // and the final count still comes out even.
    if (*object == nullptr) return E_NOINTERFACE;
    ++references;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching zero deletes nothing: the object lives on the test's stack, and the count is only
  // there to be compared afterwards.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
  // Each call creates a new string that belongs to the caller, as WinRT getters require.
  HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* out) override {
    return api_.create_string(arguments_.c_str(), static_cast<UINT32>(arguments_.size()), out);
  }

  // Starts at 1 for the test's own hold; after Invoke it must be 1 again.
  std::atomic<long> references{1};
  std::wstring looked_up;  // the key the handler asked the map for

 private:
  // Base for the extra interfaces, each a separate member with its own vtable. Identity and
  // counting go to the owner, so a reference taken through any part shows up in the one count that
  // the test reads.
  template <typename Base>
  struct Part : Base {
    explicit Part(FakeActivation* o) : owner(o) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
      return owner->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
    FakeActivation* owner;
  };
  struct Args2 : Part<winrt::IToastActivatedEventArgs2> {
    using Part::Part;
    // Gives the owner itself as the input map, typed only as IInspectable, so the handler has to
    // query it for IStringObjectMap. The reference is added first because an out pointer carries
    // one that the caller releases.
    HRESULT STDMETHODCALLTYPE get_UserInput(IInspectable** out) override {
      owner->AddRef();
      *out = static_cast<winrt::IToastActivatedEventArgs*>(owner);
      return S_OK;
    }
  };
  struct Map : Part<winrt::IStringObjectMap> {
    using Part::Part;
    // Records the key before judging it, so a handler asking for a wrong key fails with
    // E_INVALIDARG and the test can still show which key it was. For "reply" the owner comes back
    // once more, now to be queried for IPropertyValue.
    HRESULT STDMETHODCALLTYPE Lookup(HSTRING key, IInspectable** out) override {
      UINT32 length = 0;
      const wchar_t* text = owner->api_.get_string_raw_buffer(key, &length);
      owner->looked_up.assign(text, length);
      if (owner->looked_up != L"reply") return E_INVALIDARG;
      owner->AddRef();
      *out = static_cast<winrt::IToastActivatedEventArgs*>(owner);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Size(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HasKey(HSTRING, boolean*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetView(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Insert(HSTRING, IInspectable*, boolean*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Remove(HSTRING) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
  };
  struct Value : Part<winrt::IPropertyValue> {
    using Part::Part;
    HRESULT STDMETHODCALLTYPE get_Type(INT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsNumericScalar(boolean*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUInt8(BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInt16(INT16*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUInt16(UINT16*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInt32(INT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUInt32(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInt64(INT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUInt64(UINT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSingle(FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDouble(DOUBLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChar16(WCHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBoolean(boolean*) override { return E_NOTIMPL; }
    // The one getter of the boxed value that answers; a handler reading the reply as another type
    // gets E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetString(HSTRING* out) override {
      const std::wstring& reply = owner->reply_;
      return owner->api_.create_string(reply.c_str(), static_cast<UINT32>(reply.size()), out);
    }
  };

  const winrt::WinRtApi& api_;
  std::wstring arguments_;
  bool offer_input_;
  std::wstring reply_;
  // The parts keep a pointer to this object, so it must stay where it was built. The atomic count
  // already rules out copying and moving it.
  Args2 args2_{this};
  Map map_{this};
  Value value_{this};
};

// send_line writes into one end of a pipe pair; the test reads the other.
class ActivationInProcess : public ::testing::Test {
 protected:
  // Puts a pipe of the test's own where the launcher's connection normally stands in the shared
  // state, so the handler's output can be read back without a launcher process.
  void SetUp() override {
    // The process id in the name keeps test processes running side by side from meeting on one
    // pipe.
    const std::wstring name = L"\\\\.\\pipe\\mirelo-activation-" + std::to_wstring(GetCurrentProcessId());
    server_ =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    // Only this end is opened for overlapped use: it is the one handed to the launcher's writing
    // code, while the server end is read with plain blocking calls.
    client_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr);
    ASSERT_NE(client_, INVALID_HANDLE_VALUE);
    saved_pipe_ = state().pipe;
    state().pipe = client_;
  }
  // The shared state gets its old pipe back before the handles are closed, so it does not name a
  // closed handle.
  void TearDown() override {
    state().pipe = saved_pipe_;
    if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }
  // Everything written so far (the writes are complete when send_line returns).
  std::string written() {
    // Peeks first because a blocking read on an empty pipe would hang the test. What is read is
    // also removed, so each case below sees only the line it caused itself; no output gives an
    // empty string.
    DWORD available = 0;
    if (!PeekNamedPipe(server_, nullptr, 0, nullptr, &available, nullptr) || available == 0) return {};
    std::string bytes(available, '\0');
    DWORD got = 0;
    ReadFile(server_, bytes.data(), available, &got, nullptr);
    bytes.resize(got);
    return bytes;
  }

  HANDLE server_ = INVALID_HANDLE_VALUE, client_ = INVALID_HANDLE_VALUE, saved_pipe_ = INVALID_HANDLE_VALUE;
};

// Runs the handler over the three shapes of activation. Empty arguments are a plain click, and the
// reply text offered with it must not appear. "action:ok" without the input interface gives an
// empty reply field. "action:r" gives its reply with newline, tab and backslash escaped, so the
// message stays one line with its fields intact, and é goes out as two UTF-8 bytes.
TEST_F(ActivationInProcess, ClickActionAndReplyBecomeOneLineEach) {
  const winrt::WinRtApi* api = nullptr;
  if (!winrt::load_winrt(&api)) GTEST_SKIP() << "combase.dll lacks the WinRT string functions";
  struct Case {
    std::wstring arguments;
    bool offer_input;
    std::wstring reply;
    std::string line;
  } cases[] = {
      {L"", true, L"ignored", "NOTIFYCLICK msg7\n"},
      {L"action:ok", false, L"", "NOTIFYACTION msg7\tok\t\n"},
      {L"action:r", true, L"two\nlines\tand \\ \u00e9", "NOTIFYACTION msg7\tr\ttwo\\nlines\\tand \\\\ \xc3\xa9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.arguments));
    FakeActivation args(*api, c.arguments, c.offer_input, c.reply);
    IUnknown* handler = new_toast_activated_handler("msg7");
    ASSERT_NE(handler, nullptr);
    // The query adds a second reference to the handler, so the two releases at the end of the loop
    // must return 1 and then 0; any other number means that Invoke kept or dropped one.
    winrt::IToastActivatedHandler* typed = nullptr;
    ASSERT_EQ(handler->QueryInterface(winrt::kIID_IToastActivatedHandler, reinterpret_cast<void**>(&typed)), S_OK);
    EXPECT_EQ(typed->Invoke(nullptr, static_cast<winrt::IToastActivatedEventArgs*>(&args)), S_OK);
    EXPECT_EQ(written(), c.line);
    // The key is checked only where a reply was really to be fetched: the click case offers one
    // too, but nothing is required of the lookup there.
    if (c.offer_input && !c.reply.empty() && c.arguments.rfind(L"action:", 0) == 0) {
      EXPECT_EQ(args.looked_up, L"reply");
    }
    // Every reference the handler took on the arguments is given back.
    EXPECT_EQ(args.references.load(), 1);
    EXPECT_EQ(typed->Release(), 1u);
    EXPECT_EQ(handler->Release(), 0u);
  }
}

// ---- the badge ----------------------------------------------------------------

struct Pixels {
  // Row by row from the top: in a 16-pixel icon, (8, 1) is element 24. A size of 0 means the icon
  // could not be read, and at() checks no bounds, so the size has to be tested first.
  int size = 0;
  std::vector<uint32_t> argb;
  uint32_t at(int x, int y) const { return argb[y * size + x]; }
};

// Reads the colour bitmap of an icon as 32-bit ARGB values. The width is used for both sides, so
// the icon must be square.
Pixels icon_pixels(HICON icon) {
  Pixels p;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return p;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  p.size = bitmap.bmWidth;
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = p.size;
  // A negative height asks for rows from the top down; with a positive one, row 0 would be the
  // bottom of the icon and the positions tested below would be mirrored.
  header.bmiHeader.biHeight = -p.size;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  p.argb.resize(p.size * p.size);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, p.size, p.argb.data(), &header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  // GetIconInfo makes copies of both bitmaps, and the caller has to delete them; destroying the
  // icon does not.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return p;
}

// The alpha byte is masked off, so 0xFFFFFFFF counts as white whatever its top byte; a fully
// transparent zero pixel does not.
int count_white(const Pixels& p) {
  int n = 0;
  for (uint32_t v : p.argb) n += (v & 0x00FFFFFF) == 0x00FFFFFF;
  return n;
}

TEST(BadgeIcon, ARedDiscWithWhiteTextOnTransparentCorners) {
  int white[3] = {};
  const wchar_t* texts[] = {L"7", L"42", L"123"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(narrow(texts[i]));
    HICON icon = draw_badge_icon(texts[i]);
    ASSERT_NE(icon, nullptr);
    const Pixels p = icon_pixels(icon);
    DestroyIcon(icon);
    // Falls back to 16 pixels when the system reports no small icon size.
    const int s = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
    ASSERT_EQ(p.size, s);
    // Outside the disc: nothing drawn, fully transparent.
    EXPECT_EQ(p.at(0, 0), 0u);
    EXPECT_EQ(p.at(s - 1, s - 1), 0u);
    // On the disc, away from the text: opaque RGB(214, 69, 65).
    EXPECT_EQ(p.at(s / 2, 1), 0xFFD64541u);
    // Kept per text for the comparison after the loop, where the bullet drawn for "123" must cover
    // fewer white pixels than the two digits of "42".
    white[i] = count_white(p);
    EXPECT_GT(white[i], 0) << "the text is drawn in white";
    // Every pixel is either untouched or fully opaque. Text or disc edges blended into the
    // transparent background would show up here as alpha values in between.
    for (uint32_t v : p.argb) EXPECT_TRUE(v == 0 || (v >> 24) == 0xFF) << std::hex << v;
  }
  // Three characters are not squeezed in: a single bullet takes their place.
  EXPECT_LT(white[2], white[1]);
}

// ---- the real launcher without a main window --------------------------------

void host_environment(BackendPeer& peer) {
  // With no main window the tests get by without a web view, and the variables removed below
  // cannot leak in from the environment this test process was started with.
  peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
  for (const char* name : {"MIRELO_PIPE_TOKEN", "MIRELO_LAUNCHER_DEBUG", "MIRELO_DEBUG", "MIRELO_ACTIVATION",
                           "MIRELO_DEFER_SHOW", "MIRELO_ICON", "MIRELO_APP_EXE", "MIRELO_TEST_AUTODLG"})
    peer.remove_env(name);
}

// Starts a launcher per test, talks to it with commands that carry an id, and ends it in TearDown.
// Each test calls start itself because title and environment differ; it must do so inside
// ASSERT_NO_FATAL_FAILURE, since a failed assertion in a helper only leaves the helper.
class ServicesLauncher : public ::testing::Test {
 protected:
  void start(const std::string& title, std::vector<std::pair<std::string, std::string>> env = {}) {
    ASSERT_TRUE(peer.ready()) << peer.error();
    host_environment(peer);
    // Applied after host_environment, so a test can set a variable that was just removed there, as
    // the shortcut test does with MIRELO_APP_EXE.
    for (auto& [name, value] : env) peer.set_env(name, value);
    ASSERT_TRUE(peer.launch({"page.html", "{pipe}", title})) << peer.error();
    // The theme line shows that the launcher is up and connected; commands are sent only after it.
    const LineResult theme = peer.expect_line("SYS theme ");
    ASSERT_TRUE(theme) << theme.error;
  }
  // Sends a command and returns what follows "GOT <id> ". The id has to be the one written inside
  // the command, as it is not inserted here. For "p1" the cut is at 5 + 2 = 7, just behind "GOT p1
  // ". Without an answer the result is empty, so the caller's comparison fails as well.
  std::string ask(const std::string& command, const std::string& id) {
    EXPECT_TRUE(peer.send(command));
    const LineResult got = peer.expect_line("GOT " + id + " ");
    EXPECT_TRUE(got) << got.error;
    return got ? got.line.substr(5 + id.size()) : std::string();
  }
  void TearDown() override {
    // A test that was skipped or failed before launching has no process to end.
    if (!peer.process()) return;
    peer.send("QUIT");
    const auto exited = peer.wait_exit();
    EXPECT_TRUE(exited) << exited.error;
  }
  BackendPeer peer;
};

TEST_F(ServicesLauncher, WithoutToastsABalloonShowsAndItsClickReportsTheNotification) {
  ASSERT_NO_FATAL_FAILURE(start("Balloon"));
  ASSERT_TRUE(peer.send("NOTIFY n1\tTitle\t\t\t0\t"));
  ASSERT_TRUE(peer.send("NOTIFY n2\tSecond\tBody\tSub\t1\t[{\"id\":\"ok\"}]"));
  // POWER is used as a marker here: its answer arrives after the two lines sent before it were
  // dealt with, so no waiting time has to be guessed.
  EXPECT_EQ(ask("POWER p1 off", "p1"), R"({"ok":true})");  // both notifications are handled
  HWND host = testsupport::find_window_of(peer.process_id());
  ASSERT_NE(host, nullptr);
  // The tray callback of a balloon click, as the shell posts it.
  ASSERT_TRUE(PostMessageW(host, WM_APP + 2, 1, MAKELPARAM(0x0405, 1)));
  const LineResult click = peer.expect_line("NOTIFYCLICK");
  ASSERT_TRUE(click) << click.error;
  // The click names n2, the later of the two: a new balloon takes over from the one before.
  EXPECT_EQ(click.line, "NOTIFYCLICK n2");
  // The prefix covers NOTIFYCLICK and NOTIFYACTION alike, so neither a late click for n1 nor an
  // action for n2's button may follow.
  EXPECT_TRUE(peer.expect_no_line("NOTIFY", std::chrono::milliseconds(300))) << "one line per click";
}

// Each request must get its own answer, failures included, because the backend waits on the id. A
// missing path field counts as a file that does not exist, and an unknown operation is answered
// rather than dropped.
TEST_F(ServicesLauncher, ShellAnswersEveryOperation) {
  ASSERT_NO_FATAL_FAILURE(start("Shell"));
  EXPECT_EQ(ask("SHELL s1 open\tC:\\no\\such\\file.txt", "s1"), "{\"ok\":false,\"error\":\"cannot open (2)\"}");
  EXPECT_EQ(ask("SHELL s2 trash\tC:\\no\\such\\file.txt", "s2"), R"({"ok":false,"error":"no such file"})");
  EXPECT_EQ(ask("SHELL s3 trash", "s3"), R"({"ok":false,"error":"no such file"})");
  EXPECT_EQ(ask("SHELL s4 fold\tx", "s4"), R"({"ok":false,"error":"unknown op"})");
  EXPECT_EQ(ask("SHELL s5 reveal\tC:\\\\no\\\\such\\\\file.txt", "s5"), R"({"ok":false,"error":"no such file"})");
  EXPECT_EQ(ask("POWER p1 on\t1", "p1"), R"({"ok":true})");
  EXPECT_EQ(ask("POWER p2 off", "p2"), R"({"ok":true})");
  EXPECT_EQ(ask("SOUND d1", "d1"), R"({"ok":true})");
  EXPECT_EQ(ask("SOUND d2 NoSuchSoundAnywhere", "d2"), R"({"ok":false})");
  // An alias PlaySound knows whose scheme key has another name (".Default").
  EXPECT_EQ(ask("SOUND d3 SystemDefault", "d3"), R"({"ok":true})");
}

// Wine moves recycled items into the host's freedesktop trash.
std::wstring trash_folder() {
  // Wine shows the host's root as drive Z:, so a data folder of /tmp/d becomes
  // Z:/tmp/d/Trash/files/. The closing slash lets a file name be appended directly; an empty
  // result tells the test to skip.
  const char* data = std::getenv("XDG_DATA_HOME");
  return data == nullptr ? std::wstring() : L"Z:" + widen(data) + L"/Trash/files/";
}

// A path as a wire field: backslashes are escapes there.
std::string field(const std::wstring& path) {
  // C:\a becomes C:\\a. Going through the UTF-8 text byte by byte is sound, since a backslash byte
  // cannot occur inside a multi-byte character. Tabs and newlines are not escaped, as Windows
  // paths cannot contain them.
  std::string out;
  for (char c : narrow(path)) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// True for folders as well as for files.
bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool write_file(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure too, and the handle is closed either way.
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok;
}

TEST_F(ServicesLauncher, TrashMovesAbsoluteAndRelativePathsToTheTrash) {
  const std::wstring trash = trash_folder();
  if (trash.empty()) GTEST_SKIP() << "no XDG_DATA_HOME, so no trash folder to look into";
  ASSERT_NO_FATAL_FAILURE(start("Trash"));
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // Process id and tick count make the names new for each run, so a file left in the trash earlier
  // can neither satisfy the checks nor force the shell to pick another name.
  const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
  const std::wstring absolute = std::wstring(temp) + L"mirelo-trash-abs-" + tag + L".txt";
  // The launcher works in the temporary folder, so a bare name is taken there.
  const std::wstring relative_name = L"mirelo-trash-rel-" + tag + L".txt";
  const std::wstring relative_full = std::wstring(temp) + relative_name;
  for (const auto& path : {absolute, relative_full}) ASSERT_TRUE(write_file(path, "x"));
  // Confirms that both files are there first; otherwise their absence later would prove nothing.
  ASSERT_TRUE(exists(absolute) && exists(relative_full));

  EXPECT_EQ(ask("SHELL t1 trash\t" + field(absolute), "t1"), R"({"ok":true})");
  // Sends only the bare name, which must end up as the same file as relative_full.
  EXPECT_EQ(ask("SHELL t2 trash\t" + field(relative_name), "t2"), R"({"ok":true})");
  EXPECT_FALSE(exists(absolute));
  EXPECT_FALSE(exists(relative_full));
  EXPECT_TRUE(exists(trash + L"mirelo-trash-abs-" + tag + L".txt")) << narrow(trash);
  EXPECT_TRUE(exists(trash + relative_name)) << "recycled, not deleted for good";
}

// Lists explorer.exe by name, whoever started it. If no snapshot can be taken the list is empty.
std::vector<DWORD> explorer_processes() {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0) ids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

// Ends the file browsers that a reveal started during its lifetime. Under
// Wine every process inherits the error output of the one that started it at
// the Unix level, whatever its Windows handles say, so a file browser left
// open holds CTest's output pipe and CTest waits on it until its time limit.
class FileBrowsersStartedHere {
 public:
  // Asking for the desktop window first makes Wine start its desktop process,
  // also an explorer.exe, before the count: that one must stay.
  FileBrowsersStartedHere() : before_((GetDesktopWindow(), explorer_processes())) {}
  ~FileBrowsersStartedHere() {
    // Takes a second list and ends what is not in the first. This goes by time, not by parent, so
    // an explorer.exe that something else started in between is ended too.
    for (DWORD id : explorer_processes()) {
      if (std::find(before_.begin(), before_.end(), id) != before_.end()) continue;
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
      // A process that has gone since the list was taken cannot be opened and needs nothing more.
      if (process == nullptr) continue;
      TerminateProcess(process, 0);
      // TerminateProcess returns before the process is really gone; the wait lets its inherited
      // output handle close, with five seconds as the limit.
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
  }
  FileBrowsersStartedHere(const FileBrowsersStartedHere&) = delete;
  FileBrowsersStartedHere& operator=(const FileBrowsersStartedHere&) = delete;

 private:
  const std::vector<DWORD> before_;
};

// Reveal answers what the shell said: ask the shell here first (Wine's
// SHOpenFolderAndSelectItems fails) and expect the launcher to agree.
TEST_F(ServicesLauncher, RevealReportsTheShellsOutcome) {
  // Stands before the first reveal so that it covers both the probe in this process and the
  // launcher's. Its destructor also runs when an assertion leaves the test early.
  const FileBrowsersStartedHere browsers;
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  using OpenFn = HRESULT(WINAPI*)(PCIDLIST_ABSOLUTE, UINT, PCUITEMID_CHILD_ARRAY, DWORD);
  // Looked up at run time; a shell32 without the function counts as a shell that cannot reveal,
  // and the launcher is then expected to answer "reveal failed".
  const auto open_and_select = reinterpret_cast<OpenFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"shell32.dll"), "SHOpenFolderAndSelectItems")));
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(self);
  ASSERT_NE(list, nullptr);
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // With no child items given, the list names the item itself: the shell opens its parent folder
  // and selects it there.
  const bool shell_can = open_and_select != nullptr && SUCCEEDED(open_and_select(list, 0, nullptr, 0));
  ILFree(list);
  ASSERT_NO_FATAL_FAILURE(start("Reveal"));
  EXPECT_EQ(ask("SHELL r1 reveal\t" + field(self), "r1"),
            shell_can ? R"({"ok":true})" : R"({"ok":false,"error":"reveal failed"})");
}

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Reads one value under the user's Run key. The size goes in as bytes, not characters. A missing
// key, another value type and text too long for the buffer all give nullopt, so that result alone
// does not tell them apart.
std::optional<std::wstring> run_value(const std::wstring& name) {
  wchar_t data[1024];
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(data);
}

TEST_F(ServicesLauncher, LoginSetGetAndUnsetTheRunValue) {
  // The value name is built from the title, so the process id in it keeps this run away from real
  // entries and from other runs.
  const std::string title = "Login " + std::to_string(GetCurrentProcessId());
  const std::wstring value_name = L"mirelo-" + widen(title);
  // A fresh profile has no Run key: take it away when nothing else is in it.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // Both counts start at 1, so if the query fails the key looks occupied and is left alone.
    DWORD values = 1, subkeys = 1;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    // Removing the empty key makes the first "get" and "set" below meet a profile that has no Run
    // key at all.
    if (values == 0 && subkeys == 0) RegDeleteKeyW(HKEY_CURRENT_USER, kRunKey);
  }
  ASSERT_NO_FATAL_FAILURE(start(title));
  const std::string exe = field(L"C:\\Apps\\My App\\app.exe");
  EXPECT_EQ(ask("LOGIN l1 get\t" + exe, "l1"), R"({"status":"disabled"})");
  EXPECT_EQ(ask("LOGIN l2 set 1\t" + exe, "l2"), R"({"status":"enabled"})");
  // The stored command is quoted because the path has a space; unquoted, Windows would have to
  // guess where the program name ends.
  EXPECT_EQ(run_value(value_name), L"\"C:\\Apps\\My App\\app.exe\"");
  EXPECT_EQ(ask("LOGIN l3 get\t" + exe, "l3"), R"({"status":"enabled"})");
  EXPECT_EQ(ask("LOGIN l4 set 0\t" + exe, "l4"), R"({"status":"disabled"})");
  EXPECT_EQ(run_value(value_name), std::nullopt);
  EXPECT_EQ(ask("LOGIN l5 get\t" + exe, "l5"), R"({"status":"disabled"})");

  // Nothing is written for the development runtime or for a path with a quote.
  EXPECT_EQ(ask("LOGIN l6 set 1\tC:\\\\dev\\\\MRL.exe", "l6"), R"({"status":"unsupported"})");
  // A quote inside the path would close the quoted program name early and turn the rest into
  // arguments, so the request is refused as a whole.
  EXPECT_EQ(ask("LOGIN l7 set 1\tC:\\\\a\" --evil \"b.exe", "l7"), R"({"status":"unsupported"})");
  EXPECT_EQ(run_value(value_name), std::nullopt);
  // The path is the valid one from before, so it is the 2 that is refused: only 0 and 1 are taken
  // as settings.
  EXPECT_EQ(ask("LOGIN l8 set 2\t" + exe, "l8"), R"({"status":"unsupported"})");
}

std::wstring start_menu_shortcut(const std::wstring& name) {
  // Builds the path in the user's own Start menu; an empty result means that the folder could not
  // be found.
  wchar_t appdata[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appdata))) return {};
  return std::wstring(appdata) + L"\\Microsoft\\Windows\\Start Menu\\Programs\\" + name + L".lnk";
}

std::wstring shortcut_target(const std::wstring& file) {
  // Reads the target stored in a shortcut. COM must already be initialized on this thread. Every
  // failure on the way gives an empty string, which then fails the caller's comparison.
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return {};
  IPersistFile* persist = nullptr;
  wchar_t path[MAX_PATH] = {};
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    // The raw path comes back as it was stored, so the target does not have to exist, which the
    // test relies on.
    if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
    persist->Release();
  }
  link->Release();
  return path;
}

TEST_F(ServicesLauncher, StartUpMakesTheStartMenuShortcutOfTheAppId) {
  // The title "Shortcut Probe 123!" must lead to the file "ShortcutProbe123.lnk": the spaces and
  // the exclamation mark do not make it into the name.
  const std::string title = "Shortcut Probe " + std::to_string(GetCurrentProcessId()) + "!";
  const std::wstring file = start_menu_shortcut(L"ShortcutProbe" + std::to_wstring(GetCurrentProcessId()));
  ASSERT_FALSE(file.empty());
  // Any file of that name is removed first, so the one found later was made by this start.
  DeleteFileW(file.c_str());
  ASSERT_NO_FATAL_FAILURE(start(title, {{"MIRELO_APP_EXE", "C:\\Apps\\Probe\\probe.exe"}}));
  // Checked as soon as start returns, so the shortcut has to be in place by the time the launcher
  // reports the theme.
  ASSERT_TRUE(exists(file)) << narrow(file);
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_EQ(shortcut_target(file), L"C:\\Apps\\Probe\\probe.exe");
  DeleteFileW(file.c_str());
}

// ---- the real launcher with a main window -----------------------------------

// Wine's taskbar list takes every call with no effect, so what shows here is
// that the real launcher goes through them all, a value that is not a number
// included, and carries on.
TEST(TaskbarButton, BadgeProgressAndAttentionLeaveTheLauncherRunning) {
  MainWindowLauncher run;
  ASSERT_TRUE(run.launch()) << run.peer.error();
  ASSERT_TRUE(run.peer.expect_line("SYS theme ")) << run.peer.stderr_text();
  for (const char* line : {"BADGE 7", "BADGE 42", "BADGE 123", "BADGE", "PROGRESS 0.5", "PROGRESS nan", "PROGRESS 1.5",
                           "PROGRESS", "ATTENTION 1", "ATTENTION"})
    ASSERT_TRUE(run.peer.send(line));
  // None of the lines above has an answer of its own; this one being answered shows that the
  // launcher got through them all.
  ASSERT_TRUE(run.peer.send("POWER b1 off"));
  const LineResult got = run.peer.expect_line("GOT b1 ");
  ASSERT_TRUE(got) << got.error << run.peer.stderr_text();
  EXPECT_EQ(got.line, R"(GOT b1 {"ok":true})");
  ASSERT_TRUE(run.peer.send("QUIT"));
  const auto exited = run.peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u);
}

// A 32x32 32-bit icon file with one image.
bool write_ico(const std::wstring& path) {
  constexpr int s = 32;
  std::string bytes;
  auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  // The 40-byte header, 32 * 32 * 4 = 4096 bytes of colour and 32 mask rows of 4 bytes = 128,
  // together 4264.
  const uint32_t image_size = 40 + s * s * 4 + s * 4;
  put16(0), put16(1), put16(1);
  bytes += static_cast<char>(s), bytes += static_cast<char>(s), bytes += '\0', bytes += '\0';
  // The image starts at byte 22, right behind the 6-byte file header and the single 16-byte
  // directory entry.
  put16(1), put16(32), put32(image_size), put32(22);
  // The height is given as 64, twice the real one, because in an icon the header counts the colour
  // rows and the mask rows together.
  put32(40), put32(s), put32(s * 2), put16(1), put16(32), put32(0), put32(s * s * 4 + s * 4);
  put32(0), put32(0), put32(0), put32(0);
  for (int i = 0; i < s * s; ++i) put32(0xFF2080C0u);
  // A mask of zeros hides no pixel.
  bytes.append(s * 4, '\0');
  return write_file(path, bytes);
}

bool write_png(const std::wstring& path) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
  bool ok = false;
  {
    // The bitmap lives in a block of its own because it must be destroyed before GdiplusShutdown;
    // GDI+ objects may not outlive the library.
    Gdiplus::Bitmap bitmap(24, 24, PixelFormat32bppARGB);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) bitmap.SetPixel(x, y, Gdiplus::Color(255, 40, 160, 90));
    // Save chooses the format by this encoder id, not by the file's extension.
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    ok = bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
  }
  Gdiplus::GdiplusShutdown(token);
  return ok;
}

// The large icon comes first, the small one second; 0 means that the window has none set.
std::pair<LRESULT, LRESULT> window_icons(HWND window) {
  return {SendMessageW(window, WM_GETICON, ICON_BIG, 0), SendMessageW(window, WM_GETICON, ICON_SMALL, 0)};
}

// In this process: Wine does not answer WM_GETICON for another process's window.
TEST(AppIcon, AnIconFileGivesTwoSizesAnImageOneAndNoneRestoresTheAppIcon) {
  standin_test::ScratchFolder folder;
  const std::wstring ico = folder.path() + L"app.ico", png = folder.path() + L"app.png";
  ASSERT_TRUE(write_ico(ico));
  ASSERT_TRUE(write_png(png));
  // A plain control that is never shown stands in for the main window; it only has to accept and
  // return icons.
  HWND window = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  LauncherState& s = state();
  // The state is shared by the whole process, so the former main window is kept and put back at
  // the end.
  const HWND saved_main = s.main_window;
  s.main_window = window;
  // Runs the command directly in this thread, so its effect on the window can be checked as soon
  // as it returns.
  auto appicon = [](const std::wstring& path) {
    AppIconRecord rec{narrow(path)};
    run_command(nullptr, rec);
  };

  appicon(ico);
  const auto from_ico = window_icons(window);
  EXPECT_NE(from_ico.first, 0);
  EXPECT_NE(from_ico.second, 0);
  EXPECT_NE(from_ico.first, from_ico.second) << "a large and a small icon";
  // A window opened from now on gets the same pair.
  const WindowIcons for_new = icons_for_new_window();
  EXPECT_EQ(reinterpret_cast<LRESULT>(for_new.big), from_ico.first);
  EXPECT_EQ(reinterpret_cast<LRESULT>(for_new.small), from_ico.second);

  appicon(png);
  const auto from_png = window_icons(window);
  EXPECT_NE(from_png.first, 0);
  EXPECT_EQ(from_png.first, from_png.second) << "one icon at both sizes";
  // The icons of the .ico were destroyed, after the new ones were set.
  ICONINFO info{};
  // GetIconInfo fails on a destroyed icon, which makes it a test of whether the old handles were
  // given up.
  EXPECT_FALSE(GetIconInfo(reinterpret_cast<HICON>(from_ico.first), &info));
  EXPECT_FALSE(GetIconInfo(reinterpret_cast<HICON>(from_ico.second), &info));

  // The image is loaded before anything is replaced, so after a failure the icons from the .png
  // are still the ones set.
  appicon(folder.path() + L"missing.png");
  EXPECT_EQ(window_icons(window), from_png) << "an unreadable file changes nothing";

  appicon(L"");
  EXPECT_EQ(window_icons(window), std::make_pair(LRESULT{0}, LRESULT{0})) << "no app icon: none";
  EXPECT_EQ(icons_for_new_window().big, nullptr) << "and none for a new window";

  // The state lets go of the window before it is destroyed, so it does not hold a dead handle.
  s.main_window = saved_main;
  DestroyWindow(window);
}

}  // namespace
}  // namespace mirelo
