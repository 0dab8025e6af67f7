// A download that a real page starts: headless chromium behind the stand-in
// runtime saves it, the launcher decides where it goes and reports it, and
// the file ends up at the path the DOWNLOAD lines name.
#include <windows.h>

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using testsupport::BrowserRelay;
using namespace standin_test;

// Has a page in chromium download a blob and follows it through the launcher's DOWNLOAD lines to
// the disk. PageDownload holds what one run needs: launch writes the page, sets the environment
// and starts the launcher, the page clicks its own link once loaded, and the test reads the
// reports and then calls quit. The expected path is the shell's Downloads folder, looked up here,
// plus a name made for the run; if the lookup fails the folder is an empty string.
std::string downloads_folder() {
  PWSTR known = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known)) && known) folder = narrow(known);
  CoTaskMemFree(known);
  return folder;
}

// Doubles backslashes and changes nothing else, which is enough because a Windows path cannot
// contain a quote: C:\a.txt becomes C:\\a.txt, as it stands inside the JSON of a DOWNLOAD line.
std::string json_path(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// The launcher on the browser-backed stand-in with a page that downloads a
// blob named `name` as soon as it has loaded.
struct PageDownload {
  // Members are destroyed in reverse order, so the peer goes before the control, the scratch
  // folder and the relay that its launcher uses.
  BrowserRelay relay;
  ScratchFolder folder;
  StandinControl control;
  testsupport::BackendPeer peer;
  // The process id and tick count make a fresh name, since a file left from an earlier run would
  // upset the exact path and the check that no file exists.
  const std::string name =
      "mirelo-page-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + ".txt";
  // Built from name, so it must stay declared after it.
  const std::string path = downloads_folder() + "\\" + name;

  // Stops with false at the first step that fails. An empty policy leaves MIRELO_DOWNLOADS
  // untouched; a null one is not allowed, as its first character is read.
  bool launch(const char* policy) {
    if (!relay.ready() || !control.ready() || !peer.ready()) return false;
    const std::wstring program = copy_program(folder.path(), L"launcher.exe");
    if (program.empty() || !install_standin_loader(folder.path())) return false;
    const std::wstring page_path = folder.path() + L"page.html";
    if (!standin::write_whole_file(page_path,
                                   "<!doctype html><meta charset=\"utf-8\"><title>t</title><body><script>\n"
                                   "window.addEventListener('load', () => {\n"
                                   "  const a = document.createElement('a');\n"
                                   "  a.href = URL.createObjectURL(new Blob(['hello from the page']));\n"
                                   "  a.download = '" +
                                       name +
                                       "';\n"
                                       "  document.body.appendChild(a);\n"
                                       "  a.click();\n"
                                       "});\n</script>"))
      return false;
    // The environment has to be complete before launch, which starts the child.
    peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
    peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
    if (*policy) peer.set_env("MIRELO_DOWNLOADS", policy);
    return peer.launch({narrow(page_path), "{pipe}"}, program);
  }
  // The assertions return from this function only, not from the test, which is why it is called
  // last.
  void quit() {
    ASSERT_TRUE(peer.send("QUIT"));
    const auto exit = peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
    EXPECT_TRUE(control.take_faults().empty());
  }
  // Runs even when an assertion ends the test early, so no file stays in the user's folder. After
  // a denied download there is nothing to delete and the call simply fails.
  ~PageDownload() { DeleteFileW(widen(path).c_str()); }
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function the
// test would carry on.
#define SKIP_WITHOUT_BROWSER() \
  if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)"

TEST(BrowserDownloads, APagesDownloadIsSavedWhereTheLauncherSaysAndReportedDone) {
  SKIP_WITHOUT_BROWSER();
  PageDownload run;
  ASSERT_TRUE(run.launch("")) << run.relay.error() << run.peer.error();

  const auto started = run.peer.expect_line("DOWNLOAD ", testsupport::Duration(30000));
  ASSERT_TRUE(started) << started.error << run.peer.describe_lines() << run.control.describe();
  // The rest of a blob URL differs from run to run, so only the start of the line and its tail are
  // compared.
  EXPECT_EQ(started.line.rfind("DOWNLOAD {\"id\":1,\"url\":\"blob:", 0), 0u) << started.line;
  const std::string tail =
      "\"filename\":\"" + run.name + "\",\"path\":\"" + json_path(run.path) + "\",\"state\":\"started\"}";
  EXPECT_NE(started.line.find(tail), std::string::npos) << started.line;
  // Progress lines may come first; the download ends done.
  std::string last;
  // Leaves at the first line that is not progress. Each wait has its own 30 seconds, so a slow
  // download passes as long as reports keep coming.
  for (;;) {
    const auto line = run.peer.expect_line("DOWNLOAD ", testsupport::Duration(30000));
    ASSERT_TRUE(line) << line.error << run.peer.describe_lines() << run.control.describe();
    last = line.line;
    if (last.find("\"state\":\"progress\"") == std::string::npos) break;
    EXPECT_NE(last.find(",\"bytes\":"), std::string::npos) << last;
  }
  // Another final state, such as a failure, also ends the loop and is caught here.
  EXPECT_NE(last.find("\"path\":\"" + json_path(run.path) + "\",\"state\":\"done\"}"), std::string::npos) << last;
  std::string body;
  EXPECT_TRUE(standin::read_whole_file(widen(run.path), body));
  EXPECT_EQ(body, "hello from the page");
  run.quit();
}

TEST(BrowserDownloads, ADeniedDownloadIsCancelledInTheBrowserAndLeavesNoFile) {
  SKIP_WITHOUT_BROWSER();
  PageDownload run;
  ASSERT_TRUE(run.launch("deny")) << run.relay.error() << run.peer.error();
  const auto denied = run.peer.expect_line("DOWNLOAD ", testsupport::Duration(30000));
  ASSERT_TRUE(denied) << denied.error << run.peer.describe_lines() << run.control.describe();
  EXPECT_NE(denied.line.find("\"filename\":\"" + run.name + "\",\"path\":null,\"state\":\"denied\"}"),
            std::string::npos)
      << denied.line;
  // A denial must be the last word: no started, progress or done line may follow it.
  EXPECT_TRUE(run.peer.expect_no_line("DOWNLOAD ", testsupport::Duration(1000)));
  EXPECT_EQ(GetFileAttributesW(widen(run.path).c_str()), INVALID_FILE_ATTRIBUTES);
  run.quit();
}

}  // namespace
}  // namespace mirelo
