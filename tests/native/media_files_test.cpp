// The byte and text shapes of drag-out, secrets and find.
#include <gtest/gtest.h>

#include "services/dropfiles.h"
#include "services/find_script.h"
#include "services/secret_text.h"
#include "services/thumb_size.h"

namespace mirelo {
namespace {

// The header is 20 bytes, and its first field holds that same 20 as the offset of the path list.
// The 1 at byte 16 marks the paths as wide, so each character takes two bytes, low byte first.
TEST(DropFiles, HeaderThenZeroEndedWidePaths) {
  const std::vector<unsigned char> block = dropfiles_block({u"C:\\a", u"\u00e9"});
  const std::vector<unsigned char> expected = {20,   0, 0,   0, 0,    0, 0,   0, 0, 0,
                                               0,    0, 0,   0, 0,    0, 1,   0, 0, 0,  // pFiles, pt, fNC, fWide
                                               'C',  0, ':', 0, '\\', 0, 'a', 0, 0, 0,  // first path and its zero
                                               0xe9, 0, 0,   0,                         // second path
                                               0,    0};                                // end of the list
  EXPECT_EQ(block, expected);
  // 20 + 2 x (characters + paths + 1)
  EXPECT_EQ(block.size(), 20u + 2 * (5 + 2 + 1));
  // With no paths the header is still followed by the two-byte zero that ends the list.
  EXPECT_EQ(dropfiles_block({}).size(), 22u);
}

TEST(SecretText, TargetAndErrors) {
  EXPECT_EQ(secret_target("svc", "me"), "svc/me");
  EXPECT_EQ(secret_target("", ""), "/");
  // 2561 is one byte over the limit, and the reply names both numbers.
  EXPECT_EQ(secret_too_large_reply(2561), R"x({"ok":false,"error":"secret too large: 2561 bytes )x"
                                          R"x((Windows Credential Manager allows 2560)"})x");
  EXPECT_EQ(secret_write_failed_reply(1312), R"x({"ok":false,"error":"credential write failed (1312)"})x");
}

// Text that reads as zero, a negative number or no number gives 256; larger requests are cut to
// 2048.
TEST(ThumbSize, DefaultAndBound) {
  const struct {
    const char* field;
    int size;
  } cases[] = {{"", 256},  {"0", 256},     {"-5", 256},    {"abc", 256},
               {"64", 64}, {"2048", 2048}, {"2049", 2048}, {"2147483647", 2048}};
  for (const auto& c : cases) EXPECT_EQ(thumb_size(c.field), c.size) << c.field;
}

// The search text goes in as a quoted string literal, so a quote or line feed in it cannot end the
// literal early.
TEST(FindScript, CallsTheFunctionWithQuotedTextAndFlags) {
  const std::string script = find_script("a\"b\n", true, false);
  // Searching backwards from position 0 can match only there, so this tests the start of the
  // script.
  EXPECT_EQ(script.rfind("(function(t,cs,fwd){", 0), 0u);
  // The third parameter of window.find means backwards, hence the negated fwd.
  EXPECT_NE(script.find("window.find(t,cs,!fwd,true,false,false,false)"), std::string::npos);
  const std::string tail = R"(})("a\"b\n",true,false))";
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  EXPECT_EQ(find_answer(true, R"({"found":true,"matches":3,"activeMatch":1})"),
            R"({"found":true,"matches":3,"activeMatch":1})");
  for (const char* nothing : {static_cast<const char*>(nullptr), "", "null"})
    EXPECT_EQ(find_answer(true, nothing), R"({"found":false})");
  // A failed call discards the result text, even one that says found.
  EXPECT_EQ(find_answer(false, R"({"found":true})"), R"({"found":false})");
}

}  // namespace
}  // namespace mirelo
