#pragma once
// The edge of the square a thumbnail is asked for.
#include <algorithm>
#include <cstdlib>
#include <string>

namespace mirelo {

// Larger thumbnails are not asked for: the shell allocates size x size x 4
// bytes for whatever number the backend sends.
inline constexpr int kMaxThumbSize = 2048;

// The size field of THUMB (absent: empty): 256 unless it reads as at least 1,
// and never more than kMaxThumbSize.
inline int thumb_size(const std::string& field) {
  const int size = std::atoi(field.c_str());
  return size < 1 ? 256 : std::min(size, kMaxThumbSize);
}

}  // namespace mirelo
