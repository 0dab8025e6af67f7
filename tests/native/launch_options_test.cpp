/*
 * Covers the path from the launcher's argument vector to its settings: select_mode picks what to
 * do from the argument count and the mode word, and parse_launch_options fills the window settings
 * for hosting a page. Element 0 is the program name throughout, so real arguments start at index
 * 1. The usage text and the conversion of a path to a file URL are checked separately.
 */
#include "launcher/launch_options.h"

#include <gtest/gtest.h>

#include <climits>

namespace mirelo {
namespace {

// Fewer than three elements give usage. Here --embed-icon and --handoff need exactly four
// elements, and --open takes four or five; with another count of three or more the mode word is
// taken as the page and the result is host.
TEST(SelectMode, FollowsTheArgumentCountsAndModeWords) {
  struct Case {
    std::vector<std::string> args;
    LaunchMode mode;
  } cases[] = {
      {{"l"}, LaunchMode::usage},
      {{"l", "page.html"}, LaunchMode::usage},
      {{"l", "--embed-icon", "a.exe"}, LaunchMode::host},  // a mode word with another count is a page
      {{"l", "--embed-icon", "a.exe", "i.png"}, LaunchMode::embed_icon},
      {{"l", "--embed-icon", "a.exe", "i.png", "x"}, LaunchMode::host},
      {{"l", "--spawn", "prog"}, LaunchMode::spawn},
      {{"l", "--run", "prog", "a", "b"}, LaunchMode::run},
      {{"l", "page.html", "\\\\.\\pipe\\p"}, LaunchMode::host},
      {{"l", "--open", "\\\\.\\pipe\\p"}, LaunchMode::host},
      {{"l", "--open", "\\\\.\\pipe\\p", "app.exe"}, LaunchMode::open},
      {{"l", "--open", "\\\\.\\pipe\\p", "app.exe", "https://x"}, LaunchMode::open},
      {{"l", "--handoff", "\\\\.\\pipe\\p", "line"}, LaunchMode::handoff},
      {{"l", "--handoff", "\\\\.\\pipe\\p", "line", "more"}, LaunchMode::host},
      {{"l", "page.html", "pipe", "Title", "800x600", "1.2.3"}, LaunchMode::host},
  };
  for (const auto& c : cases) {
    // Joined only so that a failure shows the complete argument list.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(select_mode(c.args), c.mode) << joined;
  }
}

// Width and height fall back separately: "x700" keeps the default width 960 but reads 700. Only a
// lower-case x separates them, so "800X600" yields 800 and the default height 640. Negative and
// zero sizes are passed on as they are, and huge ones clamp to the int limits.
TEST(ParseLaunchOptions, FillsDefaultsAndReadsTheSizeLeniently) {
  struct Case {
    std::string size;
    int width, height;
  } cases[] = {
      {"800x600", 800, 600}, {"1200", 1200, 640}, {"x700", 960, 700}, {"abc", 960, 640},
      {"-5x-7", -5, -7},     {"800X600", 800, 640}, {"", 960, 640},   {"0x0", 0, 0},
      {"99999999999x-99999999999", INT_MAX, INT_MIN}, {"2147483647x2147483647", INT_MAX, INT_MAX},
  };
  for (const auto& c : cases) {
    const auto o = parse_launch_options({"l", "p", "pipe", "T", c.size});
    EXPECT_EQ(o.width, c.width) << c.size;
    EXPECT_EQ(o.height, c.height) << c.size;
  }
  const auto two = parse_launch_options({"l", "index.html", "\\\\.\\pipe\\x"});
  EXPECT_EQ(two.title, "mirelo");
  EXPECT_EQ(two.width, 960);
  EXPECT_EQ(two.height, 640);
  EXPECT_EQ(two.version, "0.0.0");
  // An empty title that is given stays empty, since the default applies only when the argument is
  // absent; whatever follows the version is ignored.
  const auto all = parse_launch_options({"l", "p", "pipe", "", "1x2", "2.0", "ignored"});
  EXPECT_EQ(all.title, "");
  EXPECT_EQ(all.version, "2.0");
}

TEST(ParseLaunchOptions, OnlyLowerCaseHttpPrefixesAreRemote) {
  struct Case {
    std::string page;
    bool remote;
  } cases[] = {{"https://example.com", true}, {"http://localhost:3000/", true}, {"HTTPS://example.com", false},
               {"Http://x", false},          {"file:///C:/a.html", false},     {"C:\\a\\index.html", false}};
  for (const auto& c : cases) EXPECT_EQ(parse_launch_options({"l", c.page, "pipe"}).page_is_remote, c.remote) << c.page;
}

TEST(UsageText, NamesTheProgramTwice) {
  EXPECT_EQ(usage_text("C:\\x\\launcher.exe"),
            "usage: C:\\x\\launcher.exe <html-file-or-url> <pipe-name> [title] [WxH] [version]\n"
            "       C:\\x\\launcher.exe --embed-icon <exe> <png>\n");
}

// Backslashes become slashes, and one leading slash merges with the prefix, so "/home" does not
// gain a fourth. Encoding works on bytes: é is C3 A9 and becomes %C3%A9. A percent sign is itself
// encoded, so passing an already encoded path would encode it twice.
TEST(ToFileUrl, PercentEncodesEverythingButTheKeptCharacters) {
  struct Case {
    std::string path, url;
  } cases[] = {
      {"", "file:///"},
      {"C:\\My App\\index.html", "file:///C:/My%20App/index.html"},
      {"C:\\a b\\index.html", "file:///C:/a%20b/index.html"},
      {"/home/x/a.html", "file:///home/x/a.html"},
      {"//server/share", "file:////server/share"},
      {"C:\\100%\\q?#.html", "file:///C:/100%25/q%3F%23.html"},
      {"C:\\caf\xC3\xA9.html", "file:///C:/caf%C3%A9.html"},
      {"a-._~!$&'()*+,;=@:", "file:///a-._~!$&'()*+,;=@:"},
      {"a\"<>[]{}|^`", "file:///a%22%3C%3E%5B%5D%7B%7D%7C%5E%60"},
      {"file:///C:/x.html", "file:///file:///C:/x.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_file_url(c.path), c.url) << c.path;
}

}  // namespace
}  // namespace mirelo
