// The web view engine against the stand-in WebView2 runtime: engine_probe
// creates an engine with the stand-in's loader beside it, the stand-in reports
// every call the engine makes, and page messages are raised through its
// control channel.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/peer/webview2_standin.h"
#include "wire/unicode_win.h"

namespace {

using mirelo::standin::Line;
using namespace mirelo::standin_test;

// Expected text of the first script the engine registers, compared character by character. The
// bind call keeps postMessage attached to its webview object when it is called through the new
// name.
const char kPostScript[] = "window.__mireloPost = window.chrome.webview.postMessage.bind(window.chrome.webview);";

// Expected text of the script that announces the bound names to a new page. The argument is a
// finished JSON array such as ["quit"], and the line breaks and indentation are part of the
// comparison.
std::string bind_script(const std::string& names_json) {
  return "(function() {\n  'use strict';\n  var methods = " + names_json +
         ";\n  methods.forEach(function(name) {\n    window.__webview__.onBind(name);\n  });\n})()";
}

// Expected text of the announcement for a page that is already loaded. The guard lets it pass
// quietly on a page without the library.
std::string on_bind_eval(const std::string& name) {
  return "if (window.__webview__) {\nwindow.__webview__.onBind(\"" + name + "\")\n}";
}

// One run of engine_probe in its own folder, with the stand-in loader beside it.
class ProbeRun {
 public:
  // Each step depends on the one before, and a failure leaves installed() false for the test to
  // check. The control channel's address is put in the environment here, before start(), because
  // the probe inherits it when its process is created.
  ProbeRun() {
    exe_ = copy_program(folder_.path(), L"engine_probe.exe");
    installed_ = !exe_.empty() && install_standin_loader(folder_.path()) && control_.ready();
    if (installed_) control_env_ = std::make_unique<ScopedEnv>(L"MIRELO_STANDIN_CONTROL", control_.environment_value());
  }
  // Covers a test that returned early from a failed ASSERT: destroying a thread that is still
  // joinable would terminate the test program, and the thread still uses the members below.
  ~ProbeRun() {
    if (runner_.joinable()) runner_.join();
  }

  bool installed() const { return installed_; }
  StandinControl& control() { return control_; }

  // run_program blocks until the probe ends, so it gets a thread of its own while the test talks
  // to the control channel. The thread writes result_, which must not be read before finish() has
  // joined it.
  void start(std::vector<std::wstring> arguments) {
    runner_ = std::thread([this, arguments] { result_ = run_program(exe_, arguments, folder_.path()); });
  }
  // Waits for the probe to end by itself; it does not ask it to, so a test with a running loop
  // calls quit() first. Calling it again returns the same result.
  const ProgramResult& finish() {
    if (runner_.joinable()) runner_.join();
    return result_;
  }
  // Waits until the probe has carried out its actions and runs its loop.
  bool set_up() { return control_.wait_for("execute-script", {{"text", "/* probe set up */"}}).has_value(); }
  // Ends the probe's loop through its bound "quit" function.
  bool quit() {
    // The message must not arrive before "quit" is bound, hence the wait. Tests using this pass
    // bind=quit to the probe. The set-up report may already have been waited for by an earlier
    // set_up() call.
    if (!set_up()) return false;
    return control_.send(message(R"({"id":"q","method":"quit","params":[]})"));
  }

  static Line message(const std::string& text, const std::string& source = "") {
    Line line{"message", {}};
    if (!source.empty()) line.add("source", source);
    return line.add("string", text);
  }

  // Waits until `count` reports of `keyword` have arrived.
  bool wait_for_count(const std::string& keyword, size_t count, Duration deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (reports(keyword).size() < count) {
      if (std::chrono::steady_clock::now() >= end) return false;
      // The predicate matches nothing, so this is just a pause of up to 50 ms before the reports
      // are counted again.
      control_.wait_for_if([](const Line&) { return false; }, Duration(50));
    }
    return true;
  }

  // Returns copies in order of arrival, counted from the start of the run, so tests can compare
  // totals as well as order.
  std::vector<Line> reports(const std::string& keyword) const {
    std::vector<Line> found;
    for (const Line& line : control_.reports()) {
      if (line.keyword == keyword) found.push_back(line);
    }
    return found;
  }

  // The probe's output lines that begin with `prefix`.
  std::vector<std::string> output_lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    size_t start = 0;
    // The output is complete only after finish(), so this is called after it.
    const std::string& out = result_.output;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      // A last line without a line break still counts.
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The prefix must stand at the very start of the line. Callers mostly end it with a space,
      // so that "create " does not match a longer word.
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

 private:
  ScratchFolder folder_;
  StandinControl control_;
  std::wstring exe_;
  bool installed_ = false;
  // Held by pointer because the variable is set only when the installation succeeded. Being
  // declared after control_, it is destroyed before it.
  std::unique_ptr<ScopedEnv> control_env_;
  std::thread runner_;
  ProgramResult result_;
};

// A macro rather than a function, because ASSERT_TRUE returns from the function it stands in, and
// here that has to be the test itself.
#define ASSERT_PROBE_INSTALLED(run) ASSERT_TRUE((run).installed()) << "engine_probe or the stand-in loader is missing"

TEST(EngineCreation, RetriesUntilTheRuntimeAnswers) {
  struct Case {
    const char* name;
    const wchar_t* variable;
    const wchar_t* plan;
    // Three failed environments mean a fourth that works, with 1 controller. Two failed
    // controllers mean 3 of both, since a retry starts over from the environment.
    size_t environments, controllers;
  } cases[] = {
      {"environment call fails 3 times", L"MIRELO_STANDIN_FAIL_ENVIRONMENT", L"3:0x80004005:call", 4, 1},
      {"environment completion fails twice", L"MIRELO_STANDIN_FAIL_ENVIRONMENT", L"2", 3, 1},
      {"controller completion fails twice", L"MIRELO_STANDIN_FAIL_CONTROLLER", L"2", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the run, so it is set when the probe starts and stays set until the probe
    // has been joined.
    ScopedEnv plan(c.variable, c.plan);
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    run.start({L"bind=quit"});
    ASSERT_TRUE(run.quit()) << run.control().describe();
    const ProgramResult& result = run.finish();
    ASSERT_TRUE(result.finished) << result.output;
    EXPECT_EQ(result.exit_code, 0u) << result.output;
    EXPECT_EQ(run.output_lines("create "), std::vector<std::string>{"create 0"});
    EXPECT_EQ(run.reports("environment").size(), c.environments) << run.control().describe();
    EXPECT_EQ(run.reports("controller").size(), c.controllers) << run.control().describe();
    // Failed attempts must not leave extra controllers behind: one was created, however many were
    // requested.
    EXPECT_EQ(run.reports("controller-created").size(), 1u);
  }
}

// Covers the ways creation gives up. The result code tells them apart: -3 for failed creation, -4
// for a quit during the wait, -5 for a missing runtime.
TEST(EngineCreation, EndsWithAnErrorInsteadOfWaitingForever) {
  struct Case {
    const char* name;
    const wchar_t* variable;
    const wchar_t* plan;
    std::vector<std::wstring> arguments;
    std::string create_line;
    int environments, controllers;  // -1: whatever the timing gives
  } cases[] = {
      // An aborted controller creation never completes later: no more attempts.
      {"controller aborted", L"MIRELO_STANDIN_FAIL_CONTROLLER", L"1:0x80004004", {}, "create -3", 1, 1},
      {"controller in invalid state", L"MIRELO_STANDIN_FAIL_CONTROLLER", L"1:0x8007139F", {}, "create -3", 1, 1},
      {"quit while waiting", L"MIRELO_STANDIN_UNUSED", L"", {L"quit-first"}, "create -4", 1, -1},
      {"sixty failed attempts", L"MIRELO_STANDIN_FAIL_ENVIRONMENT", L"1000:0x80004005:call", {}, "create -3", 60, 0},
      // The runtime refuses in its present state and no completion follows:
      // the wait ends after the attempts' budget.
      {"environment refused in invalid state", L"MIRELO_STANDIN_FAIL_ENVIRONMENT", L"1:0x8007139F:call", {},
       "create -3", 1, 0},
      // The loader is believed: without a runtime nothing is attempted.
      {"no runtime", L"MIRELO_STANDIN_NO_RUNTIME", L"1", {}, "create -5", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv plan(c.variable, c.plan);
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    // No quit is sent and none is bound, since the probe has to end by itself once creation fails.
    run.start(c.arguments);
    const ProgramResult& result = run.finish();
    ASSERT_TRUE(result.finished) << "the engine kept waiting: " << result.output << run.control().describe();
    EXPECT_EQ(result.exit_code, 1u) << result.output;
    EXPECT_EQ(run.output_lines("create "), std::vector<std::string>{c.create_line}) << result.output;
    // Sixty is the limit on attempts: the plan would fail 1000 times, yet 60 environment calls are
    // reported.
    EXPECT_EQ(static_cast<int>(run.reports("environment").size()), c.environments) << run.control().describe();
    if (c.controllers >= 0) {
      EXPECT_EQ(static_cast<int>(run.reports("controller").size()), c.controllers) << run.control().describe();
    }
    EXPECT_TRUE(run.reports("controller-created").empty());
  }
}

// The folder used when no other is given: the program's file name, extension included, under the
// user's application data. The probe's copy is called engine_probe.exe, which fixes the last part.
std::wstring default_user_data_folder() {
  wchar_t app_data[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, app_data))) return {};
  return std::wstring(app_data) + L"\\engine_probe.exe";
}

TEST(EngineEnvironment, UserDataFolderAndOptions) {
  const std::wstring long_base = L"C:\\users\\Public\\mirelo-data-";
  // Pads the base to an exact length. A backslash goes in at indexes 99 and 199, so no single
  // folder name grows past what a file system takes. Lengths 259 and 260 lie on either side of the
  // limit: with its terminator, a path of 259 fills MAX_PATH exactly.
  auto folder_of_length = [&](size_t length) {
    std::wstring path = long_base;
    while (path.size() < length) path += (path.size() % 100 == 99) ? L'\\' : L'a';
    return path;
  };
  struct Case {
    const char* name;
    std::wstring data;  // empty: MIRELO_WEBVIEW2_DATA unset
    std::wstring arguments;
    // Kept apart from the text, so that a variable set to nothing can be told from one that is not
    // set.
    bool arguments_set;
    std::wstring expected_folder;
    std::string options, args;
  } cases[] = {
      {"defaults", L"", L"", false, default_user_data_folder(), "0", ""},
      {"data folder", L"C:\\users\\Public\\mirelo-data", L"", false, L"C:\\users\\Public\\mirelo-data", "0", ""},
      {"259 characters used", folder_of_length(259), L"", false, folder_of_length(259), "0", ""},
      {"260 characters ignored", folder_of_length(260), L"", false, default_user_data_folder(), "0", ""},
      {"empty browser arguments", L"", L"", true, default_user_data_folder(), "0", ""},
      {"browser arguments", L"", L"--lang=de --disable-gpu", true, default_user_data_folder(), "1",
       "--lang=de --disable-gpu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created only for the cases that need them, and declared before the run so that they outlive
    // the probe.
    std::unique_ptr<ScopedEnv> data, arguments;
    if (!c.data.empty()) data = std::make_unique<ScopedEnv>(L"MIRELO_WEBVIEW2_DATA", c.data);
    if (c.arguments_set) arguments = std::make_unique<ScopedEnv>(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", c.arguments);
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    run.start({L"bind=quit"});
    ASSERT_TRUE(run.quit()) << run.control().describe();
    ASSERT_TRUE(run.finish().finished);
    const auto environments = run.reports("environment");
    ASSERT_EQ(environments.size(), 1u) << run.control().describe();
    const Line& line = environments[0];
    EXPECT_EQ(line.get("user_data"), mirelo::narrow(c.expected_folder));
    EXPECT_EQ(line.get("options"), c.options);
    EXPECT_EQ(line.get("args"), c.args);
    // A target version is reported only together with an options object, and that object appears
    // only when there are browser arguments to carry.
    EXPECT_EQ(line.get("target"), c.options == "1" ? "89.0.774.44" : "");
    // No browser folder is passed, which leaves the choice of runtime to the loader.
    EXPECT_FALSE(line.has("browser_folder"));
  }
}

// The order of actions matters here: the second bind comes after first() was added and before
// last(), so first() has to be taken out and put back while last() is added once.
TEST(EngineScripts, RegisteredInListOrderAndReRegisteredOnEveryBind) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  run.start({L"bind=quit", L"script=first()", L"bind=echo", L"script=last()"});
  ASSERT_TRUE(run.quit()) << run.control().describe();
  ASSERT_TRUE(run.finish().finished);

  std::vector<std::string> events;  // "add <text>" / "remove <id>", in order
  std::vector<std::string> ids;
  for (const Line& line : run.control().reports()) {
    if (line.keyword == "script-added") {
      events.push_back("add " + line.get("text"));
      ids.push_back(line.get("id"));
    } else if (line.keyword == "script-removed") {
      events.push_back("remove " + line.get("id"));
    }
  }
  // The first bind and first() give 4 scripts, the second bind registers those 4 again, and last()
  // makes 9.
  ASSERT_EQ(ids.size(), 9u) << run.control().describe();
  // The library is too long to spell out, so its text is taken from the run. Its second
  // registration must then be identical. The count above guarantees that the entry exists.
  const std::string library = events[1];
  EXPECT_NE(library.find("window.__webview__"), std::string::npos);
  // In the second bind script "echo" comes before "quit" although it was bound later: the names
  // are listed in sorted order, not in order of binding.
  const std::vector<std::string> expected = {
      std::string("add ") + kPostScript,
      library,
      "add " + bind_script("[\"quit\"]"),
      "add first()",
      // The second bind takes every script out and puts them back in list
      // order, the bind script in its old place.
      "remove " + ids[0],
      "remove " + ids[1],
      "remove " + ids[2],
      "remove " + ids[3],
      std::string("add ") + kPostScript,
      library,
      "add " + bind_script("[\"echo\",\"quit\"]"),
      "add first()",
      "add last()",
  };
  EXPECT_EQ(events, expected);
  // Each bind also announced its name to the page already loaded.
  std::vector<std::string> announced;
  for (const Line& line : run.reports("execute-script")) {
    // The prefix leaves out the other scripts the probe executes, such as its set-up marker.
    if (line.get("text").rfind("if (window.__webview__)", 0) == 0) announced.push_back(line.get("text"));
  }
  EXPECT_EQ(announced, (std::vector<std::string>{on_bind_eval("quit"), on_bind_eval("echo")}));
  std::sort(ids.begin(), ids.end());
  // After sorting, equal ids would be neighbours, so unique reaching the end shows that removed
  // ids are not handed out again.
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "script ids repeat";
}

// Sends four messages, two of which must go unanswered. The one expected to be answered last is
// also sent last, so its reply marks the point where the silence of the others can be judged.
TEST(EngineMessages, BoundCallsRunFromTheQueueAndAreAnswered) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  run.start({L"bind=quit", L"bind=blank", L"bind=echo"});
  StandinControl& control = run.control();
  ASSERT_TRUE(run.set_up()) << control.describe();
  // A string for a bound name, a non-string, an unbound name, a reply without result.
  ASSERT_TRUE(control.send(ProbeRun::message(R"({"id":"c1","method":"echo","params":[1,"two"]})")));
  // Sent as a JSON value instead of a string; it names a bound function but must be ignored.
  ASSERT_TRUE(control.send(Line{"message", {}}.add("json", R"({"id":"c2","method":"echo","params":[]})")));
  ASSERT_TRUE(control.send(ProbeRun::message(R"({"id":"c3","method":"nobody","params":[]})")));
  ASSERT_TRUE(control.send(ProbeRun::message(R"({"id":"c4","method":"blank","params":[]})")));
  ASSERT_TRUE(control.wait_for("execute-script", {{"text", "window.__webview__.onReply(\"c4\", 0, undefined)"}}))
      << control.describe();
  ASSERT_TRUE(run.quit());
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished);

  // The bound function receives just the params array as text, not the whole message.
  EXPECT_EQ(run.output_lines("call "), std::vector<std::string>{"call echo id=c1 request=[1,\"two\"]"})
      << result.output;
  std::vector<std::string> replies;
  for (const Line& line : run.reports("execute-script")) {
    if (line.get("text").rfind("window.__webview__.onReply(", 0) == 0) replies.push_back(line.get("text"));
  }
  // A result travels as a quoted string literal, so the quotes in [1,"two"] are escaped. No result
  // becomes the bare word undefined.
  EXPECT_EQ(replies, (std::vector<std::string>{"window.__webview__.onReply(\"c1\", 0, \"[1,\\\"two\\\"]\")",
                                               "window.__webview__.onReply(\"c4\", 0, undefined)"}));
  // The bound call ran after the browser's event had returned.
  const size_t event = result.output.find("event-done");
  const size_t call = result.output.find("call echo");
  ASSERT_NE(call, std::string::npos);
  // Both positions are first occurrences. If "event-done" were missing, its position would be
  // npos, the largest value, and this check would fail as well.
  EXPECT_LT(event, call) << result.output;
}

// The history is filled with more strings than it holds, then a bound function prints its size,
// its oldest entry and the source of its newest.
TEST(EngineMessages, RecentMessagesKeepTheLatest64) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  run.start({L"bind=quit", L"bind=recent"});
  StandinControl& control = run.control();
  ASSERT_TRUE(run.set_up()) << control.describe();
  for (int i = 0; i < 65; ++i) {
    std::string id = "m";
    id += std::to_string(i);
    // Nothing is bound as "none", so these messages are recorded but not answered. The numbered
    // ids show which of them were pushed out.
    ASSERT_TRUE(control.send(ProbeRun::message(R"({"id":")" + id + R"(","method":"none","params":[]})",
                                               "https://s.test/" + id)));
  }
  // A message that is not a string is not recorded: it would push m2 out.
  ASSERT_TRUE(control.send(Line{"message", {}}.add("json", R"({"id":"j","method":"none","params":[]})")));
  ASSERT_TRUE(control.send(ProbeRun::message(R"({"id":"r","method":"recent","params":[]})", "https://s.test/last")));
  // Waiting for the reply makes sure the history was printed before the probe is told to quit.
  ASSERT_TRUE(control.wait_for("execute-script", {{"text", "window.__webview__.onReply(\"r\", 0, undefined)"}}))
      << control.describe();
  ASSERT_TRUE(run.quit());
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished);
  // 66 messages arrived when the call ran: the two oldest are gone.
  EXPECT_EQ(run.output_lines("recent "),
            std::vector<std::string>{R"(recent size=64 first={"id":"m2","method":"none","params":[]} )"
                                     "last-source=https://s.test/last"})
      << result.output;
}

// The third number of a size action is the hint: 0 leaves the window resizable and 3 fixes it,
// which takes away the sizing frame and the maximize box. A later 0 has to bring both back.
TEST(EngineWindow, SizeHintsAndTheDefaultSize) {
  struct Case {
    const char* name;
    std::vector<std::wstring> arguments;
    std::string client_line;
  } cases[] = {
      {"default size", {}, "client 640x480 thickframe=1 maximizebox=1 visible=1 count=1"},
      {"explicit size", {L"size=800,600,0"}, "client 800x600 thickframe=1 maximizebox=1 visible=1 count=1"},
      {"fixed size", {L"size=320,240,3"}, "client 320x240 thickframe=0 maximizebox=0 visible=1 count=1"},
      {"fixed then resizable", {L"size=320,240,3", L"size=400,300,0"},
       "client 400x300 thickframe=1 maximizebox=1 visible=1 count=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    std::vector<std::wstring> arguments = c.arguments;
    // Put in front of the case's own actions, so that even the case without arguments has a
    // function to end its loop.
    arguments.insert(arguments.begin(), L"bind=quit");
    run.start(arguments);
    ASSERT_TRUE(run.quit()) << run.control().describe();
    const ProgramResult& result = run.finish();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(run.output_lines("client "), std::vector<std::string>{c.client_line}) << result.output;
  }
}

TEST(EngineWindow, MinimumAndMaximumDoNotResizeButShow) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  // Hint 1 sets the minimum and hint 2 the maximum, and neither is a size to take on. Giving a
  // hint also cancels the default size that would otherwise be applied.
  run.start({L"bind=quit", L"size=300,200,1", L"size=900,700,2"});
  ASSERT_TRUE(run.quit()) << run.control().describe();
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished);
  const auto lines = run.output_lines("client ");
  ASSERT_EQ(lines.size(), 1u) << result.output;
  // Neither the hints nor the held-back default size touched the 0 x 0 window.
  EXPECT_EQ(lines[0].find("client 640x480"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("thickframe=1 maximizebox=1 visible=1"), std::string::npos) << lines[0];
}

// No "quit" is bound, because closing the window has to end the loop without help from the page. A
// failure shows up as a run that does not finish.
TEST(EngineWindow, ClosingTheWindowEndsTheLoop) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  run.start({L"close"});
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished) << "closing the window did not end the loop";
  EXPECT_EQ(result.exit_code, 0u);
  EXPECT_EQ(run.output_lines("run-ended").size(), 1u) << result.output;
  EXPECT_EQ(run.output_lines("destroyed "), std::vector<std::string>{"destroyed count=0"}) << result.output;
}

// Checks the order of destruction by the positions of three lines in the output: the loop ends,
// then the closure still in the queue runs, then the window is gone.
TEST(EngineWindow, DestroyingTheEngineRunsWhatIsQueuedAndPostsNoQuit) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  run.start({L"bind=quit"});
  ASSERT_TRUE(run.quit()) << run.control().describe();
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished);
  const size_t ended = result.output.find("run-ended");
  const size_t late = result.output.find("late closure ran");
  const size_t destroyed = result.output.find("destroyed count=0");
  ASSERT_NE(ended, std::string::npos) << result.output;
  ASSERT_NE(late, std::string::npos) << "a closure queued before destruction never ran: " << result.output;
  ASSERT_NE(destroyed, std::string::npos) << result.output;
  EXPECT_LT(ended, late);
  EXPECT_LT(late, destroyed);
  // A quit message left behind would end the next message loop on this thread.
  EXPECT_EQ(run.output_lines("after-destroy "), std::vector<std::string>{"after-destroy quit-pending=0"})
      << result.output;
}

TEST(EngineWindow, ADpiChangeScalesTheClientSize) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  // The size is given explicitly so the expected result can be computed: 120 / 96 is 1.25, and 640
  // x 480 times 1.25 is 800 x 600.
  run.start({L"bind=quit", L"size=640,480,0", L"dpi=120"});
  ASSERT_TRUE(run.quit()) << run.control().describe();
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished);
  const auto lines = run.output_lines("dpi ");
  ASSERT_EQ(lines.size(), 1u) << result.output;
  int scaled_x = 0, scaled_y = 0, answered = 0, client_x = 0, client_y = 0;
  // sscanf returns the number of values it filled, so 5 means the line had the full expected form.
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "dpi scaled=%dx%d answered=%d client=%dx%d", &scaled_x, &scaled_y, &answered,
                        &client_x, &client_y),
            5)
      << lines[0];
  // 640 x 480 at 96 dpi is 800 x 600 at 120.
  EXPECT_EQ(scaled_x, 800);
  EXPECT_EQ(scaled_y, 600);
  // The window procedure handled the message itself instead of leaving it to the default.
  EXPECT_EQ(answered, 1);
  // The frame is measured for the new dpi while Wine draws it at its own, so
  // the client area may come out a few pixels larger, never at the old size or
  // at the suggested rectangle.
  EXPECT_GE(client_x, 800) << lines[0];
  EXPECT_LE(client_x, 820) << lines[0];
  EXPECT_GE(client_y, 600) << lines[0];
  EXPECT_LE(client_y, 620) << lines[0];
}

TEST(EngineEntries, WithoutAnEngineOrWithAnUnknownKindTheyAnswerBadArgument) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  // The "entries" action calls the interface with a missing engine and with unknown kinds. The
  // probe must survive this and still end normally with exit code 0.
  run.start({L"bind=quit", L"entries"});
  ASSERT_TRUE(run.quit()) << run.control().describe();
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 0u) << result.output;
  EXPECT_EQ(run.output_lines("no-engine "),
            std::vector<std::string>{"no-engine native_handle=-2 cleared bind=-2 dispatch=-2 size=-2 run=-2"})
      << result.output;
  // 0, 1 and 2 give the window, the widget and the controller.
  EXPECT_EQ(run.output_lines("kinds "), std::vector<std::string>{"kinds -1=-2 0=0+ 1=0+ 2=0+ 3=-2"}) << result.output;
}

// The bytes are passed as hex because command-line arguments here are wide text and could not
// carry broken UTF-8. The title is read back as UTF-16 units: 61 c3 a9 62 holds a two-byte é and
// comes out as 0061 00e9 0062.
TEST(EngineWindow, TitleTextThatIsNotUtf8KeepsItsValidPart) {
  struct Case {
    const wchar_t* hex;
    // In the last case the text ends in the middle of a sequence: 41 c3 lacks its second byte, so
    // the c3 alone becomes fffd.
    std::string units;
  } cases[] = {
      {L"61c3a962", "title 0061 00e9 0062"},
      // A stray byte becomes U+FFFD; the text around it stays.
      {L"61ff62", "title 0061 fffd 0062"},
      {L"41c3", "title 0041 fffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(mirelo::narrow(c.hex));
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    run.start({L"bind=quit", std::wstring(L"title-hex=") + c.hex});
    ASSERT_TRUE(run.quit()) << run.control().describe();
    const ProgramResult& result = run.finish();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(run.output_lines("title "), std::vector<std::string>{c.units}) << result.output;
  }
}

// With a window supplied by the caller, the engine must leave its visibility, size and lifetime
// alone. Both ways of passing it are expected to behave the same.
TEST(EngineWindow, AParentWindowIsUsedButNeverShownSizedOrDestroyed) {
  for (const wchar_t* form : {L"parent", L"parent-address"}) {
    SCOPED_TRACE(mirelo::narrow(form));
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    run.start({form, L"bind=quit"});
    ASSERT_TRUE(run.quit()) << run.control().describe();
    const ProgramResult& result = run.finish();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0u) << result.output;
    // No default size, not shown, not counted.
    const auto client = run.output_lines("client ");
    ASSERT_EQ(client.size(), 1u) << result.output;
    EXPECT_EQ(client[0].find("client 640x480"), std::string::npos) << client[0];
    EXPECT_NE(client[0].find("visible=0 count=0"), std::string::npos) << client[0];
    // Printed by the probe about its own window, which must still exist and still be hidden.
    EXPECT_EQ(run.output_lines("parent "), std::vector<std::string>{"parent alive=1 visible=0"}) << result.output;
    EXPECT_EQ(run.output_lines("after-destroy "), std::vector<std::string>{"after-destroy quit-pending=0"})
        << result.output;
  }
}

// Creation given up on a WM_QUIT while a failed completion is still on its
// way: the completion arrives during teardown, which must not start the
// attempts again (each pause would hold the UI thread for 200 ms).
TEST(EngineCreation, ACompletionAfterTeardownMakesNoFurtherAttempt) {
  // A plan without ":call" lets the call succeed and fails its completion, which is what makes a
  // late completion possible.
  ScopedEnv plan(L"MIRELO_STANDIN_FAIL_ENVIRONMENT", L"1");
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  run.start({L"quit-first", L"show-pauses"});
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished) << result.output;
  EXPECT_EQ(run.output_lines("create "), std::vector<std::string>{"create -4"}) << result.output;
  // The failed completion did reach the handler...
  EXPECT_EQ(run.reports("environment-failed").size(), 1u) << run.control().describe();
  // ...and nothing was attempted or waited for after it.
  EXPECT_EQ(run.reports("environment").size(), 1u) << run.control().describe();
  // The absence of these lines means something only because show-pauses was passed to make the
  // pauses visible.
  EXPECT_TRUE(run.output_lines("attempt-pause").empty()) << result.output;
}

// A closure that runs its own message loop must not hold up the one queued right after it: the
// second has to run inside that inner loop.
TEST(EngineQueue, AClosureThatPumpsRunsTheClosureQueuedRightBehindIt) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  run.start({L"bind=quit", L"behind"});
  // The marker script says the experiment is over, so quit cannot cut it short. The wait is set to
  // 30 seconds explicitly.
  ASSERT_TRUE(run.control().wait_for("execute-script", {{"text", "/* behind done */"}}, Duration(30000)))
      << run.control().describe();
  ASSERT_TRUE(run.quit()) << run.control().describe();
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(run.output_lines("behind "), std::vector<std::string>{"behind second-ran-inside=1"}) << result.output;
}

// Runs a closure from inside the loop of another and waits for the marker script before quitting,
// so the result line is certain to be in the output.
TEST(EngineQueue, AClosureThatPumpsStillRunsLaterClosures) {
  ProbeRun run;
  ASSERT_PROBE_INSTALLED(run);
  run.start({L"bind=quit", L"nested"});
  ASSERT_TRUE(run.control().wait_for("execute-script", {{"text", "/* nested done */"}})) << run.control().describe();
  ASSERT_TRUE(run.quit()) << run.control().describe();
  const ProgramResult& result = run.finish();
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(run.output_lines("nested "), std::vector<std::string>{"nested inner-ran=1"}) << result.output;
}

}  // namespace

namespace {

// The value of the last "setting" report for `name` on the main web view.
std::string last_setting(const ProbeRun& run, const std::string& name) {
  std::string value = "unset";
  for (const Line& line : run.reports("setting")) {
    if (line.get("view") == "1" && line.get("name") == name) value = line.get("value");
  }
  return value;
}

// Runs the engine with and without the debug action. Developer tools follow that flag, while the
// status bar is off in both.
TEST(EngineEnvironment, CreationAppliesSettingsAndShowsTheController) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::string devtools;
  } cases[] = {{{L"bind=quit"}, "0"}, {{L"bind=quit", L"debug"}, "1"}};
  for (const auto& c : cases) {
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    run.start(c.arguments);
    ASSERT_TRUE(run.quit()) << run.control().describe();
    ASSERT_TRUE(run.finish().finished);
    EXPECT_EQ(last_setting(run, "AreDevToolsEnabled"), c.devtools) << run.control().describe();
    EXPECT_EQ(last_setting(run, "IsStatusBarEnabled"), "0");
    // Checked with ASSERT because calling back() on an empty list is undefined; the same holds for
    // the focus reports below.
    ASSERT_FALSE(run.reports("visible").empty());
    EXPECT_EQ(run.reports("visible").back().get("value"), "1");
    ASSERT_FALSE(run.reports("focus").empty()) << "the owned window's controller never took the focus";
    EXPECT_EQ(run.reports("focus").front().get("reason"), "0");
    EXPECT_FALSE(run.reports("bounds").empty());
  }
}

// Unlike the engine's own creation settings, these are applied by the "settings" action from the
// launcher's flags and MIRELO_UA.
TEST(WebViewSetup, SettingsFollowTheLauncherFlags) {
  struct Case {
    const char* name;
    std::vector<std::wstring> arguments;
    const wchar_t* user_agent;  // null: MIRELO_UA unset
    std::string devtools, accelerators;
    std::vector<std::string> user_agents;
  } cases[] = {
      {"defaults", {}, nullptr, "0", "0", {}},
      {"flags set", {L"state-debug", L"state-accel"}, nullptr, "1", "1", {}},
      {"user agent", {}, L"Probe/1.0 (\u00e9)", "0", "0", {"Probe/1.0 (\xc3\xa9)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScopedEnv> user_agent;
    if (c.user_agent != nullptr) user_agent = std::make_unique<ScopedEnv>(L"MIRELO_UA", c.user_agent);
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    std::vector<std::wstring> arguments = c.arguments;
    arguments.push_back(L"bind=quit");
    // Comes after the state-debug and state-accel actions, so the flags are set when the settings
    // are applied.
    arguments.push_back(L"settings");
    run.start(arguments);
    ASSERT_TRUE(run.quit()) << run.control().describe();
    ASSERT_TRUE(run.finish().finished);
    EXPECT_EQ(last_setting(run, "AreDevToolsEnabled"), c.devtools) << run.control().describe();
    EXPECT_EQ(last_setting(run, "AreBrowserAcceleratorKeysEnabled"), c.accelerators) << run.control().describe();
    std::vector<std::string> agents;
    for (const Line& line : run.reports("user-agent")) agents.push_back(line.get("value"));
    // An empty list is the expected result without MIRELO_UA: the browser's own user agent is not
    // overwritten. With it, the wide é arrives as the UTF-8 bytes c3 a9.
    EXPECT_EQ(agents, c.user_agents);
  }
}

TEST(WebViewSetup, BrowserEventsRegisterInOrderForWhatTheViewAnswers) {
  // The order of this list is part of the check, because the hook lines are compared as a
  // sequence.
  const std::vector<std::string> all = {
      "hook navigation_starting", "hook launching_external_uri_scheme", "hook content_loading",
      "hook navigation_completed", "hook process_failed", "hook new_window_requested",
      "hook script_dialog_opening", "hook download_starting",
  };
  // Takes the names by value and adds the id to the copies, so the shared list stays unchanged for
  // the next case.
  auto with_id = [](std::vector<std::string> names, const std::string& id) {
    for (auto& n : names) n += " " + id;
    return names;
  };
  std::vector<std::string> popup = with_id(all, "popup7");
  // A popup has one hook more than the main window, for title changes, and it is registered last.
  popup.push_back("hook document_title_changed popup7");
  struct Case {
    const char* name;
    std::string id;
    const wchar_t* level;  // highest ICoreWebView2_N the stand-in answers
    std::vector<std::string> hooks;
  } cases[] = {
      {"main window", "main", L"18", with_id(all, "main")},
      {"popup window", "popup7", L"18", popup},
      {"old runtime", "w1", L"3",
       with_id({"hook navigation_starting", "hook content_loading", "hook navigation_completed", "hook process_failed",
                "hook new_window_requested", "hook script_dialog_opening"},
               "w1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv level(L"MIRELO_STANDIN_WEBVIEW_LEVEL", c.level);
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    run.start({L"bind=quit", mirelo::widen("events=" + c.id)});
    ASSERT_TRUE(run.quit()) << run.control().describe();
    const ProgramResult& result = run.finish();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(run.output_lines("hook "), c.hooks) << result.output;
    // The page's own dialogs go to the dialog handler instead.
    EXPECT_EQ(last_setting(run, "AreDefaultScriptDialogsEnabled"), "0") << run.control().describe();
  }
}

// Asks for a second controller under different conditions: with an environment of its own, with
// the main web view's environment, or with neither.
TEST(SharedEnvironment, SecondaryControllersWithoutAndWithTheMainWebView) {
  struct Case {
    const char* name;
    std::string method;
    int failures;  // shared-environment creations that fail first
    std::string requested;
    std::vector<std::string> completions;
    // Both totals include the engine's own environment and controller. Two failures therefore give
    // 1 + 2 + 1 = 4 environments, and sixty give 1 + 60 = 61 with no second controller.
    size_t environments, controllers;
    bool gives_up;
  } cases[] = {
      {"no main window", "secondary", 0, "secondary-requested 1",
       {"secondary-controller hr=0x00000000 controller=1"}, 2, 2, false},
      {"timer-driven retries", "secondary", 2, "secondary-requested 1",
       {"secondary-controller hr=0x00000000 controller=1"}, 4, 2, false},
      {"window gone before the environment", "secondary-gone", 0, "secondary-requested 1", {}, 2, 1, false},
      {"main web view's environment", "secondary-main", 0, "secondary-requested 1",
       {"secondary-controller hr=0x00000000 controller=1"}, 1, 2, false},
      {"neither", "secondary-none", 0, "secondary-requested 0", {}, 1, 1, false},
      {"sixty failures", "secondary", 60, "secondary-requested 1", {}, 61, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRun run;
    ASSERT_PROBE_INSTALLED(run);
    run.start({L"bind=quit", mirelo::widen("bind=" + c.method)});
    StandinControl& control = run.control();
    // The failures must hit the secondary environment, so they are set up only after the main
    // engine exists.
    ASSERT_TRUE(run.set_up()) << control.describe();
    if (c.failures > 0) {
      ASSERT_TRUE(control.send(Line{"fail", {}}
                                   .add("what", "environment")
                                   .add("count", std::to_string(c.failures))
                                   .add("at", "completion")));
    }
    ASSERT_TRUE(control.send(ProbeRun::message(R"({"id":"s","method":")" + c.method + R"(","params":[]})")));
    // This reply shows that the request was made, not that it completed; the waits below cover the
    // completion.
    ASSERT_TRUE(control.wait_for("execute-script", {{"text", "window.__webview__.onReply(\"s\", 0, undefined)"}}));
    // Let the retries and the completion arrive before the loop ends.
    if (!c.completions.empty()) {
      ASSERT_TRUE(control.wait_for("controller-created", {{"view", "2"}}, Duration(20000))) << control.describe();
    } else if (c.gives_up) {
      // There is no success to wait for here, so the failed completions are counted until the last
      // one has arrived.
      ASSERT_TRUE(run.wait_for_count("environment-failed", c.failures, Duration(25000))) << control.describe();
    } else if (c.environments > 1) {
      // For the window that has gone: the environment still arrives, and no controller may follow
      // it. The case with no environment to use has nothing to wait for.
      ASSERT_TRUE(run.wait_for_count("environment-created", c.environments, Duration(10000))) << control.describe();
    }
    ASSERT_TRUE(control.send(ProbeRun::message(R"({"id":"q","method":"quit","params":[]})")));
    const ProgramResult& result = run.finish();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(run.output_lines("secondary-requested "), std::vector<std::string>{c.requested}) << result.output;
    // In cases without completions the expected list is empty, so an unexpected callback fails the
    // test too.
    EXPECT_EQ(run.output_lines("secondary-controller "), c.completions) << result.output;
    EXPECT_EQ(run.reports("environment").size(), c.environments) << control.describe();
    EXPECT_EQ(run.reports("controller").size(), c.controllers) << control.describe();
    // The error is reported when the attempts are used up and at no other time: the case that
    // succeeds after two failures must stay silent.
    const bool reported = result.output.find("launcher: failed to create the WebView2 environment (0x80004005; is the "
                                             "WebView2 runtime installed?)") != std::string::npos;
    EXPECT_EQ(reported, c.gives_up) << result.output;
  }
}

}  // namespace
