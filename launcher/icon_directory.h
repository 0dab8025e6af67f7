#pragma once
// The icon group directory that ties the PNG icon images of an executable
// together (the RT_GROUP_ICON resource layout).
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace mirelo {

// Square sizes written into an application's icon, in resource id order
// (size i has RT_ICON id i + 1).
inline constexpr std::array<int, 7> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

// Little-endian directory: reserved 0, type 1, count, then per image width and
// height (size mod 256, so 256 is 0), colour count 0, reserved 0, planes 1,
// 32 bits per pixel, the image's byte length and its 1-based resource id.
// `image_lengths` holds one length per entry of kIconSizes.
std::string icon_group_directory(const std::vector<size_t>& image_lengths);

// True when `images` holds one PNG per entry of kIconSizes and none is empty.
// Anything else must not be written at all: an image that failed to encode,
// written with no data, would delete that icon instead of storing it.
[[nodiscard]] bool icon_images_complete(const std::vector<std::string>& images);

}  // namespace mirelo
