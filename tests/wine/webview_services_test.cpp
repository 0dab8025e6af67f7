// Cookies, print to PDF and find through the real launcher and its main web
// view on the scripted stand-in runtime.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"
#include "wire/json_quote.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using testsupport::LineResult;
using namespace std::chrono_literals;

class WebviewServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(launcher_.launch()) << launcher_.peer.error();
    ASSERT_TRUE(launcher_.control.wait_for("navigate")) << launcher_.control.describe();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, when there may be no launcher
    // to take the line; an exit is awaited only if QUIT went out.
    if (launcher_.peer.send("QUIT")) {
      auto exit = launcher_.peer.wait_exit();
      EXPECT_TRUE(exit) << exit.error;
    }
  }
  // Cuts "GOT ", the id and a space: for k1 that is 4 + 2 + 1 = 7 characters, leaving the JSON.
  // The space in the expected prefix keeps k1 from matching k10. A failure gives an empty string,
  // so the caller's comparison fails too.
  std::string answer(const std::string& id) {
    const LineResult got = launcher_.peer.expect_line("GOT " + id + " ");
    EXPECT_TRUE(got) << got.error;
    return got ? got.line.substr(4 + id.size() + 1) : std::string();
  }
  bool send(const std::string& line) { return launcher_.peer.send(line); }
  // Control lines run on the launcher's UI thread in order, so once a hold
  // that follows it has begun, the result is in place for the next command.
  bool set_script_result(const std::string& json) {
    // The hold is released at once, as it serves only to show that the line before it has been
    // handled.
    return launcher_.control.send(standin::Line{"script-result", {{"view", "1"}, {"value", json}}}) &&
           launcher_.hold_ui_thread() && launcher_.release_ui_thread();
  }

  MainWindowLauncher launcher_;
};

TEST_F(WebviewServices, CookiesSetReadBackAndDeleted) {
  // \t is a real tab between fields, while \\t arrives as a backslash and a t and is read as a tab
  // inside the value, as k3 shows. After the path come the expiry in milliseconds, secure,
  // httpOnly and sameSite.
  ASSERT_TRUE(send("COOKIES k1 set\tsid\ta\\tb\t.example.com\t/\t1700000000001\t1\t1\tstrict"));
  EXPECT_EQ(answer("k1"), R"({"ok":true})");
  // An empty expiry reads back as null, and an empty flag counts as false just as 0 does.
  ASSERT_TRUE(send("COOKIES k2 set\tpref\tdark\tapp.example.com\t/app\t\t0\t\tnone"));
  EXPECT_EQ(answer("k2"), R"({"ok":true})");
  auto added = launcher_.control.wait_for("cookie-added");
  ASSERT_TRUE(added) << launcher_.control.describe();
  // A double holds 1700000000.001 only approximately. k3 still has to return 1700000000001, so the
  // way back must round: cutting off the fraction would give 1700000000000.
  EXPECT_EQ(added->get("expires"), "1700000000.0009999");  // what the manager was given: milliseconds / 1000

  ASSERT_TRUE(send("COOKIES k3 get\thttps://app.example.com/app"));
  EXPECT_EQ(answer("k3"), R"({"ok":true,"cookies":[)"
                          R"({"name":"sid","value":"a\tb","domain":".example.com","path":"/","expires":1700000000001,)"
                          R"("secure":true,"httpOnly":true,"sameSite":"strict"},)"
                          R"({"name":"pref","value":"dark","domain":"app.example.com","path":"/app","expires":null,)"
                          R"("secure":false,"httpOnly":false,"sameSite":"none"}]})");

  // A domain given without its leading dot names another cookie.
  ASSERT_TRUE(send("COOKIES k4 delete\tsid\texample.com\t/"));
  EXPECT_EQ(answer("k4"), R"({"ok":true,"removed":0})");
  ASSERT_TRUE(send("COOKIES k5 delete\tsid\t.example.com\t/"));
  EXPECT_EQ(answer("k5"), R"({"ok":true,"removed":1})");
  ASSERT_TRUE(send("COOKIES k6 get\t"));
  EXPECT_EQ(answer("k6").find("\"sid\""), std::string::npos);

  ASSERT_TRUE(send("COOKIES k7 set\t\tv\t.example.com\t/"));  // no name: the manager makes no cookie
  EXPECT_EQ(answer("k7"), R"({"ok":false,"error":"invalid cookie"})");
  ASSERT_TRUE(send("COOKIES k8 clear"));
  EXPECT_EQ(answer("k8"), R"({"ok":false,"error":"bad cookies op"})");
}

TEST_F(WebviewServices, PdfOfTheMainAndOtherWindows) {
  // The space and the accented letter test that the path is taken whole and survives the
  // conversion to UTF-8.
  const std::wstring path = launcher_.folder.path() + L"page \u00e9.pdf";
  const std::string utf8 = narrow(path);
  // The path is a backslash-escaped field.
  auto escaped = [](const std::string& raw) {
    std::string out;
    for (char c : raw) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
  };
  ASSERT_TRUE(send("PDF p1 " + escaped(utf8)));
  EXPECT_EQ(answer("p1"), "{\"ok\":true,\"path\":" + json_quote(utf8) + "}");
  auto printed = launcher_.control.wait_for("print-to-pdf");
  ASSERT_TRUE(printed) << launcher_.control.describe();
  EXPECT_EQ(printed->get("path"), utf8);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // One byte more than is read, so that the zero left at the end makes it a string for the
  // comparison.
  char head[5] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file, head, 4, &got, nullptr));
  CloseHandle(file);
  EXPECT_STREQ(head, "%PDF");

  ASSERT_TRUE(send("PDF p2 " + escaped(narrow(launcher_.folder.path()) + "no such folder\\out.pdf")));
  EXPECT_EQ(answer("p2"), R"({"ok":false,"error":"pdf failed"})");
  // The four backslashes are two on the wire and one in the path.
  ASSERT_TRUE(send("PDF@nowhere p3 C:\\\\x.pdf"));
  EXPECT_EQ(answer("p3"), R"({"ok":false,"error":"WebView2 runtime too old for PrintToPdf"})");
}

TEST_F(WebviewServices, FindAnswersWhatThePageScriptGives) {
  ASSERT_TRUE(set_script_result(R"({"found":true,"matches":3,"activeMatch":1})"));
  // The request's id is q11, the answer carries 11 alone. The two flags after the text reach the
  // script as true,true.
  ASSERT_TRUE(send("FIND q11 needle\t1\t1"));
  EXPECT_EQ(answer("11"), R"({"found":true,"matches":3,"activeMatch":1})");
  auto script = launcher_.control.wait_for_if([](const standin::Line& line) {
    return line.keyword == "execute-script" && line.get("text").find("window.find(") != std::string::npos;
  });
  ASSERT_TRUE(script) << launcher_.control.describe();
  const std::string text = script->get("text");
  // The last 22 characters are the call's arguments with the brackets around them, so the script's
  // body can change without touching this check.
  EXPECT_EQ(text.substr(text.size() - 22), R"(})("needle",true,true))");

  ASSERT_TRUE(set_script_result("null"));
  ASSERT_TRUE(send("FIND q12 needle"));
  // A script result of null becomes a plain "not found" and is not passed on as null.
  EXPECT_EQ(answer("12"), R"({"found":false})");
  ASSERT_TRUE(send("FIND q13 "));
  EXPECT_EQ(answer("13"), R"({"found":false})");
  ASSERT_TRUE(send("FIND q14 needle"));  // a window that is not there: its id names no web view
  ASSERT_TRUE(send("STOPFIND gone:3"));
  // Nothing is awaited for the two lines before; this answer shows that the launcher still serves
  // requests after them.
  ASSERT_TRUE(send("STOPFIND q15"));
  EXPECT_EQ(answer("15"), "true");
}

}  // namespace
}  // namespace mirelo
