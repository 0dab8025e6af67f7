#include "launcher/diag.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace mirelo {
namespace {
std::atomic<bool> g_launcher_debug{false};

void write_diag(const char* format, va_list args) {
  // One fputs of the whole line keeps lines from two threads apart.
  char buffer[2048];
  int n = std::snprintf(buffer, sizeof buffer, "launcher: ");
  std::vsnprintf(buffer + n, sizeof buffer - static_cast<size_t>(n), format, args);
  std::fputs(buffer, stderr);
  std::fflush(stderr);
}
}  // namespace

bool launcher_debug() { return g_launcher_debug.load(std::memory_order_relaxed); }
void set_launcher_debug(bool on) { g_launcher_debug.store(on, std::memory_order_relaxed); }

void diag(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_diag(format, args);
  va_end(args);
}

void debug_diag(const char* format, ...) {
  if (!launcher_debug()) return;
  va_list args;
  va_start(args, format);
  write_diag(format, args);
  va_end(args);
}

}  // namespace mirelo
