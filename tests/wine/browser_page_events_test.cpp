// A real page (headless chromium behind the stand-in runtime) asks its host:
// its alert, confirm and prompt become the launcher's boxes, answered by the
// test as a user would, and files dropped on it become a DROP line through
// the page's drop script.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/wine/served_app_launcher.h"
#include "testsupport/peer/dialog_driver.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using testsupport::BrowserRelay;

// Control id of the prompt box's edit field, which holds the page's default text and takes the
// typed answer.
constexpr int kPromptEdit = 101;

// Gives at most 255 characters, as the buffer keeps one for the terminator; a window without a
// title gives an empty string.
std::wstring window_text(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

class BrowserPageEvents : public ::testing::Test {
 protected:
  // Waits for the load to be reported before any test body runs, so that scripts and drops meet
  // the finished page and not the document before it.
  void SetUp() override {
    if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    ASSERT_NO_FATAL_FAILURE(app.launch("<!doctype html><meta charset=\"utf-8\"><title>t</title><p>page</p>"));
    ASSERT_TRUE(control.wait_for("page-loaded", {{"uri", ServedAppLauncher::kPage}}, 30000ms)) << control.describe();
  }
  void TearDown() override {
    // gtest calls TearDown after a skip in SetUp too, and then no launcher was started that could
    // be told to quit.
    if (!IsSkipped()) app.quit_and_expect_exit_0();
  }
  // Runs script in the page; its dialog is answered by `answer`, and the
  // script's value comes back as JSON text.
  std::string run_with_dialog(const std::string& script, const std::string& tag,
                              const std::function<void(HWND)>& answer) {
    // Only sends the script: its value can't be awaited here, because the page's script stands
    // still inside confirm, prompt or alert until the box is answered.
    EXPECT_TRUE(control.send(standin::Line{"evaluate", {{"view", "1"}, {"text", script}, {"tag", tag}}}));
    HWND box = testsupport::wait_for_dialog(peer.process_id(), testsupport::Duration(30000));
    EXPECT_NE(box, nullptr) << control.describe();
    // Without a box there is nothing to answer; the marker text makes the caller's comparison fail
    // as well.
    if (box == nullptr) return "<no dialog>";
    EXPECT_EQ(window_text(box), L"app.test:8443");
    answer(box);
    auto value = control.wait_for("script-value", {{"tag", tag}}, 30000ms);
    EXPECT_TRUE(value) << control.describe();
    // A report without a value yields its error text instead, so a failed script shows its reason
    // in the caller's comparison.
    return value ? value->get("value", "<error " + value->get("error") + ">") : "<none>";
  }

  ServedAppLauncher app;
  // Bound to members of app, which must therefore stay declared above them.
  standin_test::StandinControl& control = app.control;
  testsupport::BackendPeer& peer = app.peer;
};

TEST_F(BrowserPageEvents, DialogsGiveThePageWhatTheUserAnswered) {
  EXPECT_EQ(run_with_dialog("confirm('Go on?')", "c1",
                            [](HWND box) {
                              EXPECT_EQ(testsupport::control_text(box, 0xFFFF), L"Go on?");
                              testsupport::press_button(box, IDCANCEL);
                            }),
            "false");
  EXPECT_EQ(run_with_dialog("confirm('Go on?')", "c2", [](HWND box) { testsupport::press_button(box, IDOK); }), "true");
  // Results are JSON text, so a string comes back with its quotes while true, false and null are
  // bare.
  EXPECT_EQ(run_with_dialog("prompt('Your name?', 'Ada')", "p1",
                            [](HWND box) {
                              EXPECT_EQ(testsupport::control_text(box, kPromptEdit), L"Ada");
                              testsupport::set_control_text(box, kPromptEdit, L"Grace \u00e9");
                              testsupport::press_button(box, IDOK);
                            }),
            "\"Grace \u00e9\"");
  EXPECT_EQ(run_with_dialog("prompt('Your name?')", "p2", [](HWND box) { testsupport::press_button(box, IDCANCEL); }),
            "null");
  // alert itself returns undefined; the trailing expression shows that the script went on once the
  // box closed.
  EXPECT_EQ(run_with_dialog("alert('Saved'); 'after'", "a1", [](HWND box) { testsupport::press_button(box, IDOK); }),
            "\"after\"");
}

TEST_F(BrowserPageEvents, FilesDroppedOnThePageBecomeOneDropLine) {
  const std::wstring first = app.folder.path() + L"notes.txt";
  const std::wstring second = app.folder.path() + L"caf\u00e9 \u65e5.png";
  ASSERT_TRUE(standin::write_whole_file(first, "a"));
  ASSERT_TRUE(standin::write_whole_file(second, "b"));
  // The paths travel in one field, split by a bar, a character Windows doesn't allow in file
  // names.
  ASSERT_TRUE(control.send(standin::Line{"drag-files", {{"view", "1"}, {"files", narrow(first + L"|" + second)}}}));
  auto dragged = control.wait_for("dragged", {}, 30000ms);
  ASSERT_TRUE(dragged) << control.describe();
  ASSERT_FALSE(dragged->has("error")) << dragged->get("error");
  const auto drop = peer.expect_line("DROP ", 30000ms);
  ASSERT_TRUE(drop) << drop.error << control.describe();
  // Both paths stand in one JSON array, in the order they were dragged.
  EXPECT_EQ(drop.line, "DROP [" + testsupport::json_string_of(first) + "," + testsupport::json_string_of(second) + "]");
}

}  // namespace
}  // namespace mirelo
