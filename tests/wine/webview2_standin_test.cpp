// The stand-in WebView2 runtime itself, driven by webview2_probe playing the
// host: the launcher's tests rely on it reporting every request faithfully,
// delivering web messages the way the runtime does and failing on demand.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <thread>

#include "testsupport/peer/webview2_standin.h"

namespace mirelo::standin_test {
namespace {

std::map<std::string, std::string> values_of(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    // Only the first '=' separates, so a value may hold others. Of a repeated key the first value
    // stays.
    if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return values;
}

// Keeps a key that was never printed apart from one printed with an empty value, as
// message2_string is.
std::string value(const std::map<std::string, std::string>& values, const std::string& key) {
  auto it = values.find(key);
  return it == values.end() ? "<missing>" : it->second;
}

// folder has to be declared first, since both paths are built from it in the constructor.
// user_data is only a name at this point, and an empty probe means that the copy failed.
struct Session {
  ScratchFolder folder;
  std::wstring probe;
  std::wstring user_data;
  Session() : probe(copy_program(folder.path(), L"webview2_probe.exe")), user_data(folder.path() + L"data") {}
};

TEST(StandinRuntime, ReportsTheHostsRequestsAndDeliversWebMessages) {
  Session session;
  ASSERT_FALSE(session.probe.empty());
  ASSERT_TRUE(install_standin_loader(session.folder.path()));
  StandinControl control;
  ASSERT_TRUE(control.ready());
  ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());

  ProgramResult result;
  // run_program returns only when the probe has ended, while the session needs the lines sent
  // below, so it gets a thread of its own. result belongs to that thread until the join.
  std::thread host([&] { result = run_program(session.probe, {L"session", session.user_data}); });
  // The page posts without any script of the host's own: the runtime delivers
  // chrome.webview.postMessage whatever scripts were added.
  bool driven = control.wait_for("execute-script", {{"text", "first"}}).has_value() &&
                control.send(standin::Line{"script-result", {}}.add("value", "{\"n\":2}")) &&
                control.send(standin::Line{"message", {}}.add("string", "hello").add("source", "https://probe.test/page")) &&
                control.send(standin::Line{"message", {}}.add("json", "{\"k\":[1,2]}"));
  // Joined before anything is asserted: an ASSERT that returned earlier would destroy a joinable
  // thread, which ends the whole process. The chain above stops at its first failed step, so
  // driven is true only if every line was sent.
  host.join();
  ASSERT_TRUE(driven) << control.describe() << result.output;
  ASSERT_TRUE(result.finished) << result.output;
  auto out = values_of(result.output);

  // A length of -1 includes the terminator in n, so the string is made n - 1 long and the second
  // call writes its zero over the string's own.
  int n = WideCharToMultiByte(CP_UTF8, 0, session.user_data.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string user_data(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, session.user_data.c_str(), -1, user_data.data(), n, nullptr, nullptr);
  struct Report {
    const char* keyword;
    std::vector<std::pair<std::string, std::string>> fields;
  } reports[] = {
      {"hello", {{"module", "WebView2Loader.dll"}}},
      {"environment",
       {{"entry", "loader"},
        {"user_data", user_data},
        {"options", "1"},
        {"args", "--probe-flag"},
        {"target", "89.0.774.44"}}},
      {"controller-created", {{"view", "1"}}},
      {"setting", {{"view", "1"}, {"name", "AreDevToolsEnabled"}, {"value", "0"}}},
      {"setting", {{"view", "1"}, {"name", "IsStatusBarEnabled"}, {"value", "0"}}},
      {"user-agent", {{"view", "1"}, {"value", "probe-agent/1"}}},
      {"handler-added", {{"view", "1"}, {"event", "WebMessageReceived"}}},
      {"script-added", {{"view", "1"}, {"text", "window.__probe = 1;"}}},
      {"bounds", {{"view", "1"}, {"left", "0"}, {"top", "0"}, {"right", "640"}, {"bottom", "480"}}},
      {"visible", {{"view", "1"}, {"value", "1"}}},
      {"focus", {{"view", "1"}, {"reason", "0"}}},
      {"navigate", {{"view", "1"}, {"uri", "https://probe.test/start"}}},
      {"execute-script", {{"view", "1"}, {"text", "second"}}},
  };
  // The probe has ended, so the reports are searched without waiting.
  for (const auto& r : reports)
    EXPECT_TRUE(control.wait_for(r.keyword, r.fields, Duration(0))) << r.keyword << "\n" << control.describe();

  // The first script ran before a result was set and gives null; the second gets the one sent. A
  // string message reads both as hello and as the JSON "hello", while an object has no string
  // form: asking for one gives 0x80070057 (E_INVALIDARG) and empty text. The second message was
  // sent without a source and carries the address the host navigated to.
  const std::pair<const char*, const char*> printed[] = {
      {"environment", "0x00000000"},
      {"controller", "0x00000000"},
      {"script_added", "0x00000000"},
      {"first_result", "null"},
      {"second_result", "{\"n\":2}"},
      {"message1_string_hr", "0x00000000"},
      {"message1_string", "hello"},
      {"message1_json", "\"hello\""},
      {"message1_source", "https://probe.test/page"},
      {"message2_string_hr", "0x80070057"},
      {"message2_string", ""},
      {"message2_json", "{\"k\":[1,2]}"},
      {"message2_source", "https://probe.test/start"},
      {"webview_18", "1"},
      {"finished", "1"},
  };
  for (const auto& [key, expected] : printed) EXPECT_EQ(value(out, key), expected) << key << "\n" << result.output;
  // Finds the report that the table above has already matched: a lookup does not use a report up.
  auto added = control.wait_for("script-added", {}, Duration(0));
  ASSERT_TRUE(added);
  EXPECT_EQ(value(out, "script_id"), added->get("id"));
  // Two empty ids would agree as well, so the comparison alone proves nothing.
  EXPECT_FALSE(added->get("id").empty());
}

// A plan ending in ":call" makes the creating call itself return the error. Without it the call
// succeeds and the error arrives at the completion: the first case prints create=0x8007139f, the
// second create=0x00000000 and then environment=0x80004004.
TEST(StandinRuntime, FailsCreationAsConfigured) {
  struct Case {
    const wchar_t* variable;
    const wchar_t* plan;
    std::vector<std::pair<std::string, std::string>> printed;
    const char* report;
    std::vector<std::pair<std::string, std::string>> report_fields;
  } cases[] = {
      {L"MIRELO_STANDIN_FAIL_ENVIRONMENT", L"1:0x8007139F:call",
       {{"create", "0x8007139f"}}, "environment-failed", {{"hr", "0x8007139f"}, {"at", "call"}}},
      {L"MIRELO_STANDIN_FAIL_ENVIRONMENT", L"1:0x80004004",
       {{"create", "0x00000000"}, {"environment", "0x80004004"}, {"finished", "1"}},
       "environment-failed", {{"hr", "0x80004004"}, {"at", "completion"}}},
      {L"MIRELO_STANDIN_FAIL_CONTROLLER", L"1:0x80004005:call",
       {{"environment", "0x00000000"}, {"controller_call", "0x80004005"}, {"finished", "1"}},
       "controller-failed", {{"hr", "0x80004005"}, {"at", "call"}}},
      {L"MIRELO_STANDIN_FAIL_CONTROLLER", L"1:0x8007139F",
       {{"environment", "0x00000000"}, {"controller", "0x8007139f"}, {"finished", "1"}},
       "controller-failed", {{"hr", "0x8007139f"}, {"at", "completion"}}},
  };
  Session session;
  ASSERT_TRUE(install_standin_loader(session.folder.path()));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.report) + " " + std::to_string(c.plan[0]));
    // New in each round, so that a report from one case cannot satisfy the next. The plan's
    // variable is scoped likewise: an environment plan left behind would stop a controller case
    // before it reached its controller.
    StandinControl control;
    ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
    ScopedEnv plan(c.variable, c.plan);
    ProgramResult result = run_program(session.probe, {L"session", session.user_data});
    ASSERT_TRUE(result.finished) << result.output;
    auto out = values_of(result.output);
    for (const auto& [key, expected] : c.printed) EXPECT_EQ(value(out, key), expected) << key << "\n" << result.output;
    EXPECT_TRUE(control.wait_for(c.report, c.report_fields)) << control.describe();
  }
}

// A host breaking one of the runtime's rules: what the probe printed, and the
// faults the fixture found, taken so that the test itself does not fail.
struct Misuse {
  std::map<std::string, std::string> printed;
  std::vector<standin::Line> reports;
  std::vector<std::string> faults;
  std::string output;
};

// Runs one misuse in a session of its own. ASSERT macros need a void function, so a failed set-up
// returns an empty Misuse instead, which callers notice by the missing "controller" line.
Misuse run_misuse(const wchar_t* what) {
  Misuse misuse;
  Session session;
  if (session.probe.empty() || !install_standin_loader(session.folder.path())) return misuse;
  StandinControl control;
  ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
  ProgramResult result = run_program(session.probe, {L"misuse", session.user_data, what});
  misuse.output = result.output;
  misuse.printed = values_of(result.output);
  // Has to happen before the control goes out of scope, or the expected fault would fail the
  // calling test.
  misuse.faults = control.take_faults();
  misuse.reports = control.reports();
  return misuse;
}

// A broken rule shows in up to three places: the result the host got, the runtime's report and the
// fixture's fault. 0x8001010e is RPC_E_WRONG_THREAD and 0x80010108 is RPC_E_DISCONNECTED. The
// leak's total of 4 is one each of controller, webview, settings and environment.
TEST(StandinRuntime, HoldsTheHostToTheRuntimesRules) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const wchar_t* misuse;
    std::vector<std::pair<std::string, std::string>> printed;
    const char* report;  // nullptr: no report, the fault is its absence
    Fields fields;
    const char* fault;
  } cases[] = {
      {L"other-thread",
       {{"other_thread", "0x8001010e"}, {"owner_thread", "0x00000000"}},
       "wrong-thread",
       {{"object", "webview"}, {"method", "Navigate"}},
       "called from another thread"},
      {L"leak",
       {},
       "leaks",
       {{"at", "exit"}, {"total", "4"}, {"controller", "1"}, {"webview", "1"}, {"settings", "1"}, {"environment", "1"}},
       "objects left alive"},
      {L"double-release", {}, "double-release", {{"object", "controller"}}, "a released object used again"},
      {L"call-after-release",
       {{"after_release", "0x80010108"}},
       "call-after-release",
       {{"object", "controller"}, {"method", "vtable slot 4"}},  // put_IsVisible
       "a released object used again"},
      {L"killed", {}, nullptr, {}, "went without counting its objects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.misuse);
    Misuse misuse = run_misuse(c.misuse);
    // Shows that the probe had a controller before it misbehaved; a failed set-up reads
    // "<missing>" and stops here.
    ASSERT_EQ(value(misuse.printed, "controller"), "1") << misuse.output;
    for (const auto& [key, expected] : c.printed) EXPECT_EQ(value(misuse.printed, key), expected) << key;
    std::string described;
    for (const auto& line : misuse.reports) described += "  " + line.text() + "\n";
    if (c.report) {
      bool found = false;
      for (const auto& line : misuse.reports) {
        if (line.keyword != c.report) continue;
        // The fields have to match within a single report, not spread over several. Asking has
        // first keeps an absent field from passing as an empty one.
        found = std::all_of(c.fields.begin(), c.fields.end(), [&](const auto& field) {
          return line.has(field.first) && line.get(field.first) == field.second;
        });
        // found is overwritten by each report with this keyword, so the search has to stop at a
        // match.
        if (found) break;
      }
      EXPECT_TRUE(found) << c.report << "\n" << described;
    }
    // One misuse must raise one complaint and no more. An ASSERT, because the next line reads the
    // first element.
    ASSERT_EQ(misuse.faults.size(), 1u) << described;
    EXPECT_NE(misuse.faults[0].find(c.fault), std::string::npos) << misuse.faults[0];
  }
  // The refused call did nothing; the same call from the owner's thread did.
  Misuse other = run_misuse(L"other-thread");
  auto navigated = [&](const std::string& uri) {
    return std::any_of(other.reports.begin(), other.reports.end(),
                       [&](const standin::Line& line) { return line.keyword == "navigate" && line.get("uri") == uri; });
  };
  EXPECT_FALSE(navigated("https://probe.test/other-thread"));
  // Without this check the one above would also pass for a run that reported no navigation at all.
  EXPECT_TRUE(navigated("https://probe.test/owner-thread"));
}

// Nobody takes the faults here: the fixture itself fails the test.
void leak_without_taking_the_faults() {
  // The session and the control live inside this function so that the control is destroyed before
  // it returns; that is when the untaken fault becomes a test failure.
  Session session;
  ASSERT_TRUE(install_standin_loader(session.folder.path()));
  StandinControl control;
  ScopedEnv env(L"MIRELO_STANDIN_CONTROL", control.environment_value());
  ProgramResult result = run_program(session.probe, {L"misuse", session.user_data, L"leak"});
  ASSERT_TRUE(result.finished) << result.output;
}

TEST(StandinRuntime, FixtureFailsATestThatLeavesObjectsAlive) {
  // The macro catches failures raised while its statement runs and demands exactly one, non-fatal
  // and containing this text. A failed ASSERT in the function is fatal and would not be accepted.
  EXPECT_NONFATAL_FAILURE(leak_without_taking_the_faults(), "objects left alive");
}

}  // namespace
}  // namespace mirelo::standin_test
