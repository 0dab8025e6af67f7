/*
 * Checks the byte and text formats used for the clipboard and for file drops: the HTML block with
 * its offsets, the bottom-up bitmap, the list of dropped paths, image payloads in base64, and the
 * JSON snapshot. The functions under test take plain buffers and values, so no real clipboard is
 * involved. The binary tests read fields back at fixed offsets, and the reading tests include
 * sizes and offsets that must be refused.
 */
#include "services/clipboard_formats.h"
#include "services/dropfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mirelo {
namespace {

// Reads little-endian; `at` + 3 must lie inside the buffer. The top byte is widened before its
// shift because it would otherwise be promoted to a signed int, which 128 << 24 overflows.
uint32_t u32_at(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t u16_at(const std::vector<uint8_t> &b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(HtmlClipboard, HeaderOffsetsPointAtTheFragmentAndTheBlockReadsBack) {
  const std::string html = "<b>x</b>";  // 8 bytes
  const std::string block = build_html_clipboard(html);
  // Offsets are written with ten digits each, so the header is 105 bytes whatever the values are.
  // The opening tags and start marker add 32, which puts the fragment at 137; its 8 bytes end at
  // 145, and 32 closing bytes end at 177.
  EXPECT_EQ(block.substr(0, 105),
            "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:"
            "0000000177\r\nStartFragment:0000000137\r\n"
            "EndFragment:0000000145\r\n");
  ASSERT_EQ(block.size(), 178u);  // EndHTML + the zero byte
  EXPECT_EQ(block.back(), '\0');
  EXPECT_EQ(block.substr(105, 6), "<html>");
  EXPECT_EQ(block.substr(137, 8), html);
  EXPECT_EQ(block.substr(145, 32), "<!--EndFragment--></body></html>");
  EXPECT_EQ(html_fragment(block.data(), block.size()), html);

  // Three characters but five bytes, so the fragment ends at 137 + 5 = 142.
  const std::string utf8 = "\xc3\xa9t\xc3\xa9";  // offsets count bytes, not characters
  const std::string wide = build_html_clipboard(utf8);
  EXPECT_NE(wide.find("EndFragment:0000000142"), std::string::npos);
  EXPECT_EQ(html_fragment(wide.data(), wide.size()), utf8);
}

TEST(HtmlClipboard, FragmentsOutsideTheBlockOrWithoutMarkersAreRefused) {
  // Offsets count from the first byte of the block, header included, and the end is exclusive.
  // Bytes 2 to 5 of "StartFragment" are therefore "art".
  const struct {
    const char *data;
    const char *fragment;  // null: refused
  } cases[] = {
      {"StartFragment:2\nEndFragment:5\nabcdef", "art"},
      {"EndFragment:5\nStartFragment:2\n", "dFr"},  // order of the markers does not matter
      {"StartFragment:2\n", nullptr},
      {"EndFragment:5\n", nullptr},
      {"StartFragment:5\nEndFragment:5\n", nullptr},  // empty fragment
      {"StartFragment:-1\nEndFragment:5\n", nullptr},
      {"StartFragment:2\nEndFragment:99\n", nullptr},  // past the end
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.data);
    // The size passed in includes the terminating zero, as in the blocks that build_html_clipboard
    // makes.
    const auto got = html_fragment(c.data, std::strlen(c.data) + 1);
    if (c.fragment) {
      EXPECT_EQ(got, c.fragment);
    } else {
      EXPECT_FALSE(got.has_value()) << *got;
    }
  }
}

TEST(HtmlClipboard, ABlockWithoutItsZeroIsReadOnlyUpToItsSize) {
  // Exactly sized on the heap, no terminator: a read past it trips the
  // sanitizer.
  const std::string text = "StartFragment:32\nEndFragment:35\nxyz";
  auto exact = std::make_unique<char[]>(text.size());
  std::memcpy(exact.get(), text.data(), text.size());
  EXPECT_EQ(html_fragment(exact.get(), text.size()), "xyz");
  // The end marker lies beyond the block's size: it does not count.
  EXPECT_FALSE(html_fragment(exact.get(), 20).has_value());
  EXPECT_FALSE(html_fragment(nullptr, 0).has_value());
}

TEST(Dib, RowsRunBottomUpBehindA40ByteHeader) {
  // 2 x 3 pixels, rows padded to 12 bytes; each byte names its row.
  const uint32_t w = 2, h = 3;
  // The filler 0xEE is larger than any pixel byte written below (at most 2 x 16 + 7 = 39), so
  // padding copied by mistake would show up.
  std::vector<uint8_t> source(12 * h, 0xEE);
  for (uint32_t row = 0; row < h; ++row)
    for (uint32_t i = 0; i < w * 4; ++i) source[row * 12 + i] = static_cast<uint8_t>(row * 16 + i);
  const auto dib = build_dib(w, h, 12, source.data());
  ASSERT_TRUE(dib);
  ASSERT_EQ(dib->size(), 40u + w * h * 4);
  EXPECT_EQ(u32_at(*dib, 0), 40u);
  EXPECT_EQ(u32_at(*dib, 4), w);
  EXPECT_EQ(u32_at(*dib, 8), h);  // positive: bottom-up
  EXPECT_EQ(u16_at(*dib, 12), 1);
  EXPECT_EQ(u16_at(*dib, 14), 32);
  for (size_t at = 16; at < 40; at += 4) EXPECT_EQ(u32_at(*dib, at), 0u) << at;
  for (uint32_t row = 0; row < h; ++row) {
    // Source row 0 is the last row in the bitmap, at 40 + 2 x 8 = 56. Rows are packed to 8 bytes
    // there, without the source's padding.
    const uint8_t *dib_row = dib->data() + 40 + (h - 1 - row) * w * 4;
    for (uint32_t i = 0; i < w * 4; ++i) EXPECT_EQ(dib_row[i], row * 16 + i) << row << "/" << i;
  }
}

TEST(Dib, SizesThatOverflow32BitsOrAreUnusableAreRefused) {
  // Only four bytes are behind this pointer, so the oversized calls must be refused before any
  // pixel is read.
  const uint8_t pixel[4] = {};
  // 65536 x 65536 x 4 is 2^34: in 32 bits it wraps to a 40-byte block.
  EXPECT_FALSE(build_dib(65536, 65536, 65536 * 4, pixel));
  // A row this wide needs 2^32 + 4 bytes, which would wrap to 4 in 32 bits.
  EXPECT_FALSE(build_dib(0x40000001, 1, 0, pixel));
  EXPECT_FALSE(build_dib(1, 1, 3, pixel));  // stride shorter than a row
  EXPECT_FALSE(build_dib(0, 1, 4, pixel));
  EXPECT_FALSE(build_dib(1, 1, 4, nullptr));
  EXPECT_TRUE(build_dib(1, 1, 4, pixel));
}

TEST(DropFiles, HeaderThenWideZeroSeparatedPathsAndAFinalZero) {
  const std::u16string long_path = u"C:\\" + std::u16string(300, u'd') + u"\\f.txt";  // past MAX_PATH
  const auto block = dropfiles_block({u"C:\\a.txt", long_path});
  // After the 20-byte header come two bytes per character: 8 for the first path and its zero, 309
  // for the long path and its zero, and the final zero, which makes 20 + 2 x 320 = 660.
  ASSERT_EQ(block.size(), 20 + 2 * (8 + 1 + long_path.size() + 1 + 1));
  EXPECT_EQ(u32_at(block, 0), 20u);  // pFiles
  EXPECT_EQ(u32_at(block, 4), 0u);   // pt.x
  EXPECT_EQ(u32_at(block, 8), 0u);   // pt.y
  EXPECT_EQ(u32_at(block, 12), 0u);  // fNC
  EXPECT_EQ(u32_at(block, 16), 1u);  // fWide
  std::u16string list;
  for (size_t at = 20; at < block.size(); at += 2) list.push_back(u16_at(block, at));
  // The zeros are built by count because a literal would be cut at its first zero.
  EXPECT_EQ(list, u"C:\\a.txt" + std::u16string(1, u'\0') + long_path + std::u16string(2, u'\0'));
}

TEST(ImagePayload, DataUrlsGiveWhatFollowsTheCommaAndBase64Decodes) {
  // Only text starting with "data:" is cut, and at its first comma; a plain path keeps its comma.
  // A data URL with no comma gives an empty payload.
  EXPECT_EQ(image_payload("data:image/png;base64,QUJD"), "QUJD");
  EXPECT_EQ(image_payload("data:image/png;base64,a,b"), "a,b");
  EXPECT_EQ(image_payload("data:nocomma"), "");
  EXPECT_EQ(image_payload("QUJD"), "QUJD");
  EXPECT_EQ(image_payload("C:\\x,y.png"), "C:\\x,y.png");

  // Whitespace is skipped and missing padding is accepted: the six digits of QUJDRA hold 36 bits,
  // enough for four bytes. A single digit holds only 6 bits and can't make a byte, so it is
  // refused, as are empty text and digits after the padding.
  const struct {
    const char *text;
    const char *bytes;  // null: refused
  } cases[] = {
      {"QUJD", "ABC"},          {"QUI=", "AB"}, {"QQ==", "A"}, {"QU JD\r\n", "ABC"}, {"QUJDRA", "ABCD"},
      {"+/+/", "\xfb\xff\xbf"}, {"Q", nullptr}, {"", nullptr}, {"QU*D", nullptr},    {"QQ==QQ", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = decode_base64(c.text);
    if (c.bytes) {
      ASSERT_TRUE(got);
      EXPECT_EQ(std::string(got->begin(), got->end()), c.bytes);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

TEST(ClipboardSnapshot, FieldsInTheirOrderAndKindByPrecedence) {
  ClipboardSnapshot text;
  text.change_count = 57;
  text.text = "hi";
  EXPECT_EQ(format_clipboard_snapshot(text),
            R"({"kind":"text","changeCount":57,"text":"hi","html":null,"paths":[],"image":null,"imageSize":null,)"
            R"("color":null,"concealed":false,"sourceApp":null,"sourceURL":null})");

  // This copy keeps the text and gains HTML and paths, which shows that files win over both when
  // the kind is chosen while the other fields are still reported.
  ClipboardSnapshot files = text;
  files.files = true;
  files.paths = {"C:\\a b.txt", "C:\\\"q\""};
  files.html = "<i>\t</i>";
  EXPECT_EQ(format_clipboard_snapshot(files),
            R"({"kind":"files","changeCount":57,"text":"hi","html":"<i>\t</i>","paths":["C:\\a b.txt","C:\\\"q\""],)"
            R"("image":null,"imageSize":null,"color":null,"concealed":false,"sourceApp":null,"sourceURL":null})");

  ClipboardSnapshot image;
  image.change_count = 3;
  image.image_path = "C:\\T\\mirelo-clip-1-3.png";
  image.image_width = 640;
  image.image_height = 480;
  EXPECT_EQ(format_clipboard_snapshot(image),
            R"({"kind":"image","changeCount":3,"text":null,"html":null,"paths":[],)"
            R"("image":"C:\\T\\mirelo-clip-1-3.png","imageSize":{"width":640,"height":480},)"
            R"("color":null,"concealed":false,"sourceApp":null,"sourceURL":null})");

  EXPECT_EQ(format_clipboard_snapshot(ClipboardSnapshot{}).substr(0, 31), R"({"kind":"empty","changeCount":0)");
  // The largest 32-bit count must print as an unsigned number, not as -1.
  EXPECT_EQ(format_clipboard_unavailable(4294967295u), R"({"kind":"empty","changeCount":4294967295})");
  EXPECT_EQ(format_clipboard_count(12), R"({"changeCount":12})");
  EXPECT_EQ(clipboard_image_path(u"C:\\Temp\\", 4120, 57), u"C:\\Temp\\mirelo-clip-4120-57.png");
}

}  // namespace
}  // namespace mirelo
