// The launcher with a real page: headless chromium behind the stand-in
// runtime (MIRELO_STANDIN_CDP_PORT), so the client shim, the bind library and
// the page bridge run together in a browser, and the page's own script sees
// what a mirelo application sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using testsupport::AutoAnswers;
using testsupport::BackendPeer;
using testsupport::BrowserRelay;
using testsupport::LineResult;
using namespace standin_test;

std::string page(const std::string& script) {
  return "<!doctype html><meta charset=\"utf-8\"><title>t</title><script>\n" + script + "\n</script>";
}

// The page reports through the page API itself: report(what, value) is a
// call of the method "report" that the test reads from its CALL line.
constexpr char kReport[] = "const report = (what, value) => mirelo.api.call('report', {what, value});\n";

// One CALL line taken apart: its id, and the payload's method and params as
// JSON text (the payload is the JSON text of {method, params}).
struct Call {
  std::string line, id, method;
  bool has(const std::string& text) const { return line.find(text) != std::string::npos; }
};

Call parse_call(const std::string& line) {
  Call call{line, {}, {}};
  const size_t space = line.find(' ', 5);
  call.id = line.substr(5, space - 5);
  const std::string marker = R"({\"method\":\")";
  const size_t at = line.find(marker);
  if (at != std::string::npos) {
    const size_t start = at + marker.size();
    call.method = line.substr(start, line.find('\\', start) - start);
  }
  return call;
}

// A launcher whose main window runs on the browser-backed stand-in.
class BrowserLauncher {
 public:
  // Takes CALL lines, answering each with `answer` (a RET status and JSON;
  // by default 0 and null) until one for `method`, which is answered too.
  using Answer = std::function<std::string(const Call&)>;

  bool launch(const std::string& page_text, std::vector<std::pair<std::string, std::string>> env = {}) {
    if (!relay.ready() || !control.ready() || !peer.ready()) return false;
    program = copy_program(folder.path(), L"launcher.exe");
    if (program.empty() || !install_standin_loader(folder.path())) return false;
    page_path = folder.path() + L"page.html";
    if (!standin::write_whole_file(page_path, page(page_text))) return false;
    AutoAnswers answers;
    answers.call_result.reset();  // the test answers every call itself
    peer.set_answers(answers);
    peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
    peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
    for (auto& [name, value] : env) peer.set_env(name, value);
    return peer.launch({narrow(page_path), "{pipe}"}, program);
  }

  LineResult next_call(const std::string& method, const Answer& answer = {}) {
    for (;;) {
      LineResult got = peer.expect_line("CALL ", testsupport::Duration(30000));
      if (!got) return got;
      const Call call = parse_call(got.line);
      peer.send("RET " + call.id + " " + (answer ? answer(call) : "0 null"));
      if (call.method == method) return got;
    }
  }

  void quit_and_expect_exit_0() {
    ASSERT_TRUE(peer.send("QUIT"));
    auto exit = peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
  }

  std::string describe() { return peer.describe_lines() + control.describe(); }

  BrowserRelay relay;
  ScratchFolder folder;
  StandinControl control;
  BackendPeer peer;
  std::wstring program, page_path;
};

#define SKIP_WITHOUT_BROWSER() \
  if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)"

TEST(BrowserPage, StartUpScriptsRunInOrderBeforeThePagesOwnScript) {
  SKIP_WITHOUT_BROWSER();
  BrowserLauncher launcher;
  // Each script leaves what it saw; the page's script reports the lot.
  ASSERT_TRUE(launcher.launch(
      "window.__seen.push('page', typeof window.__seen);\n"
      "mirelo.api.call('order', window.__seen);",
      {{"MIRELO_INJECT", "window.__seen = [window.__MIRELO_WIN, typeof window.mirelo, typeof window.__emit];"}}))
      << launcher.relay.error() << launcher.peer.error();
  auto order = launcher.next_call("order");
  ASSERT_TRUE(order) << order.error << launcher.control.describe();
  // The window prelude ran before the injected script, the shim before it
  // too, and the page after all three; the page's origin is that of a file.
  EXPECT_EQ(
      order.line.substr(order.line.find(' ', 5) + 1),
      R"(["{\"method\":\"order\",\"params\":[\"main\",\"object\",\"function\",\"page\",\"object\"]}","file://"])");
  launcher.quit_and_expect_exit_0();
}

TEST(BrowserPage, TheBackendsAnswerSettlesThePagesPromiseAndEvalAndEmitReachThePage) {
  SKIP_WITHOUT_BROWSER();
  BrowserLauncher launcher;
  ScratchFolder served;
  ASSERT_TRUE(standin::write_whole_file(served.path() + L"other.html",
                                        page(std::string(kReport) + "report('origin', location.origin);")));
  ASSERT_TRUE(launcher.launch(
      std::string(kReport) + "mirelo.api.call('give').then(v => report('resolved', v), e => report('wrong', e));\n"
                             "mirelo.api.call('refuse').then(v => report('wrong', v), e => report('rejected', e));\n"
                             "mirelo.api.on('ping', d => report('ping', d));",
      {{"MIRELO_STANDIN_SERVE", "https://other.test:8443=" + narrow(served.path())}}))
      << launcher.relay.error() << launcher.peer.error();
  auto answer = [](const Call& call) {
    if (call.method == "give") return std::string(R"(0 {"n":[1,"é\u00e9"],"s":"a\tb"})");
    if (call.method == "refuse") return std::string(R"(1 "denied")");
    return std::string("0 null");
  };
  // Both settle, in whichever order the page reports them.
  std::vector<std::string> reports;
  for (int i = 0; i < 2; ++i) {
    auto got = launcher.next_call("report", answer);
    ASSERT_TRUE(got) << got.error << launcher.describe();
    reports.push_back(got.line);
  }
  std::sort(reports.begin(), reports.end(), [](const std::string& a, const std::string& b) {
    return a.find("resolved") != std::string::npos && b.find("resolved") == std::string::npos;
  });
  EXPECT_NE(reports[0].find(R"({\"what\":\"resolved\",\"value\":{\"n\":[1,\"éé\"],\"s\":\"a\\tb\"}})"),
            std::string::npos)
      << reports[0];
  EXPECT_NE(reports[1].find(R"({\"what\":\"rejected\",\"value\":\"denied\"})"), std::string::npos) << reports[1];
  EXPECT_NE(reports[1].find(R"(,"file://"])"), std::string::npos) << reports[1];

  // EVAL runs in the page, and __emit reaches the listener the page registered.
  ASSERT_TRUE(launcher.peer.send(R"(EVAL window.__emit({event: 'ping', data: {k: 2}}))"));
  auto ping = launcher.next_call("report");
  ASSERT_TRUE(ping) << ping.error << launcher.describe();
  EXPECT_NE(ping.line.find(R"({\"what\":\"ping\",\"value\":{\"k\":2}})"), std::string::npos) << ping.line;

  // A page on another origin: its calls carry that origin.
  ASSERT_TRUE(launcher.peer.send("EVAL location.href = 'https://other.test:8443/other.html'"));
  auto other = launcher.next_call("report");
  ASSERT_TRUE(other) << other.error << launcher.describe();
  EXPECT_NE(
      other.line.find(R"({\"what\":\"origin\",\"value\":\"https://other.test:8443\"}}","https://other.test:8443"])"),
      std::string::npos)
      << other.line;
  launcher.quit_and_expect_exit_0();
}

TEST(BrowserPage, AThousandCallsInFlightAllSettleEachWithItsOwnValue) {
  SKIP_WITHOUT_BROWSER();
  constexpr int kCalls = 1000;
  BrowserLauncher launcher;
  ASSERT_TRUE(
      launcher.launch("mirelo.api.call('ready').then(async () => {\n"
                      "  const calls = [];\n"
                      "  for (let i = 0; i < 1000; i++)\n"
                      "    calls.push(mirelo.api.call('many', {i}).then(v => v === i * 7 + 1));\n"
                      "  const right = (await Promise.all(calls)).filter(Boolean).length;\n"
                      "  mirelo.api.call('done', right);\n"
                      "});"))
      << launcher.relay.error() << launcher.peer.error();
  auto ready = launcher.next_call("ready");
  ASSERT_TRUE(ready) << ready.error << launcher.describe();
  // All thousand are pending before the first answer goes back, and the
  // answers go back in the reverse order.
  std::vector<std::pair<std::string, int>> pending;
  while (static_cast<int>(pending.size()) < kCalls) {
    auto got = launcher.peer.expect_line("CALL ", testsupport::Duration(30000));
    ASSERT_TRUE(got) << pending.size() << " calls so far: " << got.error.substr(0, 2000);
    const Call call = parse_call(got.line);
    ASSERT_EQ(call.method, "many") << got.line;
    const size_t at = got.line.find(R"({\"i\":)");
    ASSERT_NE(at, std::string::npos) << got.line;
    pending.emplace_back(call.id, std::atoi(got.line.c_str() + at + 7));
  }
  std::string burst;
  for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    burst += "RET " + it->first + " 0 " + std::to_string(it->second * 7 + 1) + "\n";
  ASSERT_TRUE(launcher.peer.send_raw(burst));
  auto done = launcher.next_call("done");
  ASSERT_TRUE(done) << done.error << launcher.describe();
  EXPECT_NE(done.line.find(R"(\"params\":1000})"), std::string::npos) << done.line;
  launcher.quit_and_expect_exit_0();
}

// A secondary window with a real page: its calls go out as CALL w1:seq with
// the page's origin, the answers settle the page's promises through the
// window's prelude, and scripts sent while its web view was still on the way
// run in the page that loaded, in order, not in the blank document before it.
TEST(BrowserPage, ASecondaryWindowsPageCallsTheBackendAndGetsTheScriptsSentBeforeItLoaded) {
  SKIP_WITHOUT_BROWSER();
  BrowserLauncher launcher;
  ASSERT_TRUE(launcher.launch("mirelo.api.call('main-up');", {{"MIRELO_STANDIN_CONTROLLER_DELAY_MS", "1500"}}))
      << launcher.relay.error() << launcher.peer.error();
  auto up = launcher.next_call("main-up");
  ASSERT_TRUE(up) << up.error << launcher.describe();
  const std::wstring side = launcher.folder.path() + L"side.html";
  ASSERT_TRUE(standin::write_whole_file(
      side, page("mirelo.api.call('hello', {win: window.__MIRELO_WIN})\n"
                 "  .then(v => mirelo.api.call('evals', {value: v, evals: window.__evals || null}));")));
  ASSERT_TRUE(launcher.peer.send("WINOPEN w1\t" + narrow(side)));
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(launcher.peer.send("EVAL@w1 (window.__evals = window.__evals || []).push(" + std::to_string(i) + ")"));
  auto hello = launcher.next_call("hello", [](const Call&) { return std::string(R"(0 {"k":"v"})"); });
  ASSERT_TRUE(hello) << hello.error << launcher.describe();
  EXPECT_EQ(hello.line.substr(0, 8), "CALL w1:") << hello.line;  // the shim's own calls come first
  EXPECT_NE(hello.line.find(R"(\"params\":{\"win\":\"w1\"}}","file://"])"), std::string::npos) << hello.line;
  auto evals = launcher.next_call("evals");
  ASSERT_TRUE(evals) << evals.error << launcher.describe();
  EXPECT_EQ(evals.line.substr(0, 8), "CALL w1:") << evals.line;
  EXPECT_NE(evals.line.find(R"({\"value\":{\"k\":\"v\"},\"evals\":[1,2,3]})"), std::string::npos) << evals.line;
  launcher.quit_and_expect_exit_0();
}

// Neither a crashed renderer nor a relay that went away leaves the launcher
// hanging: the web view raises ProcessFailed and the launcher goes on
// answering its backend until told to quit.
TEST(BrowserPage, ACrashedPageOrALostBrowserIsAProcessFailureNotAHang) {
  SKIP_WITHOUT_BROWSER();
  BrowserLauncher launcher;
  ASSERT_TRUE(launcher.launch("mirelo.api.call('up');")) << launcher.relay.error() << launcher.peer.error();
  auto up = launcher.next_call("up");
  ASSERT_TRUE(up) << up.error << launcher.describe();

  ASSERT_TRUE(launcher.control.send(standin::Line{"crash", {}}));
  auto crashed = launcher.control.wait_for("process-failed", {{"kind", "1"}}, Duration(30000));
  ASSERT_TRUE(crashed) << launcher.control.describe();
  ASSERT_TRUE(launcher.peer.send("EVAL 1"));
  ASSERT_TRUE(launcher.peer.send("RET q5 0 {}"));
  auto got = launcher.peer.expect_line("GOT ");
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(got.line, "GOT 5 {}");

  launcher.relay.stop();
  auto lost = launcher.control.wait_for("process-failed", {{"kind", "0"}}, Duration(30000));
  ASSERT_TRUE(lost) << launcher.control.describe();
  ASSERT_TRUE(launcher.peer.send("EVAL document.title = 'x'"));
  ASSERT_TRUE(launcher.peer.send("RET q6 0 {}"));
  got = launcher.peer.expect_line("GOT ");
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(got.line, "GOT 6 {}");
  launcher.quit_and_expect_exit_0();
}

// A port nobody serves: the web view's process is as gone as a crashed one.
TEST(BrowserPage, WithoutARelayTheWebViewFailsAtOnceAndTheLauncherGoesOn) {
  ScratchFolder folder;
  StandinControl control;
  BackendPeer peer;
  ASSERT_TRUE(control.ready() && peer.ready());
  const std::wstring program = copy_program(folder.path(), L"launcher.exe");
  ASSERT_TRUE(!program.empty() && install_standin_loader(folder.path()));
  // Port 9 (discard) on loopback: no one listens there on a test machine.
  peer.set_env("MIRELO_STANDIN_CDP_PORT", "9");
  peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
  ASSERT_TRUE(peer.launch({"https://app.test/", "{pipe}"}, program)) << peer.error();
  ASSERT_TRUE(control.wait_for("process-failed", {{"kind", "0"}})) << control.describe();
  ASSERT_TRUE(peer.send("EVAL document.title"));
  ASSERT_TRUE(peer.send("RET q3 0 {}"));
  auto got = peer.expect_line("GOT ");
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(got.line, "GOT 3 {}");
  EXPECT_NE(peer.stderr_text().find("cannot reach the DevTools relay on port 9"), std::string::npos)
      << peer.stderr_text();
  ASSERT_TRUE(peer.send("QUIT"));
  auto exit = peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
}

// A reply that comes too late is given up, and when it does come it finds
// no one waiting: the caller hears "timed out" once and never again.
TEST(BrowserPage, AReplyThatComesTooLateIsDroppedAndThePageGoesOn) {
  SKIP_WITHOUT_BROWSER();
  BrowserLauncher launcher;
  ASSERT_TRUE(launcher.launch("mirelo.api.call('up');", {{"MIRELO_STANDIN_CDP_TIMEOUT_MS", "2000"}}))
      << launcher.relay.error() << launcher.peer.error();
  auto up = launcher.next_call("up");
  ASSERT_TRUE(up) << up.error << launcher.describe();
  auto value_of = [&](const std::string& tag) {
    return launcher.control.wait_for("script-value", {{"tag", tag}}, Duration(20000));
  };
  ASSERT_TRUE(launcher.control.send(
      standin::Line{"evaluate", {{"tag", "slow"}, {"text", "new Promise(r => setTimeout(() => r(1), 4000))"}}}));
  auto slow = value_of("slow");
  ASSERT_TRUE(slow) << launcher.control.describe();
  EXPECT_EQ(slow->get("error"), "timed out");
  EXPECT_FALSE(slow->has("value"));
  // Two more scripts, one after the other, take the page past the slow
  // script's own end: its reply has come by then, and gone unheard.
  for (const char* tag : {"later", "last"}) {
    ASSERT_TRUE(launcher.control.send(standin::Line{
        "evaluate", {{"tag", tag}, {"text", "new Promise(r => setTimeout(() => r(document.title), 1500))"}}}));
    auto later = value_of(tag);
    ASSERT_TRUE(later) << launcher.control.describe();
    EXPECT_EQ(later->get("value"), "\"t\"") << later->text();
  }
  int slow_reports = 0;
  for (const auto& line : launcher.control.reports())
    if (line.keyword == "script-value" && line.get("tag") == "slow") ++slow_reports;
  EXPECT_EQ(slow_reports, 1) << launcher.control.describe();
  launcher.quit_and_expect_exit_0();
}

std::map<std::string, std::string> values_of(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return values;
}

// The web view's own calls against a real page, with webview2_probe playing
// the host: ExecuteScript completes later with the page's value, and what
// the page posts arrives as a string or as JSON, as it was posted, UTF-8
// intact, from the document's real address (a made-up host served from a
// folder).
TEST(BrowserPage, ScriptResultsAndPageMessagesComeFromTheRealPage) {
  SKIP_WITHOUT_BROWSER();
  BrowserRelay relay;
  ASSERT_TRUE(relay.ready()) << relay.error();
  ScratchFolder folder, served;
  const std::wstring probe = copy_program(folder.path(), L"webview2_probe.exe");
  ASSERT_FALSE(probe.empty());
  ASSERT_TRUE(install_standin_loader(folder.path()));
  // The probe navigates to https://probe.test/start, evaluates "second" after
  // the first message and ends after the second.
  ASSERT_TRUE(standin::write_whole_file(
      served.path() + L"start",
      page("window.second = {seen: window.__probe, title: document.title + ' \u2603'};\n"
           "chrome.webview.postMessage('caf\u00e9 \u2603');\n"
           "setTimeout(() => chrome.webview.postMessage({k: [1, 'caf\u00e9'], s: 'x'}), 200);")));
  StandinControl control;
  ASSERT_TRUE(control.ready());
  ScopedEnv control_env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
  ScopedEnv port(L"MIRELO_STANDIN_CDP_PORT", widen(relay.port_text()));
  ScopedEnv serve(L"MIRELO_STANDIN_SERVE", L"https://probe.test=" + served.path());
  const ProgramResult result = run_program(probe, {L"session", folder.path() + L"data"});
  ASSERT_TRUE(result.finished) << result.output << control.describe();
  auto out = values_of(result.output);
  const std::pair<const char*, const char*> expected[] = {
      {"script_added", "0x00000000"},
      {"message1_string_hr", "0x00000000"},
      {"message1_string", "café ☃"},
      {"message1_json", R"("café ☃")"},
      {"message1_source", "https://probe.test/start"},
      {"message2_string_hr", "0x80070057"},  // E_INVALIDARG: not a string
      {"message2_json", R"({"k":[1,"café"],"s":"x"})"},
      {"message2_source", "https://probe.test/start"},
      // The page's value, after the host's document-created script ran in it.
      {"second_result", R"({"seen":1,"title":"t ☃"})"},
      {"finished", "1"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(out[key], value) << key << "\n" << result.output;
}

// The host's messages reach the page's chrome.webview listeners: JSON as the
// value it stands for, a string as a string; and a page loaded from a string
// reads as about:blank, as in the runtime.
TEST(BrowserPage, HostMessagesReachThePagesListenersAsJsonOrAsStrings) {
  SKIP_WITHOUT_BROWSER();
  BrowserRelay relay;
  ASSERT_TRUE(relay.ready()) << relay.error();
  ScratchFolder folder;
  const std::wstring probe = copy_program(folder.path(), L"browser_page_probe.exe");
  ASSERT_FALSE(probe.empty());
  ASSERT_TRUE(install_standin_loader(folder.path()));
  StandinControl control;
  ASSERT_TRUE(control.ready());
  ScopedEnv control_env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
  ScopedEnv port(L"MIRELO_STANDIN_CDP_PORT", widen(relay.port_text()));
  const ProgramResult result = run_program(probe, {folder.path() + L"data"});
  ASSERT_TRUE(result.finished) << result.output << control.describe();
  auto out = values_of(result.output);
  const std::pair<const char*, const char*> expected[] = {
      {"message1_json", R"("ready")"},
      {"message1_source", "about:blank"},
      {"message2_json", R"({"got":{"a":[1,"café"],"b":null},"type":"object"})"},
      {"message3_json", R"({"got":"café ☃","type":"string"})"},
      {"finished", "1"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(out[key], value) << key << "\n" << result.output;
}

// The page's dialog and clipboard calls on their whole road: the page calls
// the dialog API, the backend answers the page's call id with a DLG (the
// dialog test hook confirms), and the page's promise gets the dialog's
// answer; a clipboard write and read go page -> backend -> CLIPWRITE / GET
// -> backend -> page.
TEST(BrowserPage, DialogAnswersAndTheClipboardReachThePagesPromises) {
  SKIP_WITHOUT_BROWSER();
  BrowserLauncher launcher;
  ASSERT_TRUE(launcher.launch(std::string(kReport) +
                                  "(async () => {\n"
                                  "  report('confirm', await mirelo.dialog.confirm('Sure?', 'It goes.'));\n"
                                  "  report('prompt', await mirelo.dialog.prompt('Name?', {value: 'Ada'}));\n"
                                  "  await mirelo.clipboard.write({text: 'from the page\\t!'});\n"
                                  "  const snap = await mirelo.clipboard.read();\n"
                                  "  report('clip', [snap.kind, snap.text]);\n"
                                  "})();",
                              {{"MIRELO_TEST_AUTODLG", "ok"}}))
      << launcher.relay.error() << launcher.peer.error();
  int queries = 0;
  // Plays the backend: dialog calls become DLG lines for the page's own id,
  // clipboard calls become CLIPWRITE and GET, everything else a RET.
  auto serve_until_report = [&]() -> Call {
    for (;;) {
      auto got = launcher.peer.expect_line("CALL ", testsupport::Duration(30000));
      if (!got) return Call{"<none> " + got.error, {}, {}};
      const Call call = parse_call(got.line);
      if (call.method == "report") {
        launcher.peer.send("RET " + call.id + " 0 null");
        return call;
      }
      if (call.method == "dialog.confirm") {
        launcher.peer.send("DLG " + call.id + " confirm\tSure?\tIt goes.");
      } else if (call.method == "dialog.prompt") {
        launcher.peer.send("DLG " + call.id + " prompt\tName?\tAda");
      } else if (call.method == "clip.write") {
        launcher.peer.send("CLIPWRITE from the page\\t!");
        launcher.peer.send("RET " + call.id + " 0 true");
      } else if (call.method == "clip.read") {
        std::string id = std::to_string(++queries);
        id.insert(0, 1, 'q');
        launcher.peer.send("GET " + id + " clipboard");
        auto snapshot = launcher.peer.expect_line("GOT " + id + " ");  // GET answers with the id as sent
        if (!snapshot) return Call{"<none> " + snapshot.error, {}, {}};
        launcher.peer.send("RET " + call.id + " 0 " + snapshot.line.substr(5 + id.size()));
      } else {
        launcher.peer.send("RET " + call.id + " 0 null");
      }
    }
  };
  const Call confirm = serve_until_report();
  EXPECT_TRUE(confirm.has(R"({\"what\":\"confirm\",\"value\":true})")) << confirm.line << launcher.describe();
  const Call prompt = serve_until_report();
  EXPECT_TRUE(prompt.has(R"({\"what\":\"prompt\",\"value\":\"Ada\"})")) << prompt.line << launcher.describe();
  const Call clip = serve_until_report();
  EXPECT_TRUE(clip.has(R"({\"what\":\"clip\",\"value\":[\"text\",\"from the page\\t!\"]})"))
      << clip.line << launcher.describe();
  launcher.quit_and_expect_exit_0();
}

}  // namespace
}  // namespace mirelo
