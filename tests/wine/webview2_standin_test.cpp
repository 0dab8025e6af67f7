// The stand-in WebView2 runtime itself, driven by webview2_probe playing the
// host: the launcher's tests rely on it reporting every request faithfully,
// delivering web messages the way the runtime does and failing on demand.
#include <gtest/gtest.h>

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
    if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return values;
}

std::string value(const std::map<std::string, std::string>& values, const std::string& key) {
  auto it = values.find(key);
  return it == values.end() ? "<missing>" : it->second;
}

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
  std::thread host([&] { result = run_program(session.probe, {L"session", session.user_data}); });
  // The page posts without any script of the host's own: the runtime delivers
  // chrome.webview.postMessage whatever scripts were added.
  bool driven = control.wait_for("execute-script", {{"text", "first"}}).has_value() &&
                control.send(standin::Line{"script-result", {}}.add("value", "{\"n\":2}")) &&
                control.send(standin::Line{"message", {}}.add("string", "hello").add("source", "https://probe.test/page")) &&
                control.send(standin::Line{"message", {}}.add("json", "{\"k\":[1,2]}"));
  host.join();
  ASSERT_TRUE(driven) << control.describe() << result.output;
  ASSERT_TRUE(result.finished) << result.output;
  auto out = values_of(result.output);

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
  for (const auto& r : reports)
    EXPECT_TRUE(control.wait_for(r.keyword, r.fields, Duration(0))) << r.keyword << "\n" << control.describe();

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
  auto added = control.wait_for("script-added", {}, Duration(0));
  ASSERT_TRUE(added);
  EXPECT_EQ(value(out, "script_id"), added->get("id"));
  EXPECT_FALSE(added->get("id").empty());
}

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

}  // namespace
}  // namespace mirelo::standin_test
