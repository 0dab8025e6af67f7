#include "launcher/diag.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace mirelo {
namespace {
std::atomic<bool> g_launcher_debug{false};

void write_line(const char* lead, const char* format, va_list args, const char* end) {
  // One fputs of the whole line keeps lines from two threads apart. The line
  // is measured first: a long pipe path must not cut off the line's end.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  std::string line = lead;
  const size_t prefix = line.size();
  line.resize(prefix + static_cast<size_t>(length) + 1);
  std::vsnprintf(line.data() + prefix, static_cast<size_t>(length) + 1, format, args);
  line.resize(prefix + static_cast<size_t>(length));
  line += end;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
}  // namespace

bool launcher_debug() { return g_launcher_debug.load(std::memory_order_relaxed); }
void set_launcher_debug(bool on) { g_launcher_debug.store(on, std::memory_order_relaxed); }

void diag(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line("launcher: ", format, args, "");
  va_end(args);
}

void debug_diag(const char* format, ...) {
  if (!launcher_debug()) return;
  va_list args;
  va_start(args, format);
  write_line("launcher: ", format, args, "");
  va_end(args);
}

void drag_trace(const char* format, ...) {
  if (!launcher_debug()) return;
  va_list args;
  va_start(args, format);
  write_line("dragdbg: ", format, args, "\n");
  va_end(args);
}

}  // namespace mirelo
