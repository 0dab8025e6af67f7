/*
 * Checks the text and decisions behind page events: the DROP line for dropped files, dialog
 * captions, the leave-page question, and the replies about permissions and clipboard reading. The
 * functions take plain strings and keep nothing between calls, so each table row stands alone.
 * Names and origins are compared strictly, and what does not match gets the fallback or refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/file_drops.h"
#include "events/page_dialogs.h"

namespace mirelo {
namespace {

// The last expected line is joined from three literals because a raw string would keep \xc3\xa9 as
// eight characters instead of the two bytes of é.
TEST(DropLine, PathsInDropOrderJsonQuotedAndUtf8) {
  struct Case {
    std::vector<std::string> paths;
    const char* line;
  };
  const Case cases[] = {
      {{}, "DROP []"},
      {{"C:\\a.txt"}, R"(DROP ["C:\\a.txt"])"},
      {{"C:\\b\\z.txt", "D:\\caf\xc3\xa9 \"1\".png"},
       R"(DROP ["C:\\b\\z.txt","D:\\caf)"
       "\xc3\xa9"
       R"( \"1\".png"])"},
  };
  for (const Case& c : cases) EXPECT_EQ(drop_line(c.paths), c.line);
}

// Port 443 is the https default and disappears from the caption, while 8443 stays. A URI without a
// host, such as a file or about:blank, shows the application's title.
TEST(PageDialogCaption, HostAndNonDefaultPortElseTheAppTitle) {
  struct Case {
    const char* uri;
    const char* caption;
  };
  const Case cases[] = {
      {"https://h:8443/form", "h:8443"},      {"https://h:443/form", "h"}, {"http://example.test/x?y", "example.test"},
      {"file:///C:/app/index.html", "Notes"}, {"about:blank", "Notes"},    {"", "Notes"},
  };
  for (const Case& c : cases) EXPECT_EQ(page_dialog_caption(c.uri, "Notes"), c.caption) << c.uri;
}

TEST(LeavePage, AnEmptyMessageGetsTheUsualSentence) {
  EXPECT_EQ(leave_page_text(""), "Changes you made may not be saved.");
  EXPECT_EQ(leave_page_text("Unsaved notes"), "Unsaved notes");
  EXPECT_EQ(kLeavePageCaption, "Leave this page?");
}

// A changed case, a trailing blank or a longer word such as "screens" is enough to miss, and the
// reply is then "unsupported", not a denial.
TEST(PermissionStatus, OnlyTheFiveNamesExactlyAreGranted) {
  const char* granted[] = {"accessibility", "screen", "notifications", "microphone", "camera"};
  for (const char* name : granted) EXPECT_EQ(permission_status_reply(name), R"({"status":"granted"})") << name;
  const char* refused[] = {"Camera", "clipboard", "camera ", "", "geolocation", "screens"};
  for (const char* name : refused) EXPECT_EQ(permission_status_reply(name), R"({"status":"unsupported"})") << name;
}

// Scheme, host and port must all match the start page; the path may differ. A file page is granted
// whatever the start page is, but a file start page grants nothing to a remote one. Two equal
// about:blank addresses are refused, so comparing the strings would not be enough.
TEST(ClipboardRead, OnlyTheStartOriginAndLocalFilePages) {
  struct Case {
    const char* page;
    const char* start;
    bool granted;
  };
  const Case cases[] = {
      {"https://app.example:8443/other/page", "https://app.example:8443/index.html", true},
      {"https://app.example/", "https://app.example:8443/index.html", false},      // another port
      {"https://evil.test/", "https://app.example:8443/index.html", false},        // another site
      {"http://app.example:8443/", "https://app.example:8443/index.html", false},  // another scheme
      {"file:///C:/Users/a/notes.html", "https://app.example/", true},
      {"file:///C:/app/other.html", "file:///C:/app/index.html", true},
      {"https://evil.test/", "file:///C:/app/index.html", false},
      {"about:blank", "about:blank", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clipboard_read_granted(c.page, c.start), c.granted) << c.page << " / " << c.start;
}

}  // namespace
}  // namespace mirelo
