/*
 * Covers the text side of notifications: building toast XML, the plainer balloon text, the line
 * reported when a toast is activated, and the app id. An action's id travels in a circle:
 * toast_xml writes it into the button as "action:" plus the id, and toast_activation_line takes
 * that same argument back apart. The two formats therefore have to change together. The last test
 * covers the bounded ring that hands its oldest entry to a release callback.
 */
#include "services/toast_content.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "services/app_identity.h"
#include "services/recent_toasts.h"

namespace mirelo {
namespace {

TEST(ToastXml, ButtonsShareOneReplyFieldAndTextIsEscaped) {
  ToastContent c;
  c.title = "R&D <team>";
  c.body = "say \"hi\" it's";
  // Two actions ask for a reply, yet one input element is expected, and both buttons point to it
  // through hint-inputId. Its placeholder comes from "r", as "r2" has none. "r2" also lacks a
  // title, so its id becomes the label.
  c.actions = R"([{"id":"ok","title":"OK"},{"id":"r","title":"Reply","reply":true,"placeholder":"Type"},)"
              R"({"id":"r2","reply": true}])";
  EXPECT_EQ(toast_xml(c),
            "<toast><visual><binding template=\"ToastGeneric\">"
            "<text>R&amp;D &lt;team&gt;</text><text>say &quot;hi&quot; "
            "it&apos;s</text>"
            "</binding></visual><actions>"
            "<input id=\"reply\" type=\"text\" placeHolderContent=\"Type\"/>"
            "<action content=\"OK\" arguments=\"action:ok\"/>"
            "<action content=\"Reply\" arguments=\"action:r\" "
            "hint-inputId=\"reply\"/>"
            "<action content=\"r2\" arguments=\"action:r2\" hint-inputId=\"reply\"/>"
            "</actions><audio silent=\"true\"/></toast>");
}

// The values in each row are positional: title, body, subtitle, a flag, then the actions as JSON
// text. With the flag true no audio element is written; with false the toast is marked silent.
TEST(ToastXml, TextsAndActionsTable) {
  struct Case {
    const char* name;
    ToastContent in;
    std::string out;
  };
  const std::string head = "<toast><visual><binding template=\"ToastGeneric\">";
  const std::string tail = "</binding></visual>";
  // Bad action JSON costs only the buttons: the truncated list still yields a complete toast, with
  // no empty actions element in it.
  const Case cases[] = {
      // The title line is always there; body and subtitle only when given.
      {"empty", {"", "", "", true, ""}, head + "<text></text>" + tail + "</toast>"},
      {"subtitle after body",
       {"T", "B", "S", true, ""},
       head + "<text>T</text><text>B</text><text>S</text>" + tail + "</toast>"},
      // No string id: skipped; braces and quotes inside strings do not end an
      // object.
      {"skipped and nested",
       {"T", "", "", true, R"([{"id":3},{"title":"x"},{"id":"a}\"b","title":"{x}"}])"},
       head + "<text>T</text>" + tail +
           "<actions><action content=\"{x}\" "
           "arguments=\"action:a}&quot;b\"/></actions>" +
           "</toast>"},
      {"malformed actions",
       {"T", "", "", false, "[{\"id\":"},
       head + "<text>T</text>" + tail + "<audio silent=\"true\"/></toast>"},
      {"reply false",
       {"T", "", "", true, R"([{"id":"n","reply":false}])"},
       head + "<text>T</text>" + tail +
           "<actions><action content=\"n\" "
           "arguments=\"action:n\"/></actions></toast>"},
  };
  for (const Case& c : cases) EXPECT_EQ(toast_xml(c.in), c.out) << c.name;
}

TEST(JsonStringField, DecodesTheFewEscapesAndRefusesNonStrings) {
  struct Case {
    const char* object;
    const char* key;
    std::optional<std::string> out;
  } cases[] = {
      {R"({"id":"a\nb\t\"c\\"})", "id", std::string("a\nb\t\"c\\")},
      {R"({"id": 	"x"})", "id", std::string("x")},
      {R"({"id":"\u0041"})", "id", std::string("u0041")},
      {R"({"id":7})", "id", std::nullopt},
      {R"({"other":"x"})", "id", std::nullopt},
      {R"({"id":"open)", "id", std::string("open")},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string_field(c.object, c.key), c.out) << c.object;
}

// The subtitle leads here, while toast_xml places it after the body.
TEST(BalloonText, SubtitleLineBreakBodyAndTheTitleWhenEmpty) {
  EXPECT_EQ(balloon_text({"T", "B", "", false, ""}), "B");
  EXPECT_EQ(balloon_text({"T", "B", "S", false, ""}), "S\nB");
  // An empty text takes the balloon away instead of showing it.
  EXPECT_EQ(balloon_text({"T", "", "", false, ""}), "T");
}

// Tabs separate the fields and a newline would end the message, so those characters in a reply are
// sent as a backslash and a letter. The backslash itself is doubled, or a typed \n could not be
// told from a real line break. "action:" with nothing after it still reports an action, with an
// empty id.
TEST(ToastActivation, ClickActionAndReplyStayOnOneLine) {
  struct Case {
    const char* arguments;
    std::string reply;
    std::string line;
  } cases[] = {
      {"", "", "NOTIFYCLICK msg7"},
      {"launch", "", "NOTIFYCLICK msg7"},
      {"action:ok", "", "NOTIFYACTION msg7\tok\t"},
      {"action:r", "two\nlines\tand \\ slash\r", "NOTIFYACTION msg7\tr\ttwo\\nlines\\tand \\\\ slash\\r"},
      {"action:", "x", "NOTIFYACTION msg7\t\tx"},
  };
  for (const auto& c : cases) EXPECT_EQ(toast_activation_line("msg7", c.arguments, c.reply), c.line) << c.arguments;
}

TEST(MakeAppId, KeepsIdsDistinctAndWithinTheLimit) {
  // Spaces and punctuation other than dot, hyphen and underscore are dropped, so "My App 2!" keeps
  // MyApp2. An empty title falls back to "app".
  struct Case {
    std::string title, id;
  } cases[] = {
      {"My App 2!", "mirelo.MyApp2"},
      {"a-b.c_d", "mirelo.a-b.c_d"},
      {"", "mirelo.app"},
  };
  for (const auto& c : cases) EXPECT_EQ(make_app_id_text(c.title), c.id) << c.title;

  // Titles with no ASCII letter or digit each get their own id.
  const std::vector<std::string> scripts = {"\xe6\x97\xa5\xe8\xa8\x98", "\xd0\x9f\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0",
                                            "!!!", "???"};
  // Filtering leaves nothing of these titles, so the part after "app-" has to come from the
  // original bytes. The set shrinks if two of them collide, and the second call in the loop rules
  // out a counter or a random suffix.
  std::set<std::string> ids;
  for (const auto& t : scripts) {
    const std::string id = make_app_id_text(t);
    EXPECT_EQ(id.rfind("mirelo.app-", 0), 0u) << id;
    EXPECT_EQ(id, make_app_id_text(t)) << "stable across calls";
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), scripts.size());

  // Long titles that agree in their first 128 characters still differ.
  const std::string a(300, 'x'), b = std::string(299, 'x') + "y";
  // The two titles differ only in character 300, so cutting at the limit alone would give both the
  // same id. The prefix takes 7 characters, which is why a title of 121 is the longest that fits
  // 128 unchanged.
  EXPECT_EQ(make_app_id_text(a).size(), kMaxAppIdLength);
  EXPECT_EQ(make_app_id_text(b).size(), kMaxAppIdLength);
  EXPECT_NE(make_app_id_text(a), make_app_id_text(b));
  EXPECT_EQ(make_app_id_text(std::string(121, 'q')), "mirelo." + std::string(121, 'q'));  // exactly 128: whole

  EXPECT_EQ(shortcut_name_for("mirelo.MyApp2"), "MyApp2");
}

TEST(RecentRing, TheThirtyThirdReleasesTheFirst) {
  std::vector<int> released;
  auto release = [&](int v) { released.push_back(v); };
  // The ring calls back into the vector, which is declared first and so outlives it.
  RecentRing<int, decltype(release)> ring(release);
  for (int i = 1; i <= 32; ++i) ring.push(i);
  EXPECT_TRUE(released.empty());
  ring.push(33);
  ring.push(34);
  // After 34 pushes into 32 places, 1 and 2 have been released in the order they came in, and 3 to
  // 34 remain.
  EXPECT_EQ(released, (std::vector<int>{1, 2}));
  ASSERT_EQ(ring.size(), 32u);
  EXPECT_EQ(ring.items().front(), 3);
  EXPECT_EQ(ring.items().back(), 34);
}

}  // namespace
}  // namespace mirelo
