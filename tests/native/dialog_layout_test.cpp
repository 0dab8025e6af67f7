/*
 * Checks the texts, file filters and JSON answers of the dialogs, then the binary template of the
 * prompt dialog. The template tests build a vector of 16-bit words, read it back through parse()
 * and compare the resulting fields, so parse() must consume the words in exactly the order the
 * dialog format lays them down. Positions and widths are in dialog units.
 */
#include "services/dialog_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelo {
namespace {

// The title only replaces a missing message. It does so even when there is a detail, so the detail
// never stands alone.
TEST(DialogText, MessageFallsBackToTheTitleAndTheDetailFollowsAnEmptyLine) {
  EXPECT_EQ(dialog_message_text("", "", "App"), "App");
  EXPECT_EQ(dialog_message_text("Sure?", "", "App"), "Sure?");
  EXPECT_EQ(dialog_message_text("Sure?", "It goes.", "App"), "Sure?\n\nIt goes.");
  EXPECT_EQ(dialog_message_text("", "It goes.", "App"), "App\n\nIt goes.");
}

// A single ampersand in a Windows button label marks the next letter as its access key and is not
// drawn, so each one is doubled: "&&" becomes four.
TEST(DialogText, LabelsShowAmpersandsLiterallyAndEmptyOnesTakeTheDefault) {
  EXPECT_EQ(button_label(u"Save & close", u"OK"), u"Save && close");
  EXPECT_EQ(button_label(u"&&", u"OK"), u"&&&&");
  EXPECT_EQ(button_label(u"", u"Cancel"), u"Cancel");
  EXPECT_EQ(button_label(u"", u""), u"");
}

// Empty pieces must not leave a bare "*." in the pattern. They don't count for the default
// extension either, so ",jpg," still yields "jpg".
TEST(DialogText, FileTypesSkipEmptyPiecesAndTheFirstIsTheDefaultExtension) {
  const struct {
    const char *list;
    const char *pattern;
    const char *extension;
  } cases[] = {
      {"md,,txt", "*.md;*.txt", "md"}, {"png", "*.png", "png"}, {",jpg,", "*.jpg", "jpg"}, {",,", "", ""}, {"", "", ""},
  };
  for (const auto &c : cases) {
    const FileTypes t = file_types(c.list);
    EXPECT_EQ(t.pattern, c.pattern) << c.list;
    EXPECT_EQ(t.default_extension, c.extension) << c.list;
  }
  // Answers are JSON: backslashes and quotes are escaped, a missing path is null, and an empty
  // list is [] rather than null.
  EXPECT_EQ(path_answer(std::string("C:\\a\"b")), R"("C:\\a\"b")");
  EXPECT_EQ(path_answer(std::nullopt), "null");
  EXPECT_EQ(paths_answer({"C:\\a", "C:\\b"}), R"(["C:\\a","C:\\b"])");
  EXPECT_EQ(paths_answer({}), "[]");
}

// Reads a dialog template back the way DialogBoxIndirectParamW walks it.
struct TemplateItem {
  uint32_t style;
  int16_t x, y, cx, cy;
  uint16_t id, atom;
  std::u16string text;
  size_t start;  // in 16-bit words
};
struct ParsedTemplate {
  uint32_t style, ex_style;
  uint16_t count;
  int16_t x, y, cx, cy;
  uint16_t menu, window_class;
  std::u16string caption, face;
  uint16_t point_size;
  std::vector<TemplateItem> items;
  size_t words;
};

// Reads go through at(), so a template that ends too early throws instead of reading past its end.
// The caller compares the final position with the vector size to catch surplus words.
ParsedTemplate parse(const std::vector<uint16_t> &t) {
  size_t at = 0;
  auto word = [&] { return t.at(at++); };
  // A 32-bit value is stored as two words, low half first.
  auto dword = [&] {
    const uint32_t low = word();
    return low | (uint32_t{word()} << 16);
  };
  auto text = [&] {
    std::u16string s;
    while (uint16_t c = word()) s.push_back(c);
    return s;
  };
  ParsedTemplate p{};
  p.style = dword();
  p.ex_style = dword();
  p.count = word();
  // The comma operator fixes the order from left to right. As arguments of one function call these
  // reads could happen in any order.
  p.x = word(), p.y = word(), p.cx = word(), p.cy = word();
  // One word each is enough only because both are 0, meaning none. A menu or class given by name
  // would take more words and shift everything after it.
  p.menu = word();
  p.window_class = word();
  p.caption = text();
  p.point_size = word();
  p.face = text();
  for (int i = 0; i < p.count; ++i) {
    while (at % 2) EXPECT_EQ(word(), 0) << "padding before item " << i;
    TemplateItem item{};
    // Taken after the padding is skipped, so it is the item's real start. An even word index is a
    // multiple of 4 bytes from the start of the template.
    item.start = at;
    item.style = dword();
    EXPECT_EQ(dword(), 0u) << "extended style of item " << i;
    item.x = word(), item.y = word(), item.cx = word(), item.cy = word();
    item.id = word();
    // This marker says that the window class follows as a number, the atom, and not as text.
    EXPECT_EQ(word(), 0xFFFF);
    item.atom = word();
    item.text = text();
    EXPECT_EQ(word(), 0) << "creation data of item " << i;
    p.items.push_back(item);
  }
  p.words = at;
  return p;
}

TEST(PromptTemplate, HeaderAndFourAlignedItemsWithRightAlignedButtons) {
  // An odd-length caption and labels shift the items off 4-byte boundaries
  // unless they are padded.
  const std::vector<uint16_t> t = build_prompt_template(u"abc", u"Go", u"Stop it");
  // With the caption "abc" the header takes 25 words, so one word of padding puts the first item
  // at 26. That item is 13 words long and ends at 39, and the next one starts at 40.
  const ParsedTemplate p = parse(t);
  EXPECT_EQ(p.words, t.size());
  EXPECT_EQ(p.style, 0x80C808C0u);
  EXPECT_EQ(p.ex_style, 0u);
  EXPECT_EQ(p.count, 4);
  EXPECT_EQ(std::vector<int16_t>({p.x, p.y, p.cx, p.cy}), std::vector<int16_t>({0, 0, 240, 78}));
  EXPECT_EQ(p.menu, 0);
  EXPECT_EQ(p.window_class, 0);
  EXPECT_EQ(p.caption, u"abc");
  EXPECT_EQ(p.point_size, 9);
  EXPECT_EQ(p.face, u"Segoe UI");
  ASSERT_EQ(p.items.size(), 4u);
  // The right button ends at 232, 8 units inside the 240-unit dialog, so it starts at 182. The
  // left one ends 4 units before that, at 178, and starts at 128.
  const struct {
    uint32_t style;
    int16_t x, y, cx, cy;
    uint16_t id, atom;
    std::u16string text;
  } expected[] = {
      {0x50000000, 8, 8, 224, 18, 100, 0x82, u""},
      {0x50810080, 8, 30, 224, 13, 101, 0x81, u""},
      {0x50010001, 228 - 50 - 50, 56, 50, 14, 1, 0x80, u"Go"},  // 4 x 2 + 12 is below 50
      {0x50010000, 232 - 50, 56, 50, 14, 2, 0x80, u"Stop it"},
  };
  for (size_t i = 0; i < 4; ++i) {
    const TemplateItem &it = p.items[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(it.start % 2, 0u);
    EXPECT_EQ(it.style, expected[i].style);
    EXPECT_EQ(std::vector<int16_t>({it.x, it.y, it.cx, it.cy}),
              std::vector<int16_t>({expected[i].x, expected[i].y, expected[i].cx, expected[i].cy}));
    EXPECT_EQ(it.id, expected[i].id);
    EXPECT_EQ(it.atom, expected[i].atom);
    EXPECT_EQ(it.text, expected[i].text);
  }
}

// The width is 4 units per character plus 12, held between 50 and 108: 9 characters give 48,
// raised to 50, 10 give 52, and 30 give 132, cut to 108.
TEST(PromptTemplate, ButtonWidthsGrowWithTheirLabelsWithinTheClamp) {
  const struct {
    size_t length;
    int width;
  } cases[] = {{0, 50}, {9, 50}, {10, 52}, {20, 92}, {24, 108}, {30, 108}, {100000, 108}};
  for (const auto &c : cases) EXPECT_EQ(prompt_button_width(c.length), c.width) << c.length;

  // The left button moves when its own width changes, while the right one stays put: "Cancel"
  // needs 36 units, gets 50 and starts at 182.
  const ParsedTemplate p = parse(build_prompt_template(u"", std::u16string(30, u'x'), u"Cancel"));
  ASSERT_EQ(p.items.size(), 4u);
  EXPECT_EQ(p.items[2].cx, 108);
  EXPECT_EQ(p.items[2].x, 228 - 108 - 50);
  EXPECT_EQ(p.items[3].x, 232 - 50);
  EXPECT_EQ(p.items[2].x + p.items[2].cx + 4, p.items[3].x);  // the 4-unit gap
}

}  // namespace
}  // namespace mirelo
