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

std::string downloads_folder() {
  PWSTR known = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known)) && known) folder = narrow(known);
  CoTaskMemFree(known);
  return folder;
}

std::string json_path(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

TEST(BrowserDownloads, APagesDownloadIsSavedWhereTheLauncherSaysAndReportedDone) {
  if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  BrowserRelay relay;
  ScratchFolder folder;
  StandinControl control;
  testsupport::BackendPeer peer;
  ASSERT_TRUE(relay.ready() && control.ready() && peer.ready()) << relay.error() << peer.error();
  const std::wstring program = copy_program(folder.path(), L"launcher.exe");
  ASSERT_FALSE(program.empty());
  ASSERT_TRUE(install_standin_loader(folder.path()));

  const std::string name = "mirelo-page-" + std::to_string(GetCurrentProcessId()) + ".txt";
  const std::string path = downloads_folder() + "\\" + name;
  const std::wstring page_path = folder.path() + L"page.html";
  ASSERT_TRUE(standin::write_whole_file(page_path,
                                        "<!doctype html><meta charset=\"utf-8\"><title>t</title><body><script>\n"
                                        "window.addEventListener('load', () => {\n"
                                        "  const a = document.createElement('a');\n"
                                        "  a.href = URL.createObjectURL(new Blob(['hello from the page']));\n"
                                        "  a.download = '" +
                                            name +
                                            "';\n"
                                            "  document.body.appendChild(a);\n"
                                            "  a.click();\n"
                                            "});\n</script>"));
  peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
  peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
  ASSERT_TRUE(peer.launch({narrow(page_path), "{pipe}"}, program)) << peer.error();

  const auto started = peer.expect_line("DOWNLOAD ", testsupport::Duration(30000));
  ASSERT_TRUE(started) << started.error << peer.describe_lines() << control.describe();
  EXPECT_EQ(started.line.rfind("DOWNLOAD {\"id\":1,\"url\":\"blob:", 0), 0u) << started.line;
  const std::string tail = "\"filename\":\"" + name + "\",\"path\":\"" + json_path(path) + "\",\"state\":\"started\"}";
  EXPECT_NE(started.line.find(tail), std::string::npos) << started.line;
  // Progress lines may come first; the download ends done.
  std::string last;
  for (;;) {
    const auto line = peer.expect_line("DOWNLOAD ", testsupport::Duration(30000));
    ASSERT_TRUE(line) << line.error << peer.describe_lines() << control.describe();
    last = line.line;
    if (last.find("\"state\":\"progress\"") == std::string::npos) break;
    EXPECT_NE(last.find(",\"bytes\":"), std::string::npos) << last;
  }
  EXPECT_NE(last.find("\"path\":\"" + json_path(path) + "\",\"state\":\"done\"}"), std::string::npos) << last;
  std::string body;
  EXPECT_TRUE(standin::read_whole_file(widen(path), body));
  EXPECT_EQ(body, "hello from the page");
  DeleteFileW(widen(path).c_str());

  ASSERT_TRUE(peer.send("QUIT"));
  const auto exit = peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
  EXPECT_TRUE(control.take_faults().empty());
}

}  // namespace
}  // namespace mirelo
