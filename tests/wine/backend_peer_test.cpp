// The test fixture itself: every launcher test leans on its quoting, its
// environment blocks, its framing and its automatic answers, so a fault here
// would make those tests lie.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "wire/json_quote.h"
#include "wire/transport_win.h"

namespace mirelo::testsupport {
namespace {

// Drives BackendPeer against two helper programs: show_process.exe, which prints its arguments and
// environment and exits with 7, and pipe_echo.exe, which connects to the peer's pipe and writes
// each line back. The plain tests start a child or read our own process; child output is read only
// after wait_exit and split here, where text after the last LF is dropped. The EchoPeer tests
// launch the echo in SetUp and then talk over the pipe, so each line the peer sends, its automatic
// answers included, returns as a received line.
std::vector<std::string> output_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(BackendPeer, ArgumentsReachTheChildUnchanged) {
  // What the child's CommandLineToArgvW must give back, one case per quoting rule.
  const std::vector<std::string> arguments = {
      "plain",       "two words",      "",           "quote\"inside", "trailing\\",       "ends in\\ space\\",
      "a\\\\\"b",    "tab\there",      "\\\\server\\share\\", "caf\xc3\xa9 \xe2\x82\xac", "\"", "{pipe}",
  };
  BackendPeer peer;
  ASSERT_TRUE(peer.ready()) << peer.error();
  ASSERT_TRUE(peer.start(arguments, beside_this_program(L"show_process.exe"))) << peer.error();
  const ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  // The helper's own exit code, which shows that it ran to its end and that the output below is
  // complete.
  EXPECT_EQ(exited.code, 7u);

  std::vector<std::string> got;
  // rfind with position 0 matches only at the start of the line, so the env lines are passed over.
  for (const std::string& line : output_lines(peer.stdout_text()))
    if (line.rfind("arg ", 0) == 0) got.push_back(line.substr(4));
  std::vector<std::string> expected;
  // The child prints its arguments JSON-quoted, which keeps tabs, quotes and the empty argument
  // visible on one line: the empty one arrives as a pair of quotes. The peer swaps {pipe} for its
  // pipe path before the child sees it.
  for (const std::string& a : arguments) expected.push_back(json_quote(a == "{pipe}" ? peer.pipe_path() : a));
  EXPECT_EQ(got, expected) << peer.stdout_text();
}

TEST(BackendPeer, ChildEnvironmentIsOursWithTheChanges) {
  // Set in our own process because the child's block starts from ours; they must stay set until
  // start has run.
  SetEnvironmentVariableW(L"MIRELO_PEER_INHERITED", L"kept");
  SetEnvironmentVariableW(L"MIRELO_PEER_REMOVED", L"present");
  SetEnvironmentVariableW(L"MIRELO_PEER_REPLACED", L"old");
  BackendPeer peer;
  peer.set_env("MIRELO_PEER_ADDED", "a=b c");
  peer.remove_env("mirelo_peer_removed");  // names match without regard to case
  peer.set_env("Mirelo_Peer_Replaced", "new");
  ASSERT_TRUE(peer.start({}, beside_this_program(L"show_process.exe"))) << peer.error();
  ASSERT_TRUE(peer.wait_exit());
  SetEnvironmentVariableW(L"MIRELO_PEER_INHERITED", nullptr);
  SetEnvironmentVariableW(L"MIRELO_PEER_REMOVED", nullptr);
  SetEnvironmentVariableW(L"MIRELO_PEER_REPLACED", nullptr);

  const std::vector<std::string> lines = output_lines(peer.stdout_text());
  EXPECT_TRUE(contains(lines, "env \"MIRELO_PEER_INHERITED=kept\"")) << peer.stdout_text();
  EXPECT_TRUE(contains(lines, "env \"MIRELO_PEER_ADDED=a=b c\"")) << peer.stdout_text();
  // The new entry carries the spelling given to set_env, not the inherited one.
  EXPECT_TRUE(contains(lines, "env \"Mirelo_Peer_Replaced=new\"")) << peer.stdout_text();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("MIRELO_PEER_REMOVED"), std::string::npos) << line;
    // Names differ only in case here, so a replacement that compared case would leave the old
    // entry beside the new one.
    EXPECT_EQ(line.find("MIRELO_PEER_REPLACED=old"), std::string::npos) << line;
  }
}

TEST(BackendPeer, ReadsAnotherProcesssCurrentEnvironment) {
  // Our own process stands in for "another": the block must follow changes
  // made after start-up, which is what the launcher's token removal is.
  SetEnvironmentVariableW(L"MIRELO_PEER_LATE", L"set after start");
  auto before = environment_of(GetCurrentProcess());
  SetEnvironmentVariableW(L"MIRELO_PEER_LATE", nullptr);
  auto after = environment_of(GetCurrentProcess());
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(contains(*before, "MIRELO_PEER_LATE=set after start"));
  EXPECT_FALSE(contains(*after, "MIRELO_PEER_LATE=set after start"));
  // An empty or cut-off block would also pass the check above, so a plausible number of entries is
  // asked for.
  EXPECT_GT(after->size(), 3u);
}

// Each test gets a fresh peer and echo process. A failed assertion in SetUp keeps the test body
// from running without a connection.
class EchoPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.ready()) << peer.error();
    ASSERT_TRUE(peer.launch({"{pipe}"}, beside_this_program(L"pipe_echo.exe"))) << peer.error();
  }
  BackendPeer peer;
};

TEST_F(EchoPeer, FramesLinesAtLfAndKeepsCr) {
  // The writes split a line on purpose: "tw" and "o" must be joined into "two", and the double LF
  // must give an empty line.
  ASSERT_TRUE(peer.send_raw("one\r\ntw"));
  ASSERT_TRUE(peer.send_raw("o\n\nthree"));
  ASSERT_TRUE(peer.send(""));
  // The echo writes each line back with LF; "three" only ends with the LF
  // of the empty line sent after it.
  for (const char* expected : {"one\r", "two", "", "three"}) {
    // The predicate takes whatever comes next, so the order and the empty line are checked as
    // well.
    const LineResult got = peer.expect_line_if([](const std::string&) { return true; }, "of any kind");
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.line, expected);
  }
  EXPECT_EQ(peer.lines(), (std::vector<std::string>{"one\r", "two", "", "three"}));
}

TEST_F(EchoPeer, TakesEachLineOnceAndSkipsOthers) {
  ASSERT_TRUE(peer.send("GOT b 2"));
  ASSERT_TRUE(peer.send("GOT a 1"));
  // GOT b 2 arrives first and must be passed over without being lost, since the next wait takes
  // it.
  const LineResult a = peer.expect_line("GOT a ");
  ASSERT_TRUE(a) << a.error;
  EXPECT_EQ(a.line, "GOT a 1");
  const LineResult b = peer.expect_line("GOT b ");
  ASSERT_TRUE(b) << b.error;
  // The only matching line was taken above, so this wait has to run out; the short deadline keeps
  // the test quick.
  const LineResult again = peer.expect_line("GOT a ", Duration(300));
  ASSERT_FALSE(again);
  // The failure names what was awaited and lists what came.
  EXPECT_NE(again.error.find("\"GOT a \""), std::string::npos) << again.error;
  EXPECT_NE(again.error.find("\"GOT b 2\" (taken)"), std::string::npos) << again.error;
}

TEST_F(EchoPeer, ExpectNoLineReportsTheLineThatCame) {
  ASSERT_TRUE(peer.send("other"));
  ASSERT_TRUE(peer.expect_line("other"));
  EXPECT_TRUE(peer.expect_no_line("unwanted", Duration(200)));
  ASSERT_TRUE(peer.send("unwanted one"));
  // The failure hands back the offending line. The full line deadline leaves time for the round
  // trip.
  const LineResult got = peer.expect_no_line("unwanted", kLineDeadline);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.line, "unwanted one");
}

TEST_F(EchoPeer, AnswersCallsAndQuestionsAsConfigured) {
  AutoAnswers answers;
  answers.call_result = R"({"x":1})";
  answers.navq = "deny";
  answers.popupq = "external";
  answers.quitq = "1";
  peer.set_answers(answers);
  // The echo hands each question back to the peer, which answers it; the
  // echo then hands the answer back too.
  const struct {
    const char* question;
    const char* prefix;
    const char* answer;
  } cases[] = {
      {"CALL 7f [\"{}\",\"null\"]", "RET 7f ", R"(RET 7f 0 {"x":1})"},
      {"CALL side:3 [\"{}\",\"null\"]", "RET side:3 ", R"(RET side:3 0 {"x":1})"},
      {"NAVQ n1 main\thttps://a/\tmain", "NAVR ", "NAVR n1 deny"},
      {"POPUPQ p2 -\tmain\thttps://b/\texternal", "POPUPR ", "POPUPR p2 external"},
      {"QUITQ 3 window", "QUITR ", "QUITR 3 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    ASSERT_TRUE(peer.send(c.question));
    // The echoed question comes back first but lacks this prefix and is skipped. For CALL 7f the
    // echo returns the CALL, the peer sends RET 7f with the result, and the echo returns that RET.
    const LineResult got = peer.expect_line(c.prefix);
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.line, c.answer);
  }
}

TEST_F(EchoPeer, LeavesUnconfiguredQuestionsUnanswered) {
  AutoAnswers answers;
  // Only these two are cleared; the popup and quit answers stay at their defaults, which must mean
  // no answer too.
  answers.call_result.reset();
  answers.navq.reset();
  peer.set_answers(answers);
  for (const char* question : {"CALL 1 []", "NAVQ n1 main\tu\tmain", "POPUPQ p1 -\tmain\tu\tdeny", "QUITQ 1 window"})
    ASSERT_TRUE(peer.send(question));
  // An answer would be written before the reader takes the next line, so
  // once mark-2 has made the round trip every answer would be back.
  ASSERT_TRUE(peer.send("mark-1"));
  ASSERT_TRUE(peer.expect_line("mark-1"));
  // One mark would not do: mark-1 may be sent while the peer is still about to answer QUITQ, so
  // that answer could return after it. mark-2 is sent only once mark-1 is back.
  ASSERT_TRUE(peer.send("mark-2"));
  ASSERT_TRUE(peer.expect_line("mark-2"));
  for (const char* answer : {"RET ", "NAVR ", "POPUPR ", "QUITR "}) {
    for (const std::string& line : peer.lines()) EXPECT_NE(line.rfind(answer, 0), 0u) << line;
  }
}

TEST_F(EchoPeer, KeepsAFreeInstanceForOtherClients) {
  // A pipe instance serves one client, so this open succeeds only if another instance is waiting
  // beside the echo's. Widening char by char holds only for an ASCII path.
  HANDLE other = open_pipe_client(std::wstring(peer.pipe_path().begin(), peer.pipe_path().end()),
                                  GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(other, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  EXPECT_TRUE(write_line_to(other, "from another client"));
  CloseHandle(other);
  // The main connection is untouched by the other client.
  ASSERT_TRUE(peer.send("still here"));
  EXPECT_TRUE(peer.expect_line("still here"));
}

TEST_F(EchoPeer, ClosingOurEndEndsTheClient) {
  peer.close_pipe();
  const ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u);
  EXPECT_FALSE(peer.send("too late"));
  const LineResult none = peer.expect_line("anything", Duration(20000));
  EXPECT_FALSE(none);
  // The text tells a closed pipe from a deadline that ran out.
  EXPECT_NE(none.error.find("the pipe closed"), std::string::npos) << none.error;
}

TEST_F(EchoPeer, WaitExitKillsAChildThatOutstaysTheDeadline) {
  // Nothing closes the pipe here, so the echo keeps waiting for input and cannot end by itself.
  const ExitResult exited = peer.wait_exit(Duration(100));
  EXPECT_FALSE(exited);
  EXPECT_NE(exited.error.find("was killed"), std::string::npos) << exited.error;
  // With a zero timeout this passes only if the process has already ended when wait_exit returns,
  // not merely been told to.
  EXPECT_EQ(WaitForSingleObject(peer.process(), 0), WAIT_OBJECT_0);
}

TEST(BackendPeer, AcceptFailsAtOnceWhenTheChildExitsWithoutConnecting) {
  BackendPeer peer;
  ASSERT_TRUE(peer.start({}, beside_this_program(L"show_process.exe"))) << peer.error();
  EXPECT_FALSE(peer.accept(Duration(60000)));
  // show_process.exe gets no pipe path and never connects. The exit code in the error shows that
  // accept noticed the exit instead of using up its minute.
  EXPECT_NE(peer.error().find("exited with code 7"), std::string::npos) << peer.error();
}

}  // namespace
}  // namespace mirelo::testsupport
