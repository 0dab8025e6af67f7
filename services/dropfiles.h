#pragma once
// The CF_HDROP block that drag-out and the clipboard offer: a DROPFILES header
// followed by the wide paths, each ended by a zero, and one more zero after the last.
#include <string>
#include <vector>

namespace mirelo {

// 20-byte header (file list at offset 20, point 0,0, non-client 0, wide 1),
// then the paths as UTF-16 little-endian.
std::vector<unsigned char> dropfiles_block(const std::vector<std::u16string>& paths);

}  // namespace mirelo
