// FIND's script and print to PDF in a real page: headless chromium behind
// the stand-in runtime, driven by the real launcher.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/json_quote.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using testsupport::BrowserRelay;
using testsupport::LineResult;
using namespace standin_test;

class BrowserMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(relay_.ready()) << relay_.error();
    ASSERT_TRUE(control_.ready() && peer_.ready());
    const std::wstring program = copy_program(folder_.path(), L"launcher.exe");
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(install_standin_loader(folder_.path()));
    const std::wstring page = folder_.path() + L"page.html";
    ASSERT_TRUE(standin::write_whole_file(
        page,
        "<!doctype html><meta charset=\"utf-8\"><title>find</title>"
        "<body><p>Apple apple APPLE</p><script>var apple = 1; document.cookie = 'theme=dark; path=/';</script>"
        "<p>an apple pie</p><style>.apple{}</style></body>"));
    peer_.set_env("MIRELO_STANDIN_CONTROL", narrow(control_.environment_value()));
    peer_.set_env("MIRELO_STANDIN_CDP_PORT", relay_.port_text());
    // A real origin, so that the page can keep cookies.
    peer_.set_env("MIRELO_STANDIN_SERVE", "https://app.test:8443=" + narrow(folder_.path()));
    ASSERT_TRUE(peer_.launch({"https://app.test:8443/page.html", "{pipe}"}, program)) << peer_.error();
    // The browser starts slowly on a loaded machine.
    ASSERT_TRUE(control_.wait_for("page-loaded", {}, standin_test::Duration(45000))) << control_.describe();
  }
  void TearDown() override {
    if (peer_.ready() && peer_.send("QUIT")) (void)peer_.wait_exit();
  }
  std::string answer(const std::string& id) {
    const LineResult got = peer_.expect_line("GOT " + id + " ", testsupport::Duration(30000));
    EXPECT_TRUE(got) << got.error << control_.describe();
    return got ? got.line.substr(4 + id.size() + 1) : std::string();
  }

  BrowserRelay relay_;
  ScratchFolder folder_;
  StandinControl control_;
  testsupport::BackendPeer peer_;
};

// Matches are counted in the page's text only (not in scripts or styles),
// case folded unless asked, and the selected one moves on with each FIND.
TEST_F(BrowserMedia, FindCountsTheMatchesOfARealPage) {
  ASSERT_TRUE(peer_.send("FIND q1 apple"));
  EXPECT_EQ(answer("1"), R"({"found":true,"matches":4,"activeMatch":1})");
  ASSERT_TRUE(peer_.send("FIND q2 apple"));
  EXPECT_EQ(answer("2"), R"({"found":true,"matches":4,"activeMatch":2})");
  ASSERT_TRUE(peer_.send("FIND q3 apple\t0"));  // backwards: the one before
  EXPECT_EQ(answer("3"), R"({"found":true,"matches":4,"activeMatch":1})");
  ASSERT_TRUE(peer_.send("STOPFIND q4"));
  EXPECT_EQ(answer("4"), "true");
  ASSERT_TRUE(peer_.send("FIND q5 APPLE\t1\t1"));
  EXPECT_EQ(answer("5"), R"({"found":true,"matches":1,"activeMatch":1})");
  ASSERT_TRUE(peer_.send("FIND q6 pear"));
  EXPECT_EQ(answer("6"), R"({"found":false,"matches":0,"activeMatch":0})");
}

// A cookie the page set is listed; one the backend sets is seen by the page;
// deleting takes it from the browser.
TEST_F(BrowserMedia, CookiesOfARealPage) {
  ASSERT_TRUE(peer_.send("COOKIES k1 get\thttps://app.test:8443/page.html"));
  EXPECT_EQ(answer("k1"),
            R"({"ok":true,"cookies":[{"name":"theme","value":"dark","domain":"app.test","path":"/","expires":null,)"
            R"("secure":false,"httpOnly":false,"sameSite":"none"}]})");
  // A month from now, to the millisecond (browsers cap expiries at some 400 days).
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const long long since_1601 = (static_cast<long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000;
  const std::string expires = std::to_string(since_1601 - 11644473600000LL + 30LL * 86400000 + 123);
  ASSERT_TRUE(peer_.send("COOKIES k2 set\tsid\tabc\tapp.test\t/\t" + expires + "\t1\t0\tlax"));
  EXPECT_EQ(answer("k2"), R"({"ok":true})");
  ASSERT_TRUE(peer_.send("COOKIES k3 get\thttps://app.test:8443/"));
  const std::string listed = answer("k3");
  EXPECT_NE(listed.find(R"({"name":"sid","value":"abc","domain":"app.test","path":"/","expires":)" + expires +
                        R"(,"secure":true,"httpOnly":false,"sameSite":"lax"})"),
            std::string::npos)
      << listed;
  ASSERT_TRUE(control_.send(standin::Line{"evaluate", {{"view", "1"}, {"text", "document.cookie"}, {"tag", "c"}}}));
  auto seen = control_.wait_for("script-value");
  ASSERT_TRUE(seen) << control_.describe();
  EXPECT_NE(seen->get("value").find("sid=abc"), std::string::npos) << seen->get("value");
  ASSERT_TRUE(peer_.send("COOKIES k4 delete\ttheme\tapp.test\t/"));
  EXPECT_EQ(answer("k4"), R"({"ok":true,"removed":1})");
  ASSERT_TRUE(peer_.send("COOKIES k5 get\t"));
  EXPECT_EQ(answer("k5").find("theme"), std::string::npos);
}

TEST_F(BrowserMedia, PdfOfARealPage) {
  const std::wstring path = folder_.path() + L"page.pdf";
  std::string escaped;
  for (char c : narrow(path)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  ASSERT_TRUE(peer_.send("PDF p1 " + escaped));
  EXPECT_EQ(answer("p1"), "{\"ok\":true,\"path\":" + json_quote(narrow(path)) + "}");
  std::string pdf;
  ASSERT_TRUE(standin::read_whole_file(path, pdf));
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_GT(pdf.size(), 1000u);
}

}  // namespace
}  // namespace mirelo
