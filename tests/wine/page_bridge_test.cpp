// Page calls and answers through the real launcher: CALL lines from the main
// page (raised by the stand-in runtime) with their senders' origins, RET and
// EVAL back into it, and a flood of answers that must all come back, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"
#include "tests/wine/main_window_launcher.h"

namespace mirelo {
namespace {

using testsupport::BackendPeer;
using namespace standin_test;

TEST(PageBridge, MainPageCallsBecomeCallLinesWithTheSendersOrigin) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();

  auto raise = [&](const std::string& text, const std::string& source) {
    return launcher.control.send(standin::Line{"message", {{"source", source}, {"string", text}}});
  };
  // The bind library's message shape: {"id":..., "method":"__invoke", "params":[payload]}.
  ASSERT_TRUE(raise(R"({"id":"00ff","method":"__invoke","params":["{\"method\":\"app.ping\"}"]})",
                    "https://app.example:8443/index.html"));
  auto call = launcher.peer.expect_line("CALL 00ff ");
  ASSERT_TRUE(call) << call.error;
  EXPECT_EQ(call.line, R"(CALL 00ff ["{\"method\":\"app.ping\"}","https://app.example:8443"])");

  ASSERT_TRUE(raise(R"({"id":"abc1","method":"__invoke","params":[]})", "https://x.test:443/a"));
  call = launcher.peer.expect_line("CALL abc1 ");
  ASSERT_TRUE(call) << call.error;
  EXPECT_EQ(call.line, R"(CALL abc1 ["https://x.test"])");

  // A bad call id, params that are an object or a string, and an unbound name
  // are dropped; the next good call still goes through.
  ASSERT_TRUE(raise(R"({"id":"xyz!","method":"__invoke","params":[]})", "https://x.test/"));
  ASSERT_TRUE(raise(R"({"id":"ab2","method":"__invoke","params":{"origin":"https://bank.test"}})", "https://x.test/"));
  ASSERT_TRUE(raise(R"({"id":"ab3","method":"other","params":[]})", "https://x.test/"));
  ASSERT_TRUE(raise(R"({"id":"ab5","method":"__invoke","params":"[\"x\",\"https://bank.test\"]"})", "https://x.test/"));
  ASSERT_TRUE(raise(R"({"id":"ab4","method":"__invoke","params":[1]})", ""));
  call = launcher.peer.expect_line("CALL ");
  ASSERT_TRUE(call) << call.error;
  EXPECT_EQ(call.line, R"(CALL ab4 [1,"null"])");

  ASSERT_TRUE(launcher.peer.send("QUIT"));
  auto exit = launcher.peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

// With the debug switch every CALL is also printed, except where its
// arguments may hold a secret: a secrets call, or one whose method cannot be
// read for certain (written with a JSON escape the scanner does not decode).
TEST(PageBridge, TheDebugLineOfACallKeepsSecretsOffStandardError) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch({"MIRELO_LAUNCHER_DEBUG", "1"})) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();

  const struct {
    const char* id;
    const char* params;  // the bound call's argument array, as the page's message carries it
    bool printed;
  } cases[] = {
      {"b1", R"(["{\"method\":\"app.ping\",\"params\":{\"n\":7}}"])", true},
      {"b2", R"(["{\"method\":\"secrets.set\",\"params\":{\"key\":\"k\",\"value\":\"Pa55-w0rd-x7\"}}"])", false},
      {"b3", R"(["{\"method\":\"secrets.s\\u0065t\",\"params\":{\"key\":\"k\",\"value\":\"Pa55-w0rd-x7\"}}"])", false},
      {"b4", R"(["\u007b\"method\":\"secrets.set\",\"params\":{\"key\":\"k\",\"value\":\"Pa55-w0rd-x7\"}}"])", false},
  };
  auto with_origin = [](std::string params) {
    return params.insert(params.size() - 1, R"(,"https://app.example:8443")");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string message =
        std::string(R"({"id":")") + c.id + R"(","method":"__invoke","params":)" + c.params + "}";
    ASSERT_TRUE(launcher.control.send(
        standin::Line{"message", {{"source", "https://app.example:8443/index.html"}, {"string", message}}}));
    // The backend still gets the whole call.
    auto call = launcher.peer.expect_line(std::string("CALL ") + c.id + " ");
    ASSERT_TRUE(call) << call.error;
    EXPECT_EQ(call.line, std::string("CALL ") + c.id + " " + with_origin(c.params));
  }
  ASSERT_TRUE(launcher.peer.send("QUIT"));
  auto exit = launcher.peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;

  const std::string err = launcher.peer.stderr_text();
  for (const auto& c : cases) {
    const std::string args = with_origin(c.params);
    const std::string line = std::string("launcher: CALL ") + c.id + " " + (c.printed ? args : "[redacted]") + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << line << "in: " << err;
  }
  for (const char* part : {"Pa55", "w0rd", "-x7"}) EXPECT_EQ(err.find(part), std::string::npos) << part << ": " << err;
}

// Each call carries the origin of the page message that made it, however many
// messages arrive before the call runs: here a hundred, all delivered while
// the UI thread is busy, so that every one is in before the first call runs.
// Another page sent a message with the first call's id before it; that page
// must not lend its origin to the call.
TEST(PageBridge, EveryCallOfABurstCarriesItsOwnSendersOrigin) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();

  constexpr int kCalls = 100;
  // Built by appending: GCC 12 warns falsely on "literal" + std::to_string here.
  auto id_of = [](int i) {
    std::string id = "c";  // hexadecimal digits only
    id += std::to_string(i);
    return id;
  };
  auto origin_of = [](int i) {
    std::string origin = "https://page";
    origin += std::to_string(i);
    origin += ".test";
    return origin;
  };
  ASSERT_TRUE(launcher.hold_ui_thread()) << launcher.control.describe();
  ASSERT_TRUE(launcher.control.send(standin::Line{
      "message", {{"source", "https://decoy.test/"}, {"string", R"({"id":"c0","method":"other","params":[]})"}}}));
  for (int i = 0; i < kCalls; ++i) {
    const std::string text = R"({"id":")" + id_of(i) + R"(","method":"__invoke","params":[)" + std::to_string(i) + "]}";
    ASSERT_TRUE(launcher.control.send(standin::Line{"message", {{"source", origin_of(i) + "/app"}, {"string", text}}}));
  }
  ASSERT_TRUE(launcher.release_ui_thread());
  for (int i = 0; i < kCalls; ++i) {
    auto call = launcher.peer.expect_line("CALL ");
    ASSERT_TRUE(call) << "call " << i << ": " << call.error;
    EXPECT_EQ(call.line, "CALL " + id_of(i) + " [" + std::to_string(i) + ",\"" + origin_of(i) + "\"]");
  }

  ASSERT_TRUE(launcher.peer.send("QUIT"));
  auto exit = launcher.peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

TEST(PageBridge, RetSettlesThePagePromiseAndEvalReachesThePage) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();

  ASSERT_TRUE(launcher.peer.send(R"(RET 0a1b 0 {"a":1})"));
  auto settled = launcher.control.wait_for_if([](const standin::Line& l) {
    return l.keyword == "execute-script" && l.get("text").find("onReply") != std::string::npos;
  });
  ASSERT_TRUE(settled) << launcher.control.describe();
  EXPECT_EQ(settled->get("text"), R"(window.__webview__.onReply("0a1b", 0, "{\"a\":1}"))");

  ASSERT_TRUE(launcher.peer.send("RET 0a1c 1 \"no\""));
  settled = launcher.control.wait_for_if([](const standin::Line& l) {
    return l.keyword == "execute-script" && l.get("text").find("0a1c") != std::string::npos;
  });
  ASSERT_TRUE(settled) << launcher.control.describe();
  EXPECT_EQ(settled->get("text"), R"(window.__webview__.onReply("0a1c", 1, "\"no\""))");

  ASSERT_TRUE(launcher.peer.send("EVAL document.title = 'a\\tb'"));
  auto evaluated = launcher.control.wait_for("execute-script", {{"text", "document.title = 'a\tb'"}});
  ASSERT_TRUE(evaluated) << launcher.control.describe();

  ASSERT_TRUE(launcher.peer.send(R"(RET q17 0 {"a":1})"));
  auto got = launcher.peer.expect_line("GOT 17 ");
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(got.line, R"(GOT 17 {"a":1})");
  // The same answer ending in CR would write a line holding a CR: nothing is written.
  ASSERT_TRUE(launcher.peer.send("RET q18 0 {}\r"));
  ASSERT_TRUE(launcher.peer.send("RET q19 0 {}"));
  got = launcher.peer.expect_line("GOT ");
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(got.line, "GOT 19 {}");

  launcher.peer.close_pipe();
  auto exit = launcher.peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

// The backend writes every answer before it reads anything, so the launcher's
// UI thread blocks on its own writes while the reader keeps queueing work for
// it: far more than the 10,000 messages a thread's queue may hold.
void flood_of_answers_comes_back_whole(BackendPeer& peer) {
  constexpr int kAnswers = 50000;
  std::string burst;
  for (int i = 0; i < kAnswers; ++i) burst += "RET q" + std::to_string(i) + " 0 {}\n";
  // Not reading while the whole burst goes out fills the pipe towards us, so
  // the launcher's UI thread waits on its writes while its reader goes on.
  peer.hold_reading(true);
  ASSERT_TRUE(peer.send_raw(burst));
  peer.hold_reading(false);
  for (int i = 0; i < kAnswers; ++i) {
    auto got = peer.expect_line("GOT ");
    ASSERT_TRUE(got) << "answer " << i << ": " << got.error.substr(0, 400);
    ASSERT_EQ(got.line, "GOT " + std::to_string(i) + " {}");
  }
  ASSERT_TRUE(peer.send("QUIT"));
  auto exit = peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

TEST(PageBridge, FiftyThousandAnswersWithoutAMainWindowAllArriveInOrder) {
  BackendPeer peer;
  ASSERT_TRUE(peer.ready()) << peer.error();
  peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
  ASSERT_TRUE(peer.launch({"page.html", "{pipe}"})) << peer.error();
  flood_of_answers_comes_back_whole(peer);
}

TEST(PageBridge, FiftyThousandAnswersInTheMainWindowAllArriveInOrder) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();
  flood_of_answers_comes_back_whole(launcher.peer);
}

// Find answers page call ids directly: the page's promise gets its answer,
// once, through the engine.
TEST(PageBridge, FindAnswersSettleThePagePromiseOnce) {
  MainWindowLauncher launcher;
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate")) << launcher.control.describe();

  const struct {
    const char* command;
    const char* id;
    const char* quoted;  // the answer as the engine hands it to the page, a JSON string
  } cases[] = {
      {"FIND e2 needle\t1\t0", "e2", R"("{\"found\":false}")"},  // the stand-in's script result is null
      {"STOPFIND e3", "e3", R"("true")"},
  };
  for (const auto& c : cases) ASSERT_TRUE(launcher.peer.send(c.command));
  // Posted behind them: once it is answered, so are they.
  ASSERT_TRUE(launcher.peer.send("GET last screens"));
  auto last = launcher.peer.expect_line("GOT last ");
  ASSERT_TRUE(last) << last.error;
  for (const auto& c : cases) {
    const std::string id = c.id;
    const std::string expected = R"(window.__webview__.onReply(")" + id + R"(", 0, )" + c.quoted + ")";
    ASSERT_TRUE(launcher.control.wait_for("execute-script", {{"text", expected}})) << launcher.control.describe();
    const auto reports = launcher.control.reports();
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [&](const standin::Line& l) {
                              return l.keyword == "execute-script" &&
                                     l.get("text").find("onReply(\"" + id + "\"") != std::string::npos;
                            }),
              1)
        << id;
  }
  // None of them went to the backend.
  for (const std::string& line : launcher.peer.lines()) EXPECT_NE(line.rfind("GOT e", 0), 0u) << line;

  ASSERT_TRUE(launcher.peer.send("QUIT"));
  auto exit = launcher.peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

}  // namespace
}  // namespace mirelo
