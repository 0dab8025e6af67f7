// DLG through the real launcher: message boxes, the prompt and the file
// dialogs, answered by the dialog test hook or by the test reading and
// pressing the dialog's controls, for backend ids and for page call ids.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/dialog_driver.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo::testsupport {
namespace {

constexpr int kFileNameEdit = 1152;  // the name box of the file dialogs

class Dialogs : public ::testing::Test {
 protected:
  // Without a main window: the dialogs belong to the hidden host window.
  void launch(const char* autodlg = nullptr) {
    peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
    if (autodlg) {
      peer.set_env("MIRELO_TEST_AUTODLG", autodlg);
    } else {
      peer.remove_env("MIRELO_TEST_AUTODLG");
    }
    ASSERT_TRUE(peer.launch({"page.html", "{pipe}", "Notes & Co"})) << peer.error() << peer.stderr_text();
  }

  std::string reply(const std::string& number) {
    LineResult got = peer.expect_line("GOT " + number + " ");
    EXPECT_TRUE(got) << got.error;
    return got.ok ? got.line.substr(5 + number.size()) : std::string("<none>");
  }

  HWND dialog() {
    HWND d = wait_for_dialog(peer.process_id());
    EXPECT_NE(d, nullptr) << "no dialog appeared";
    return d;
  }

  struct Answer {
    const char* command;  // its id is q and one digit
    const char* answer;
  };
  void expect_answers(const std::vector<Answer>& cases) {
    for (const Answer& c : cases) {
      ASSERT_TRUE(peer.send(c.command));
      EXPECT_EQ(reply(std::string(c.command).substr(5, 1)), c.answer) << c.command;
    }
  }

  void quit() {
    ASSERT_TRUE(peer.send("QUIT"));
    ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
  }

  BackendPeer peer;
};

TEST_F(Dialogs, TheTestHookConfirmsEveryMessageBoxAndThePrompt) {
  launch("ok");
  expect_answers({
      {"DLG q1 alert", "true"},
      {"DLG q2 confirm\tSure?\tIt goes.", "true"},
      {"DLG q3 confirm\tSure?\t\tYes & go\tNo", "true"},  // relabelled
      {"DLG q4 prompt\tName?\tAda", R"("Ada")"},
      {"DLG q5 prompt\tName?", R"("")"},  // accepted with an empty field
  });
  quit();
}

TEST_F(Dialogs, TheTestHookCancelsEveryKind) {
  launch("cancel");
  expect_answers({
      {"DLG q1 alert\tHi", "true"},
      {"DLG q2 confirm\tSure?", "false"},
      {"DLG q3 prompt\tName?\tAda", "null"},
      {"DLG q4 open\tmd", "null"},
      {"DLG q5 openmulti", "null"},
      {"DLG q6 save\tmd\tnotes", "null"},
      {"DLG q7 dir", "null"},
      {"DLG q8 whatever", "null"},  // another kind is an open dialog
  });
  quit();
}

TEST_F(Dialogs, MessageBoxesShowTheTitleTheDetailAndTheBackendsLabels) {
  launch();
  ASSERT_TRUE(peer.send("DLG q1 alert"));
  HWND box = dialog();
  ASSERT_NE(box, nullptr);
  wchar_t caption[64] = {};
  GetWindowTextW(box, caption, 64);
  EXPECT_STREQ(caption, L"Notes & Co");
  EXPECT_NE(control_text(box, 0xFFFF).find(L"Notes & Co"), std::wstring::npos) << "the text is the title";
  ASSERT_TRUE(press_button(box, IDOK));
  EXPECT_EQ(reply("1"), "true");

  // The single button of an alert takes the OK label; the Cancel label is not read.
  ASSERT_TRUE(peer.send("DLG q2 alert\tDone\t\tGot it\tignored"));
  box = dialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(control_text(box, IDOK), L"Got it");
  ASSERT_TRUE(press_button(box, IDOK));
  EXPECT_EQ(reply("2"), "true");

  // A long OK label: shown literally, both buttons grow to one width and the
  // box widens to hold them.
  ASSERT_TRUE(
      peer.send("DLG q3 confirm\tDelete?\tIt cannot be undone.\tSave & close every document that is still open in any "
                "of the windows\tKeep"));
  box = dialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(control_text(box, 0xFFFF), L"Delete?\n\nIt cannot be undone.");
  EXPECT_EQ(control_text(box, IDOK), L"Save && close every document that is still open in any of the windows");
  EXPECT_EQ(control_text(box, IDCANCEL), L"Keep");
  const RECT ok = control_rect(box, IDOK), cancel = control_rect(box, IDCANCEL);
  RECT client{};
  GetClientRect(box, &client);
  const auto first_width = reinterpret_cast<INT_PTR>(GetPropW(box, L"mirelo.msgbox.width"));
  ASSERT_TRUE(press_button(box, IDCANCEL));
  EXPECT_EQ(reply("3"), "false");
  quit();
  // Windows lays a message box out before it activates it; Wine activates it
  // first and lays it out afterwards, over whatever the activation hook did.
  if (first_width == 0) GTEST_SKIP() << "Wine lays its message box out after activating it: no widening to see";
  EXPECT_LT(first_width, client.right) << "the box grew";
  EXPECT_EQ(ok.right - ok.left, cancel.right - cancel.left);
  EXPECT_LT(ok.right, cancel.left);
  EXPECT_GE(ok.left, 0);
  EXPECT_LE(cancel.right, client.right);
}

TEST_F(Dialogs, ThePromptTakesItsWholeTextAndItsLabels) {
  launch();
  ASSERT_TRUE(peer.send("DLG q1 prompt\t\tstart\tGo & see\t"));
  HWND prompt = dialog();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(control_text(prompt, 100), L"Notes & Co");  // the title stands in for the message
  EXPECT_EQ(control_text(prompt, 101), L"start");
  EXPECT_EQ(control_text(prompt, IDOK), L"Go && see");
  EXPECT_EQ(control_text(prompt, IDCANCEL), L"Cancel");
  // Far more than 2047 characters, and one that needs escaping.
  std::wstring text(3000, L'x');
  text[2999] = L'"';
  ASSERT_TRUE(set_control_text(prompt, 101, text));
  ASSERT_TRUE(press_button(prompt, IDOK));
  EXPECT_EQ(reply("1"), "\"" + std::string(2999, 'x') + "\\\"\"");

  ASSERT_TRUE(peer.send("DLG q2 prompt\tName?\tAda"));
  prompt = dialog();
  ASSERT_NE(prompt, nullptr);
  ASSERT_TRUE(press_button(prompt, IDCANCEL));  // Escape sends the same command
  EXPECT_EQ(reply("2"), "null");
  quit();
}

TEST_F(Dialogs, FileDialogsAnswerTheChosenPaths) {
  launch();
  standin_test::ScratchFolder folder;
  const std::wstring existing = folder.path() + L"a.txt";
  HANDLE f = CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  // Save: the name is pre-filled, and the default extension is added.
  ASSERT_TRUE(peer.send("DLG q1 save\tmd,,txt\tnotes"));
  HWND d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(control_text(d, kFileNameEdit), L"notes");
  ASSERT_TRUE(set_control_text(d, kFileNameEdit, folder.path() + L"notes"));
  ASSERT_TRUE(press_button(d, IDOK));
  EXPECT_EQ(reply("1"), json_string_of(folder.path() + L"notes.md"));

  ASSERT_TRUE(peer.send("DLG q2 open\ttxt"));
  d = dialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(set_control_text(d, kFileNameEdit, existing));
  ASSERT_TRUE(press_button(d, IDOK));
  EXPECT_EQ(reply("2"), json_string_of(existing));

  ASSERT_TRUE(peer.send("DLG q3 openmulti\ttxt"));
  d = dialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(set_control_text(d, kFileNameEdit, existing));
  ASSERT_TRUE(press_button(d, IDOK));
  EXPECT_EQ(reply("3"), "[" + json_string_of(existing) + "]");
  quit();
}

// Page call ids: the answer settles the page's promise through the engine.
TEST(DialogsInTheMainWindow, AnswersSettleThePageCallThatAsked) {
  MainWindowLauncher launcher;
  // Cancelled, every kind answers the page; a real page confirming them is a
  // browser test (BrowserPage).
  ASSERT_TRUE(launcher.launch({"MIRELO_TEST_AUTODLG", "cancel"})) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();
  const struct {
    const char* command;
    const char* script;
  } cases[] = {
      {"DLG 0c1 alert\tHi", R"(window.__webview__.onReply("0c1", 0, "true"))"},
      {"DLG 0c2 confirm\tSure?", R"(window.__webview__.onReply("0c2", 0, "false"))"},
      {"DLG 0c3 prompt\tName?\tAda", R"(window.__webview__.onReply("0c3", 0, "null"))"},
      {"DLG 0c4 open\tmd", R"(window.__webview__.onReply("0c4", 0, "null"))"},
      {"DLG 0c5 openmulti", R"(window.__webview__.onReply("0c5", 0, "null"))"},
      {"DLG 0c6 save\tmd\tnotes", R"(window.__webview__.onReply("0c6", 0, "null"))"},
      {"DLG 0c7 dir", R"(window.__webview__.onReply("0c7", 0, "null"))"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(launcher.peer.send(c.command));
    EXPECT_TRUE(launcher.control.wait_for("execute-script", {{"text", c.script}})) << launcher.control.describe();
  }
  // A backend id in the same launcher still answers on the pipe.
  ASSERT_TRUE(launcher.peer.send("DLG q9 alert"));
  auto got = launcher.peer.expect_line("GOT 9 ");
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(got.line, "GOT 9 true");
  ASSERT_TRUE(launcher.peer.send("QUIT"));
  auto exit = launcher.peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

}  // namespace
}  // namespace mirelo::testsupport
