/*
 * Builds the directory of an icon's images byte by byte, so neither the machine's byte order nor
 * struct padding affects the result, and checks that a set of images is complete.
 */
#include "launcher/icon_directory.h"

#include <cstdint>

namespace mirelo {
namespace {
void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
// Low half first: 0x00012345 goes out as 45 23 01 00.
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, static_cast<uint16_t>(v >> 16));
}
}  // namespace

std::string icon_group_directory(const std::vector<size_t>& image_lengths) {
  std::string out;
  // The shorter list decides: surplus lengths are ignored, and sizes without a length are left
  // out.
  const size_t count = image_lengths.size() < kIconSizes.size() ? image_lengths.size() : kIconSizes.size();
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const auto edge = static_cast<char>(kIconSizes[i] % 256);
    out.push_back(edge);
    out.push_back(edge);
    out.push_back(0);  // colour count: not a palette image
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<uint32_t>(image_lengths[i]));
    put16(out, static_cast<uint16_t>(i + 1));
  }
  return out;
}

bool icon_images_complete(const std::vector<std::string>& images) {
  if (images.size() != kIconSizes.size()) return false;
  for (const std::string& png : images) {
    if (png.empty()) return false;
  }
  return true;
}

}  // namespace mirelo
