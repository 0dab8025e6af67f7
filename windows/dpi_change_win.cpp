#include "windows/dpi_change_win.h"

#include <map>

#include "windows/screen_layout.h"
#include "windows/screens_win.h"
#include "wire/numbers.h"

namespace mirelo {
namespace {

std::map<HWND, UINT>& dpi_memory() {
  static std::map<HWND, UINT> memory;  // UI thread only
  return memory;
}

}  // namespace

void remember_dpi(HWND window) {
  dpi_memory()[window] = static_cast<UINT>(round_half_away(window_scale(window) * 96.0));
}

std::optional<UINT> take_remembered_dpi(HWND window) {
  auto& memory = dpi_memory();
  auto it = memory.find(window);
  if (it == memory.end()) return std::nullopt;
  const UINT dpi = it->second;
  memory.erase(it);
  return dpi;
}

void forget_dpi(HWND window) { dpi_memory().erase(window); }

void set_client_size(HWND window, int width, int height) {
  RECT client{}, outer{};
  if (!GetClientRect(window, &client) || !GetWindowRect(window, &outer)) return;
  const int client_width = client.right - client.left, client_height = client.bottom - client.top;
  if (client_width == width && client_height == height) return;
  SetWindowPos(window, nullptr, 0, 0, outer_extent_for_client(outer.right - outer.left, client_width, width),
               outer_extent_for_client(outer.bottom - outer.top, client_height, height),
               SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
}

SIZE client_size_for_dpi(int client_width, int client_height, UINT old_dpi, UINT new_dpi) {
  // Multiply before dividing: the product is exact, so a size that lands on a
  // half rounds away from zero, where the ratio 168 / 240 = 0.7, itself
  // rounded, leaves 45 x 0.7 just below 31.5.
  const auto scaled = [&](int length) {
    return round_half_away(static_cast<double>(length) * new_dpi / old_dpi);
  };
  return {scaled(client_width), scaled(client_height)};
}

}  // namespace mirelo
