// Random bytes through the receive framing and the command parser, the way the
// reader thread sees them: reads of varying size into one framer, every
// complete line parsed with one ReaderState.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wire/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the read size, so lines also arrive split over reads.
  const std::size_t chunk = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  mirelo::ReaderState state;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    state.receive.append(bytes.substr(at, chunk));
    std::string_view line;
    while (state.receive.next_line(line)) {
      if (line.find('\n') != std::string_view::npos) __builtin_trap();
      (void)mirelo::parse_line(state, line);
      // The level stack always keeps its root list, one list per open submenu.
      if (state.levels.size() != state.open_submenus.size() + 1) __builtin_trap();
      // Nesting is bounded, so copying and destroying a block cannot exhaust the stack.
      if (state.open_submenus.size() > mirelo::kMaxMenuDepth) __builtin_trap();
    }
  }
  if (state.receive.pending() > chunk * ((bytes.size() + chunk - 1) / chunk)) __builtin_trap();
  return 0;
}
