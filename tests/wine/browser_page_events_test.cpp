// A real page (headless chromium behind the stand-in runtime) asks its host:
// its alert, confirm and prompt become the launcher's boxes, answered by the
// test as a user would, and files dropped on it become a DROP line through
// the page's drop script.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/dialog_driver.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using testsupport::BrowserRelay;
using namespace standin_test;

constexpr char kPage[] = "https://app.test:8443/index.html";
constexpr int kPromptEdit = 101;

std::wstring window_text(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

class BrowserPageEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(relay.ready() && control.ready() && peer.ready()) << relay.error() << peer.error();
    program = copy_program(folder.path(), L"launcher.exe");
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(install_standin_loader(folder.path()));
    const std::wstring pages = folder.make_subfolder(L"pages");
    ASSERT_TRUE(standin::write_whole_file(pages + L"\\index.html",
                                          "<!doctype html><meta charset=\"utf-8\"><title>t</title><p>page</p>"));
    peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
    peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
    peer.set_env("MIRELO_STANDIN_SERVE", "https://app.test:8443=" + narrow(pages) + "\\");
    ASSERT_TRUE(peer.launch({kPage, "{pipe}"}, program)) << peer.error();
    ASSERT_TRUE(control.wait_for("page-loaded", {{"uri", kPage}}, 30000ms)) << control.describe();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    ASSERT_TRUE(peer.send("QUIT"));
    const auto exit = peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
  }
  // Runs script in the page; its dialog is answered by `answer`, and the
  // script's value comes back as JSON text.
  std::string run_with_dialog(const std::string& script, const std::string& tag,
                              const std::function<void(HWND)>& answer) {
    EXPECT_TRUE(control.send(standin::Line{"evaluate", {{"view", "1"}, {"text", script}, {"tag", tag}}}));
    HWND box = testsupport::wait_for_dialog(peer.process_id(), testsupport::Duration(30000));
    EXPECT_NE(box, nullptr) << control.describe();
    if (box == nullptr) return "<no dialog>";
    EXPECT_EQ(window_text(box), L"app.test:8443");
    answer(box);
    auto value = control.wait_for("script-value", {{"tag", tag}}, 30000ms);
    EXPECT_TRUE(value) << control.describe();
    return value ? value->get("value", "<error " + value->get("error") + ">") : "<none>";
  }

  BrowserRelay relay;
  ScratchFolder folder;
  StandinControl control;
  testsupport::BackendPeer peer;
  std::wstring program;
};

TEST_F(BrowserPageEvents, DialogsGiveThePageWhatTheUserAnswered) {
  EXPECT_EQ(run_with_dialog("confirm('Go on?')", "c1",
                            [](HWND box) {
                              EXPECT_EQ(testsupport::control_text(box, 0xFFFF), L"Go on?");
                              testsupport::press_button(box, IDCANCEL);
                            }),
            "false");
  EXPECT_EQ(run_with_dialog("confirm('Go on?')", "c2", [](HWND box) { testsupport::press_button(box, IDOK); }), "true");
  EXPECT_EQ(run_with_dialog("prompt('Your name?', 'Ada')", "p1",
                            [](HWND box) {
                              EXPECT_EQ(testsupport::control_text(box, kPromptEdit), L"Ada");
                              testsupport::set_control_text(box, kPromptEdit, L"Grace \u00e9");
                              testsupport::press_button(box, IDOK);
                            }),
            "\"Grace \u00e9\"");
  EXPECT_EQ(run_with_dialog("prompt('Your name?')", "p2", [](HWND box) { testsupport::press_button(box, IDCANCEL); }),
            "null");
  EXPECT_EQ(run_with_dialog("alert('Saved'); 'after'", "a1", [](HWND box) { testsupport::press_button(box, IDOK); }),
            "\"after\"");
}

TEST_F(BrowserPageEvents, FilesDroppedOnThePageBecomeOneDropLine) {
  const std::wstring first = folder.path() + L"notes.txt";
  const std::wstring second = folder.path() + L"caf\u00e9 \u65e5.png";
  ASSERT_TRUE(standin::write_whole_file(first, "a"));
  ASSERT_TRUE(standin::write_whole_file(second, "b"));
  ASSERT_TRUE(control.send(standin::Line{"drag-files", {{"view", "1"}, {"files", narrow(first + L"|" + second)}}}));
  auto dragged = control.wait_for("dragged", {}, 30000ms);
  ASSERT_TRUE(dragged) << control.describe();
  ASSERT_FALSE(dragged->has("error")) << dragged->get("error");
  const auto drop = peer.expect_line("DROP ", 30000ms);
  ASSERT_TRUE(drop) << drop.error << control.describe();
  EXPECT_EQ(drop.line, "DROP [" + testsupport::json_string_of(first) + "," + testsupport::json_string_of(second) + "]");
}

}  // namespace
}  // namespace mirelo
