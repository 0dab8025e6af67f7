// The reader thread on a real pipe: the real launcher.exe, without a main
// window, connected to the test's backend peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo::testsupport {
namespace {

class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
    peer.remove_env("MIRELO_PIPE_TOKEN");
    ASSERT_TRUE(peer.launch({"page.html", "{pipe}"})) << peer.error() << peer.stderr_text();
  }

  // The next reply line; event lines such as the start-up theme are skipped.
  std::string next_reply() {
    LineResult got = peer.expect_line("GOT ");
    EXPECT_TRUE(got) << got.error;
    return got.line;
  }

  void quit_and_expect_exit_zero() {
    ASSERT_TRUE(peer.send("QUIT"));
    ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
  }

  BackendPeer peer;
};

TEST_F(Reader, QuitEndsTheLauncherWithCodeZero) { quit_and_expect_exit_zero(); }

TEST_F(Reader, EndOfThePipeEndsTheLauncherWithCodeZero) {
  peer.close_pipe();
  ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
}

TEST_F(Reader, QuitWithACarriageReturnOrASpaceIsNotQuit) {
  ASSERT_TRUE(peer.send("QUIT\r"));
  ASSERT_TRUE(peer.send("QUIT "));
  EXPECT_TRUE(peer.still_running_after(Duration(500)));
  // Still reading: the next command is answered.
  ASSERT_TRUE(peer.send("LOGIN r1"));
  EXPECT_EQ(next_reply(), R"(GOT r1 {"status":"unsupported"})");
  quit_and_expect_exit_zero();
}

TEST_F(Reader, AnswersWhatWindowsLacksAtOnceAndInOrder) {
  // Many lines in one write and a line split over two writes; among them a
  // posted LOGIN, which its handler answers on the UI thread, and a
  // malformed AI line, which nobody answers.
  ASSERT_TRUE(peer.send_raw(
      "OSA o1 tell app\nAI available r3\nAI chat r4 hi\nLOGIN r5 get\nAI available\nLOGIN r2\nRECORD r6 x\n"
      "WINCTRL w1 x\nSPOTLIGHT s1 q\nPICKCOLOR p1\nOCR c1\nAI av"));
  ASSERT_TRUE(peer.send_raw("ailable r7\n"));
  const std::vector<std::string> expected = {
      R"(GOT o1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT r3 {"status":"unsupported"})",
      R"(GOT r4 {"ok":false,"error":"not built in"})",
      R"(GOT r2 {"status":"unsupported"})",
      R"(GOT r6 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT w1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT s1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT p1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT c1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT r7 {"status":"unsupported"})",
  };
  // The reader's own answers keep their order; the posted one may come anywhere.
  const std::string posted = R"(GOT r5 {"status":"unsupported"})";  // no executable named
  std::vector<std::string> replies;
  bool posted_seen = false;
  for (size_t i = 0; i <= expected.size(); ++i) {
    const std::string line = next_reply();
    if (line == posted && !posted_seen) {
      posted_seen = true;
    } else {
      replies.push_back(line);
    }
  }
  EXPECT_TRUE(posted_seen);
  EXPECT_EQ(replies, expected);
  quit_and_expect_exit_zero();
}

TEST_F(Reader, PipeLockOpensThePipeAndWritesNoReply) {
  ASSERT_TRUE(peer.send("PIPELOCK " + peer.pipe_path()));
  ASSERT_TRUE(peer.send("LOGIN r8"));
  // PIPELOCK runs on the reader before the LOGIN behind it, and answers nothing.
  EXPECT_EQ(next_reply(), R"(GOT r8 {"status":"unsupported"})");
  // The spare instance counts the connection on its own thread: give it a moment.
  for (int i = 0; i < 500 && peer.extra_client_count() == 0; ++i) Sleep(10);
  EXPECT_GE(peer.extra_client_count(), 1) << "lock_pipe did not open the pipe";
  EXPECT_EQ(peer.stderr_text().find("PIPELOCK: no user SID"), std::string::npos) << peer.stderr_text();
  quit_and_expect_exit_zero();
}

TEST_F(Reader, BlocksPostedCommandsAndUnknownLinesDoNotStopTheReader) {
  std::string lines =
      "MENUBEGIN\nMENU File\nITEM a\tA\nSUB s\nCTXBEGIN\nITEM b\nCTXEND\nTRAYBEGIN T\nTRAYEND\n"
      "TITLE t\nSIZE 1 2\nUNKNOWN\n\n\r\nQUITHOOK 1\nCTXSUPPRESS 1\n";
  lines += std::string(100000, 'x') + "\n";  // one line far longer than a read
  lines += "LOGIN r9\n";
  ASSERT_TRUE(peer.send_raw(lines));
  EXPECT_EQ(next_reply(), R"(GOT r9 {"status":"unsupported"})");
  quit_and_expect_exit_zero();
}

// Every command that carries a request id is answered once: until its
// feature lands with the not-built-in error, then with what the feature says
// here (no main window, Wine's services). Dialogs and find answer a backend
// query id ("q" + digits) with its digits. Commands without an id say nothing.
TEST_F(Reader, EveryCommandWithARequestIdIsAnsweredExactlyOnce) {
  const std::string body = R"({"ok":false,"error":"not built in"})";
  const struct {
    const char* command;
    const char* id;      // the id the answer carries
    const char* answer;  // how the answer begins; null: exactly the not-built-in body
  } cases[] = {
      // Combinations that do not parse: nothing is registered or typed while
      // other tests may have the keyboard.
      {"HKREG h1 quit\tCtrl+", "h1", R"({"ok":false,"error":"needs exactly one known key plus modifiers"})"},
      {"KEYSTROKE k1 ctrl+nope", "k1", R"({"ok":false,"trusted":true})"},
      {"PERMCHK p1 camera", "p1", R"({"status":"granted"})"},
      {"PERMREQ p2 clipboard", "p2", R"({"status":"unsupported"})"},
      {"SECRET c1 get\tmirelo-reader-test\tnobody", "c1", R"({"ok":true,"value":null})"},
      {"COOKIES k2 get", "k2", R"({"ok":false,"error":"no webview"})"},
      {"VOICES v1", "v1", R"({"ok":true,"voices":[)"},
      {"SAY y1 hello", "y1", R"({"ok":false)"},
      {"PDF d1 C:\\out.pdf", "d1", R"({"ok":false,"error":"WebView2 runtime too old for PrintToPdf"})"},
      {"PDF@main d2 C:\\out.pdf", "d2", R"({"ok":false,"error":"WebView2 runtime too old for PrintToPdf"})"},
      {"CAPTURE c2 9", "c2", R"({"ok":false,"error":"no such display"})"},
      {"THUMB t1 C:\\no-such.png", "t1", R"({"ok":false,"error":"no thumbnail"})"},
      {"AUTH a1 to unlock", "a1", R"({"ok":false})"},
      {"FIND q12 hello", "12", R"({"found":false})"},
      {"STOPFIND q13", "13", "true"},
      {"AUDIOTAP r6", "r6", R"({"ok":)"},  // carried out on the reader thread
  };
  // Built features: one answer each, whatever it says.
  const struct {
    const char* command;
    const char* id;
  } answered[] = {
      {"SHELL s1 open\tC:\\\\no\\\\such.txt", "s1"},
      {"POWER w1 prevent", "w1"},
      {"SOUND so1 SystemAsterisk", "so1"},
      {"SOUND", ""},
      {"LOGIN l1 get", "l1"},
  };
  std::string lines;
  for (const auto& c : cases) lines += std::string(c.command) + "\n";
  for (const auto& c : answered) lines += std::string(c.command) + "\n";
  lines += "HKUNREG quit\nNOTIFY n1\tTitle\tBody\nAUDIOTAP STOP\nSAYSTOP\nCLIPWATCH 0\n";
  ASSERT_TRUE(peer.send_raw(lines));
  // Posted last, answered last of the posted ones: everything else is in by then.
  ASSERT_TRUE(peer.send("GET last screens"));
  LineResult last = peer.expect_line("GOT last ");
  ASSERT_TRUE(last) << last.error;

  const std::vector<std::string> received = peer.lines();
  for (const auto& c : cases) {
    const std::string head = std::string("GOT ") + c.id + " ";
    const auto answers = std::count_if(received.begin(), received.end(), [&](const std::string& line) {
      if (line.rfind(head, 0) != 0) return false;
      if (c.answer) return true;
      return line == head + body;
    });
    EXPECT_EQ(answers, 1) << c.command << "\n" << peer.describe_lines();
    if (c.answer) {
      const auto it = std::find_if(received.begin(), received.end(),
                                   [&](const std::string& line) { return line.rfind(head, 0) == 0; });
      if (it != received.end()) {
        EXPECT_EQ(it->rfind(head + c.answer, 0), 0u) << *it;
      }
    }
  }
  for (const auto& c : answered) {
    const std::string prefix = std::string("GOT ") + c.id + " ";
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }),
              1)
        << c.command << "\n"
        << peer.describe_lines();
  }
  const auto replies = std::count_if(received.begin(), received.end(),
                                     [](const std::string& line) { return line.rfind("GOT ", 0) == 0; });
  EXPECT_EQ(replies, static_cast<std::ptrdiff_t>(std::size(cases) + std::size(answered)) + 1) << peer.describe_lines();
  quit_and_expect_exit_zero();
}

// Deeply nested blocks must neither crash the reader (the finished block is
// copied and destroyed recursively) nor keep the launcher from ending.
TEST_F(Reader, HundredThousandNestedSubmenusLeaveTheReaderAnsweringAndTheEndOfThePipeEndingTheRun) {
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "SUB s\tdeep\n";
  nested += "ITEM leaf\n";
  const std::string blocks = "MENUBEGIN\nMENU File\n" + nested + "MENUEND\nTRAYBEGIN T\n" + nested +
                             "TRAYEND\nCTXBEGIN\n" + nested + "CTXEND\nLOGIN r1\n";
  // A reader that died stops taking the bytes, so they go out from a thread
  // of their own and the wait for the answer keeps its deadline.
  bool sent = false;
  std::thread writer([&] { sent = peer.send_raw(blocks); });
  const LineResult reply = peer.expect_line("GOT r1 ");
  if (!reply) (void)peer.wait_exit(Duration(0));  // ends the stuck launcher, and with it the write
  writer.join();
  ASSERT_TRUE(reply) << reply.error.substr(0, 400);
  EXPECT_TRUE(sent);
  EXPECT_EQ(reply.line, R"(GOT r1 {"status":"unsupported"})");
  peer.close_pipe();
  ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
}

// With a main window the terminate goes through the engine; the stand-in
// runtime takes the place of WebView2.
class ReaderWithMainWindow : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    using namespace mirelo::standin_test;
    program = copy_program(folder.path(), L"launcher.exe");
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(install_standin_loader(folder.path()));
    ASSERT_TRUE(control.ready());
    const std::wstring control_value = control.environment_value();
    peer.set_env("MIRELO_STANDIN_CONTROL", std::string(control_value.begin(), control_value.end()));
    peer.remove_env("MIRELO_PIPE_TOKEN");
    ASSERT_TRUE(peer.launch({"https://app.example/index.html", "{pipe}"}, program)) << peer.error();
    ASSERT_TRUE(control.wait_for("navigate")) << control.describe();
  }

  mirelo::standin_test::ScratchFolder folder;
  mirelo::standin_test::StandinControl control;
  BackendPeer peer;
  std::wstring program;
};

TEST_P(ReaderWithMainWindow, QuitAndTheEndOfThePipeEndTheLauncherWithCodeZero) {
  const bool by_quit = GetParam();
  if (by_quit) {
    ASSERT_TRUE(peer.send("LOGIN r1"));  // the reader is running
    LineResult reply = peer.expect_line("GOT r1 ");
    ASSERT_TRUE(reply) << reply.error;
    ASSERT_TRUE(peer.send("QUIT"));
  } else {
    peer.close_pipe();
  }
  ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
}

// The reader answers a few commands itself: those replies go out at once,
// ahead of handlers that wait for a UI thread that is busy (here held inside
// the stand-in runtime).
TEST(ReaderPlacement, ItsOwnRepliesOvertakeHandlersWaitingForABusyUiThread) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();
  ASSERT_TRUE(launcher.hold_ui_thread()) << launcher.control.describe();
  // A posted handler that answers, then three commands the reader answers itself.
  ASSERT_TRUE(launcher.peer.send_raw("RET q1 0 {}\nLOGIN r2\nOSA r3 x\nAI chat r4 hi\n"));
  for (const char* reply :
       {R"(GOT r2 {"status":"unsupported"})", R"(GOT r3 {"ok":false,"error":"unsupported on windows"})",
        R"(GOT r4 {"ok":false,"error":"not built in"})"}) {
    LineResult got = launcher.peer.expect_line("GOT ");
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.line, reply);
  }
  ASSERT_TRUE(launcher.release_ui_thread());
  LineResult got = launcher.peer.expect_line("GOT ");
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(got.line, "GOT 1 {}");
  ASSERT_TRUE(launcher.peer.send("QUIT"));
  ExitResult exited = launcher.peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u) << launcher.peer.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Ending, ReaderWithMainWindow, ::testing::Values(true, false),
                         [](const auto& case_info) { return case_info.param ? "Quit" : "EndOfPipe"; });

}  // namespace
}  // namespace mirelo::testsupport
