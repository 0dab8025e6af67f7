/*
 * Checks the binary directory that describes seven icon images as one Windows icon group, and the
 * check that a set of images is complete. The directory is read back at fixed offsets: a 6-byte
 * header, then 14 bytes for each image.
 */
#include "launcher/icon_directory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mirelo {
namespace {

// Low byte first. The uint8_t casts matter where char is signed: a byte of 0x80 or more would
// sign-extend and spoil the upper bits.
uint16_t get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
// Widening the high half before the shift keeps a value of 0x8000 or more out of the sign bit of
// int.
uint32_t get32(const std::string& b, size_t at) { return get16(b, at) | static_cast<uint32_t>(get16(b, at + 2)) << 16; }

TEST(IconGroupDirectory, DescribesEveryImageInSizeOrder) {
  // Lengths above 16 and 24 bits catch a truncated size field.
  const std::vector<size_t> lengths = {70, 300, 1, 65536, 0x123456, 9, 0x01020304};
  const std::string dir = icon_group_directory(lengths);
  ASSERT_EQ(dir.size(), 6u + 14u * 7u);
  EXPECT_EQ(get16(dir, 0), 0);
  EXPECT_EQ(get16(dir, 2), 1);
  EXPECT_EQ(get16(dir, 4), 7);
  // An edge of 256 does not fit in one byte and is written as 0.
  const uint8_t edges[] = {16, 24, 32, 48, 64, 128, 0};
  for (size_t i = 0; i < 7; ++i) {
    // The entry at i = 2 starts at 6 + 28 = 34.
    const size_t e = 6 + 14 * i;
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<uint8_t>(dir[e]), edges[i]);
    EXPECT_EQ(static_cast<uint8_t>(dir[e + 1]), edges[i]);
    EXPECT_EQ(dir[e + 2], 0);
    EXPECT_EQ(dir[e + 3], 0);
    EXPECT_EQ(get16(dir, e + 4), 1);
    EXPECT_EQ(get16(dir, e + 6), 32);
    EXPECT_EQ(get32(dir, e + 8), lengths[i]);
    // Image ids count from 1, in the order of the lengths.
    EXPECT_EQ(get16(dir, e + 12), i + 1);
  }
}

TEST(IconImagesComplete, NeedsOneNonEmptyImagePerSize) {
  const std::vector<std::string> seven(7, "\x89PNG");
  // Empties one image in a copy, so the count stays seven and the empty image alone decides the
  // result.
  auto without = [&seven](size_t index) {
    std::vector<std::string> images = seven;
    images[index].clear();
    return images;
  };
  struct Case {
    const char* what;
    std::vector<std::string> images;
    bool complete;
  } cases[] = {
      {"all seven", seven, true},
      {"the first empty", without(0), false},
      {"a middle one empty", without(3), false},
      {"the last (256) empty", without(6), false},
      {"six", std::vector<std::string>(6, "\x89PNG"), false},
      {"eight", std::vector<std::string>(8, "\x89PNG"), false},
      {"none", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(icon_images_complete(c.images), c.complete) << c.what;
}

}  // namespace
}  // namespace mirelo
