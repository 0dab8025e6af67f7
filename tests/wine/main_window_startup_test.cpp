// The real launcher.exe starting with a main window, the stand-in runtime in
// the place of WebView2: where it navigates, which start-up scripts it adds
// and in what order, the caption and client size it gives the main window,
// and how it ends when no web view can be made.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "page_scripts.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"
#include "wire/unicode_win.h"

namespace mirelo::testsupport {
namespace {

using standin_test::StandinControl;


// One launcher run in its own folder with the stand-in runtime beside it.
class MainWindowRun {
 public:
  // A constructor cannot use the ASSERT macros, so the outcome of the set-up is kept in ready_ and
  // each test asserts ready() before it launches. Variables a test needs are set between
  // construction and launch(): set any earlier, the clearing below would remove them.
  MainWindowRun() {
    program_ = standin_test::copy_program(folder_.path(), L"launcher.exe");
    // The chain stops at the first failure, so the loader is installed only once the program has
    // been copied.
    ready_ = !program_.empty() && standin_test::install_standin_loader(folder_.path()) && control.ready();
    const std::wstring control_value = control.environment_value();
    // Each wide character is cut down to one char, which keeps the value intact only while it is
    // plain ASCII.
    peer.set_env("MIRELO_STANDIN_CONTROL", std::string(control_value.begin(), control_value.end()));
    // Variables inherited from the shell that runs the tests would change the start-up being
    // checked, so these are cleared for every run. A name that is not listed here, such as
    // MIRELO_BROWSERACCEL, has to be handled by the test that depends on it.
    for (const char* name : {"MIRELO_PIPE_TOKEN", "MIRELO_LAUNCHER_DEBUG", "MIRELO_DEBUG", "MIRELO_ACTIVATION",
                             "MIRELO_DEFER_SHOW", "MIRELO_ICON", "MIRELO_APP_EXE", "MIRELO_TEST_AUTODLG",
                             "MIRELO_INJECT", "MIRELO_NO_MAIN_WINDOW"})
      peer.remove_env(name);
  }

  bool ready() const { return ready_; }
  bool launch(const std::vector<std::string>& arguments) { return peer.launch(arguments, program_); }

  // Start-up is complete once the theme is reported: the reader runs next.
  bool started() { return peer.expect_line("SYS theme ").ok; }

  // A failed ASSERT here returns from this helper only, and the calling test goes on. The exit is
  // awaited before stderr is read, for the failure text here and for callers that compare the
  // output afterwards.
  void quit_and_expect_zero() {
    ASSERT_TRUE(peer.send("QUIT"));
    const ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
  }

  // The texts of the start-up scripts of the main web view, in the order added.
  // The stand-in reports in order on its own channel, and the scripts come
  // before the navigation: once that is reported, all of them are.
  std::vector<std::string> scripts_added() {
    std::vector<std::string> texts;
    // When no navigation is reported the list stays empty, so callers have to check its size
    // before they index into it.
    if (!control.wait_for("navigate", {{"view", "1"}})) return texts;
    // Only view 1 counts: a script added to another view would otherwise shift the positions that
    // the order test compares.
    for (const auto& line : control.reports())
      if (line.keyword == "script-added" && line.get("view") == "1") texts.push_back(line.get("text"));
    return texts;
  }

  StandinControl control;
  BackendPeer peer;

 private:
  standin_test::ScratchFolder folder_;
  std::wstring program_;
  bool ready_ = false;
};

// The names a PE32+ image imports from `dll` (case-insensitive), read from the
// file itself; empty when the file cannot be parsed.
std::vector<std::string> imports_from(const std::wstring& image_path, const char* dll) {
  // A file that cannot be opened leaves no bytes, and the first bounds check below then returns
  // the empty list.
  std::ifstream file(image_path.c_str(), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  // Gives a pointer only when the whole range lies inside the file, otherwise null. Structures are
  // then copied out with memcpy, because a file offset promises no alignment for reading them in
  // place.
  auto at = [&](size_t offset, size_t size) -> const char* {
    return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
  };
  IMAGE_DOS_HEADER dos{};
  if (!at(0, sizeof dos)) return names;
  std::memcpy(&dos, bytes.data(), sizeof dos);
  IMAGE_NT_HEADERS64 nt{};
  const char* nt_bytes = at(static_cast<size_t>(dos.e_lfanew), sizeof nt);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || !nt_bytes) return names;
  std::memcpy(&nt, nt_bytes, sizeof nt);
  // Only the 64-bit optional header is accepted. The 32-bit one has another layout, so its data
  // directories would be read from the wrong place.
  if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return names;
  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  // The section table follows the optional header, whose real size is given in the file header.
  // The signature and file header before it take 24 bytes: with e_lfanew 128 and an optional
  // header of 240 bytes, the table starts at 128 + 24 + 240 = 392.
  const size_t section_table = static_cast<size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                               nt.FileHeader.SizeOfOptionalHeader;
  const char* table = at(section_table, sections.size() * sizeof(IMAGE_SECTION_HEADER));
  if (!table) return names;
  std::memcpy(sections.data(), table, sections.size() * sizeof(IMAGE_SECTION_HEADER));
  // Import data is addressed by its place in memory (RVA), so it has to be mapped through the
  // section that holds it. With a section at RVA 0x2000 whose raw data starts at 0x600, RVA 0x2010
  // becomes 0x610. An RVA outside all sections gives the file size, where at() finds nothing, and
  // that ends the loops below.
  auto file_offset = [&](DWORD rva) -> size_t {
    for (const auto& sec : sections)
      if (rva >= sec.VirtualAddress && rva < sec.VirtualAddress + std::max(sec.Misc.VirtualSize, sec.SizeOfRawData))
        return rva - sec.VirtualAddress + sec.PointerToRawData;
    return bytes.size();
  };
  // The length is bounded by the end of the file, so a name without a terminating zero cannot run
  // past the buffer.
  auto text_at = [&](DWORD rva) -> std::string {
    const size_t offset = file_offset(rva);
    if (offset >= bytes.size()) return {};
    return std::string(bytes.data() + offset, strnlen(bytes.data() + offset, bytes.size() - offset));
  };
  const DWORD imports_rva = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  // One descriptor per imported DLL. The list has no count: it ends at a descriptor without a
  // name, or at the end of the file if that comes first.
  for (size_t offset = file_offset(imports_rva);; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR descriptor{};
    const char* raw = at(offset, sizeof descriptor);
    if (!raw) break;
    std::memcpy(&descriptor, raw, sizeof descriptor);
    if (descriptor.Name == 0) break;
    // The search goes on after a match too, so names from several descriptors for the same DLL end
    // up in one list.
    if (_stricmp(text_at(descriptor.Name).c_str(), dll) != 0) continue;
    // OriginalFirstThunk points to the table of names, which the loader leaves alone. Images
    // without that table keep the same entries in FirstThunk until they are loaded, so the file
    // can be read through either.
    DWORD thunks = descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
    for (size_t t = file_offset(thunks);; t += sizeof(ULONGLONG)) {
      ULONGLONG thunk = 0;
      const char* entry = at(t, sizeof thunk);
      if (!entry) break;
      std::memcpy(&thunk, entry, sizeof thunk);
      if (thunk == 0) break;
      // An import by ordinal carries a number in place of a name, so it adds nothing to the
      // result.
      if (thunk & IMAGE_ORDINAL_FLAG64) continue;
      // The entry is the RVA of a two-byte hint followed by the name: for 0x3000 the text starts
      // at 0x3002.
      names.push_back(text_at(static_cast<DWORD>(thunk) + offsetof(IMAGE_IMPORT_BY_NAME, Name)));
    }
  }
  return names;
}

// This reads the import directory of the file on disk, without starting the launcher. Entries
// looked up at run time do not appear there, which is what lets the launcher load without them.
TEST(MainWindowStartup, TheLauncherStartsOnSystemsThatLackTheNewerDpiEntries) {
  // Entries that older Windows versions lack: each one imported would keep
  // launcher.exe from loading there at all, instead of falling back.
  const std::wstring launcher = beside_this_program(L"launcher.exe");
  const std::vector<std::string> user32 = imports_from(launcher, "user32.dll");
  // An unreadable file also gives an empty list, and every check for a missing name below would
  // then pass. Finding one entry that must be there rules that out.
  ASSERT_NE(std::find(user32.begin(), user32.end(), "CreateWindowExW"), user32.end())
      << "the import table of launcher.exe was not read";
  for (const char* entry : {"GetDpiForWindow", "SetProcessDpiAwarenessContext", "RegisterSuspendResumeNotification"})
    EXPECT_EQ(std::find(user32.begin(), user32.end(), entry), user32.end()) << entry << " is imported";
  EXPECT_TRUE(imports_from(launcher, "shcore.dll").empty());
  EXPECT_TRUE(imports_from(launcher, "dwmapi.dll").empty());
}

// A local path has its backslashes turned into slashes and its space into %20, while a remote
// address keeps its query and fragment as given.
TEST(MainWindowStartup, NavigatesToTheRemotePageUnchangedAndToAnythingElseAsAFileUrl) {
  const struct {
    std::string page;
    std::string uri;
  } cases[] = {
      {"C:\\a b\\index.html", "file:///C:/a%20b/index.html"},
      {"https://app.example/index.html?x=1#top", "https://app.example/index.html?x=1#top"},
      {"http://localhost:3000/", "http://localhost:3000/"},
      // The prefixes are matched case by case; anything else is a path.
      {"HTTPS://app.example/", "file:///HTTPS://app.example/"},
      {"file:///C:/x.html", "file:///file:///C:/x.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    MainWindowRun run;
    ASSERT_TRUE(run.ready());
    run.peer.set_env("MIRELO_LAUNCHER_DEBUG", "");
    ASSERT_TRUE(run.launch({c.page, "{pipe}"})) << run.peer.error();
    const auto navigate = run.control.wait_for("navigate", {{"view", "1"}});
    ASSERT_TRUE(navigate) << run.control.describe();
    EXPECT_EQ(navigate->get("uri"), c.uri);
    ASSERT_TRUE(run.started()) << run.peer.stderr_text();
    run.quit_and_expect_zero();
    // With the debug switch present (even empty) the target is named once.
    EXPECT_NE(run.peer.stderr_text().find("launcher: navigate " + c.uri + "\n"), std::string::npos)
        << run.peer.stderr_text();
  }
}

TEST(MainWindowStartup, AddsTheWindowPreludeTheClientShimAndTheInjectedScriptInThatOrder) {
  const std::string prelude = "window.__MIRELO_WIN = 'main';";
  const std::string shim(page_scripts::client_shim);
  // An unset variable and an empty one are separate cases with the same expected result: no third
  // script.
  const struct {
    const char* name;
    std::optional<std::string> inject;
  } cases[] = {
      {"injected", std::string("window.injected = 'a\\tb';\nconsole.log(1);")},
      {"empty", std::string()},
      {"unset", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowRun run;
    ASSERT_TRUE(run.ready());
    if (c.inject) run.peer.set_env("MIRELO_INJECT", *c.inject);
    ASSERT_TRUE(run.launch({"https://app.example/", "{pipe}"})) << run.peer.error();
    ASSERT_TRUE(run.started()) << run.peer.stderr_text();
    const std::vector<std::string> scripts = run.scripts_added();
    run.quit_and_expect_zero();

    // The prelude is searched for rather than expected at index 0, so scripts added before it do
    // not matter. From there on the neighbours are fixed: the shim at at + 1 and the injected text
    // at at + 2.
    size_t at = 0;
    while (at < scripts.size() && scripts[at] != prelude) ++at;
    ASSERT_LT(at, scripts.size()) << "no window prelude among " << scripts.size() << " scripts";
    ASSERT_LT(at + 1, scripts.size());
    EXPECT_EQ(scripts[at + 1], shim) << "the client shim does not follow the prelude";
    const bool injected = c.inject && !c.inject->empty();
    if (injected) {
      ASSERT_LT(at + 2, scripts.size());
      EXPECT_EQ(scripts[at + 2], *c.inject);
    }
    // Counting over the whole list also catches a second copy elsewhere. In the empty case it
    // counts scripts with empty text, of which there must be none.
    int copies = 0;
    for (const auto& s : scripts) copies += (c.inject && s == *c.inject) ? 1 : 0;
    EXPECT_EQ(copies, injected ? 1 : 0);
  }
}

TEST(MainWindowStartup, CaptionAndClientSizeComeFromTheCommandLine) {
  // A part left out of the size falls back to its own default: "1200" keeps the height of 640 and
  // "x700" the width of 960. A missing title gives "mirelo", but an empty one stays empty.
  const struct {
    std::vector<std::string> arguments;
    std::wstring title;
    int width, height;
  } cases[] = {
      {{"https://app.example/", "{pipe}"}, L"mirelo", 960, 640},
      {{"https://app.example/", "{pipe}", "Caf\xC3\xA9", "800x500"}, L"Caf\u00e9", 800, 500},
      {{"https://app.example/", "{pipe}", "", "1200", "1.0.0"}, L"", 1200, 640},
      {{"https://app.example/", "{pipe}", "T", "x700"}, L"T", 960, 700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.title) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    MainWindowRun run;
    ASSERT_TRUE(run.ready());
    ASSERT_TRUE(run.launch(c.arguments)) << run.peer.error();
    ASSERT_TRUE(run.started()) << run.peer.stderr_text();
    HWND main = find_window_of(run.peer.process_id(), L"webview");
    ASSERT_NE(main, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(main, caption, 64);
    EXPECT_EQ(std::wstring(caption), c.title);
    // The size is in device-independent pixels of the client area.
    const UINT dpi = GetDpiForWindow(main);
    // 96 DPI is a scale of 1. At 144 DPI the scale is 1.5, so the 800x500 case expects 1200 by 750
    // pixels.
    const double scale = dpi == 0 ? 1.0 : dpi / 96.0;
    RECT client{};
    ASSERT_TRUE(GetClientRect(main, &client));
    EXPECT_EQ(client.right - client.left, std::lround(c.width * scale));
    EXPECT_EQ(client.bottom - client.top, std::lround(c.height * scale));
    run.quit_and_expect_zero();
  }
}

// The largest size the command line can give is scaled by the DPI and framed
// without overflowing: the window grows as far as the system lets it, rather
// than wrapping round to a negative size and collapsing.
TEST(MainWindowStartup, TheLargestSizeGivesALargeWindowNotAWrappedOne) {
  // 2147483647 is the largest 32-bit signed integer, so any scale above 1 or any added frame goes
  // past that range.
  MainWindowRun run;
  ASSERT_TRUE(run.ready());
  ASSERT_TRUE(run.launch({"https://app.example/", "{pipe}", "T", "2147483647x2147483647"})) << run.peer.error();
  ASSERT_TRUE(run.started()) << run.peer.stderr_text();
  HWND main = find_window_of(run.peer.process_id(), L"webview");
  ASSERT_NE(main, nullptr);
  RECT client{};
  ASSERT_TRUE(GetClientRect(main, &client));
  // Only a lower bound is checked, because the upper limit depends on the display. The default
  // size serves as the bound, and a collapsed window would fall below it.
  EXPECT_GE(client.right - client.left, 960);
  EXPECT_GE(client.bottom - client.top, 640);
  run.quit_and_expect_zero();
}

// The value must match as a whole: "opened" begins with the right word and still opens nothing.
// The unset case relies on the constructor having removed MIRELO_DEBUG.
TEST(MainWindowStartup, DevToolsOpenOnlyForTheWordOpen) {
  const struct {
    std::optional<std::string> debug;
    bool opens;
  } cases[] = {{std::string("open"), true}, {std::string("1"), false}, {std::string("opened"), false},
               {std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug.value_or("unset"));
    MainWindowRun run;
    ASSERT_TRUE(run.ready());
    if (c.debug) run.peer.set_env("MIRELO_DEBUG", *c.debug);
    ASSERT_TRUE(run.launch({"https://app.example/", "{pipe}"})) << run.peer.error();
    ASSERT_TRUE(run.started()) << run.peer.stderr_text();
    // DevTools open before the navigation; once that is reported, so is this.
    ASSERT_TRUE(run.control.wait_for("navigate", {{"view", "1"}})) << run.control.describe();
    run.quit_and_expect_zero();
    bool opened = false;
    for (const auto& line : run.control.reports()) opened = opened || line.keyword == "open-dev-tools";
    EXPECT_EQ(opened, c.opens) << run.control.describe();
  }
}

// Only the first character decides. The value of 201 characters shows that length does not matter,
// and " 1" fails because it begins with a space.
TEST(MainWindowStartup, BrowserAcceleratorKeysStayOnForAnyValueBeginningWithOne) {
  const struct {
    std::optional<std::string> value;
    const char* enabled;
  } cases[] = {{std::string("1"), "1"}, {"1" + std::string(200, 'x'), "1"}, {std::string("0"), "0"},
               {std::string(" 1"), "0"}, {std::nullopt, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value->substr(0, 8) : "unset");
    MainWindowRun run;
    ASSERT_TRUE(run.ready());
    // The constructor does not clear this variable, so the unset case has to remove it here or an
    // inherited value would decide the result.
    if (c.value) {
      run.peer.set_env("MIRELO_BROWSERACCEL", *c.value);
    } else {
      run.peer.remove_env("MIRELO_BROWSERACCEL");
    }
    ASSERT_TRUE(run.launch({"https://app.example/", "{pipe}"})) << run.peer.error();
    ASSERT_TRUE(run.started()) << run.peer.stderr_text();
    ASSERT_TRUE(run.control.wait_for("navigate", {{"view", "1"}})) << run.control.describe();
    run.quit_and_expect_zero();
    // A later report of the setting replaces an earlier one, so the final value is compared. If
    // the setting is never reported this stays empty and fails every case, including those that
    // expect "0".
    std::string last;
    for (const auto& line : run.control.reports())
      if (line.keyword == "setting" && line.get("name") == "AreBrowserAcceleratorKeysEnabled") last = line.get("value");
    EXPECT_EQ(last, c.enabled) << run.control.describe();
  }
}

// Returns as soon as the window shows, so a long limit costs time only when it stays hidden. The
// state is read once more after the loop, and that reading is the result.
bool visible_within(HWND window, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (!IsWindowVisible(window) && GetTickCount64() < end) Sleep(50);
  return IsWindowVisible(window) != FALSE;
}

// Gives an empty string for a window without an owner, which then simply differs from any class
// name it is compared with.
std::wstring owner_class(HWND window) {
  wchar_t name[64] = {};
  if (HWND owner = GetWindow(window, GW_OWNER)) GetClassNameW(owner, name, 64);
  return name;
}

TEST(MainWindowStartup, AccessoryActivationAndDeferredShowKeepTheWindowHidden) {
  const struct {
    const char* name;
    std::optional<std::string> activation, defer_show;
    // shown_by_fallback is looked at only in rows where the window starts hidden; in the others
    // its value has no effect.
    bool shown_at_start, shown_by_fallback, off_taskbar;
  } cases[] = {
      {"plain", std::nullopt, std::nullopt, true, true, false},
      {"deferred", std::nullopt, std::string("1"), false, true, false},
      {"deferred with a space", std::nullopt, std::string("1 "), true, true, false},
      {"accessory", std::string("accessory"), std::nullopt, false, false, true},
      // Accessory use wins: hidden, and no fallback timer shows the window.
      {"accessory and deferred", std::string("accessory"), std::string("1"), false, false, true},
      {"Accessory", std::string("Accessory"), std::nullopt, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowRun run;
    ASSERT_TRUE(run.ready());
    if (c.activation) run.peer.set_env("MIRELO_ACTIVATION", *c.activation);
    if (c.defer_show) run.peer.set_env("MIRELO_DEFER_SHOW", *c.defer_show);
    ASSERT_TRUE(run.launch({"https://app.example/", "{pipe}"})) << run.peer.error();
    ASSERT_TRUE(run.started()) << run.peer.stderr_text();
    HWND main = find_window_of(run.peer.process_id(), L"webview");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(IsWindowVisible(main) != FALSE, c.shown_at_start);
    // Windows gives an owned window no taskbar button by default, so the owner's class tells
    // whether the main window is kept off the taskbar.
    EXPECT_EQ(owner_class(main) == L"MireloTaskbarOwner", c.off_taskbar) << narrow(owner_class(main));
    // The two limits serve opposite ends: 15000 ms leaves a slow machine ample time for the
    // expected show, while 4000 ms is waited out in full to see that nothing shows the window.
    if (!c.shown_at_start) {
      // The fallback fires 3000 ms after start-up; a window it should not show
      // is looked at a little after that.
      EXPECT_EQ(visible_within(main, c.shown_by_fallback ? 15000 : 4000), c.shown_by_fallback);
    }
    run.quit_and_expect_zero();
  }
}

// Near misses of "1", and the empty value, must all still give a main window. The window alone is
// not enough: its view must also navigate to the page.
TEST(MainWindowStartup, OnlyExactlyOneSelectsTheRunWithoutAMainWindow) {
  for (const char* value : {"1 ", "true", "11", ""}) {
    SCOPED_TRACE(std::string("\"") + value + "\"");
    MainWindowRun run;
    ASSERT_TRUE(run.ready());
    run.peer.set_env("MIRELO_NO_MAIN_WINDOW", value);
    ASSERT_TRUE(run.launch({"https://app.example/", "{pipe}"})) << run.peer.error();
    ASSERT_TRUE(run.started()) << run.peer.stderr_text();
    EXPECT_NE(find_window_of(run.peer.process_id(), L"webview"), nullptr);
    EXPECT_TRUE(run.control.wait_for("navigate", {{"view", "1"}, {"uri", "https://app.example/"}}))
        << run.control.describe();
    run.quit_and_expect_zero();
  }
}

TEST(MainWindowStartup, AWebViewThatCannotBeMadeEndsTheRunWithExit1) {
  // The last: refused in the runtime's present state, with no completion to
  // follow; the wait ends after the attempts' budget.
  const char* failures[] = {"1000", "1000:0x80004005:call", "1:0x8007139F:call"};
  for (const char* failure : failures) {
    SCOPED_TRACE(failure);
    MainWindowRun run;
    ASSERT_TRUE(run.ready());
    run.peer.set_env("MIRELO_STANDIN_FAIL_ENVIRONMENT", failure);
    ASSERT_TRUE(run.launch({"https://app.example/", "{pipe}"})) << run.peer.error();
    // started() is not used here, since no theme line may come. The longer limit leaves room for
    // the case that ends only when the attempts' budget is spent.
    const ExitResult exited = run.peer.wait_exit(Duration(30000));
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 1u);
    // The whole text is compared, so the message must appear once and nothing else may be written,
    // whichever way the creation fails.
    EXPECT_EQ(run.peer.stderr_text(), "launcher: failed to create webview (is the WebView2 runtime installed?)\n");
    // rfind with position 0 tests for a prefix: it gives 0 only when the line begins with "SYS ".
    for (const std::string& line : run.peer.lines()) EXPECT_NE(line.rfind("SYS ", 0), 0u) << line;
  }
}

}  // namespace
}  // namespace mirelo::testsupport
