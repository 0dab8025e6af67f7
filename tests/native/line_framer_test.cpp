/*
 * Feeds byte chunks to a LineFramer and compares the lines that come out. Each append may complete
 * several lines or none, so callers loop on next_line until it returns false before reading more.
 * Bytes after the last line feed stay in the framer, counted by pending, and join the next append.
 */
#include "wire/line_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelo {
namespace {

// Copies each view into an owning string, so the result does not depend on how long the framer
// keeps the viewed bytes.
std::vector<std::string> drain(LineFramer& framer) {
  std::vector<std::string> lines;
  std::string_view line;
  while (framer.next_line(line)) lines.emplace_back(line);
  return lines;
}

TEST(LineFramer, AReadOfThreeAndAHalfLinesDeliversThreeAndKeepsTheHalf) {
  // 4096 bytes: three full lines and the first part of a fourth.
  const std::string a(1000, 'a'), b(1500, 'b'), c(900, 'c');
  std::string read = "EVAL " + a + "\n" + "EVAL " + b + "\n" + "EVAL " + c + "\n";
  // The three full lines take 1006 + 1506 + 906 = 3418 bytes, leaving 678 for the start of the
  // fourth.
  const std::size_t half = 4096 - read.size();
  const std::string fourth = "EVAL " + std::string(1200, 'd');
  read += fourth.substr(0, half);
  ASSERT_EQ(read.size(), 4096u);

  LineFramer framer;
  framer.append(read);
  EXPECT_EQ(drain(framer), (std::vector<std::string>{"EVAL " + a, "EVAL " + b, "EVAL " + c}));
  EXPECT_EQ(framer.pending(), half);

  framer.append(fourth.substr(half) + "\n");
  EXPECT_EQ(drain(framer), std::vector<std::string>{fourth});
  EXPECT_EQ(framer.pending(), 0u);
}

// Only the line feed is removed, so a CRLF sender leaves "\r" at the end of the line for the
// caller to handle. A zero byte is ordinary content.
TEST(LineFramer, KeepsCarriageReturnsAndDeliversEmptyLines) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    std::size_t pending;
  } cases[] = {
      {"QUIT\r\n", {"QUIT\r"}, 0},
      {"\n\n", {"", ""}, 0},
      {"\r\n", {"\r"}, 0},
      {"a\nb", {"a"}, 1},
      {"no line feed yet", {}, 16},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}, 0},
  };
  for (const auto& c : cases) {
    LineFramer framer;
    framer.append(c.bytes);
    EXPECT_EQ(drain(framer), c.lines) << c.bytes;
    EXPECT_EQ(framer.pending(), c.pending) << c.bytes;
  }
}

// Tries each chunk size from one byte up to the whole stream, so every line feed is at some point
// the first byte of a read and the last byte of another.
TEST(LineFramer, SameLinesWhateverTheReadBoundaries) {
  const std::string stream = "TITLE one\r\n\nSIZE 800 600\nMENUBEGIN\nITEM a\tA\nMENUEND\nrest";
  const std::vector<std::string> expected = {"TITLE one\r", "", "SIZE 800 600", "MENUBEGIN", "ITEM a\tA",
                                             "MENUEND"};
  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    LineFramer framer;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      framer.append(std::string_view(stream).substr(at, chunk));
      for (auto& l : drain(framer)) lines.push_back(l);
    }
    EXPECT_EQ(lines, expected) << "chunk " << chunk;
    // The four bytes of "rest" have no line feed and must remain buffered.
    EXPECT_EQ(framer.pending(), 4u) << "chunk " << chunk;
  }
}

TEST(LineFramer, AcceptsALineFarLongerThanOneRead) {
  // No size limit: 8 MiB arriving in 4096-byte reads forms one line.
  const std::string big(8u << 20, 'x');
  LineFramer framer;
  for (std::size_t at = 0; at < big.size(); at += 4096) {
    framer.append(std::string_view(big).substr(at, 4096));
    std::string_view line;
    // None of the 2048 reads contains a line feed, so an early line here would mean the framer had
    // split the data at some size.
    ASSERT_FALSE(framer.next_line(line));
  }
  framer.append("\nnext\n");
  std::string_view line;
  ASSERT_TRUE(framer.next_line(line));
  EXPECT_EQ(line.size(), big.size());
  EXPECT_EQ(line, big);
  ASSERT_TRUE(framer.next_line(line));
  EXPECT_EQ(line, "next");
}

}  // namespace
}  // namespace mirelo
