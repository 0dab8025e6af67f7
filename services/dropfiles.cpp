/*
 * Packs a list of paths into one byte vector, appending each number from its low byte up, so the
 * layout depends on neither struct padding nor the machine's byte order.
 */
#include "services/dropfiles.h"

#include <cstdint>

namespace mirelo {
namespace {

void put_u32(std::vector<unsigned char>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void put_u16(std::vector<unsigned char>& out, char16_t value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

}  // namespace

std::vector<unsigned char> dropfiles_block(const std::vector<std::u16string>& paths) {
  std::vector<unsigned char> out;
  put_u32(out, 20);  // pFiles
  put_u32(out, 0);   // pt.x
  put_u32(out, 0);   // pt.y
  put_u32(out, 0);   // fNC
  put_u32(out, 1);   // fWide
  for (const std::u16string& path : paths) {
    for (char16_t c : path) put_u16(out, c);
    put_u16(out, 0);
  }
  // The single path "a" gives 20 + 2 + 2 + 2 = 26 bytes; an empty list gives 22.
  put_u16(out, 0);
  return out;
}

}  // namespace mirelo
