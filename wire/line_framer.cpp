/*
 * Cuts a byte stream into lines over one buffer, keeping start_ <= scan_ <= buffer_.size() between
 * calls.
 */
#include "wire/line_framer.h"

#include <cstring>

namespace mirelo {

void LineFramer::append(std::string_view bytes) {
  if (start_ > 0) {
    buffer_.erase(0, start_);
    // Cannot wrap, since scan_ is never behind start_.
    scan_ -= start_;
    start_ = 0;
  }
  buffer_.append(bytes);
}

bool LineFramer::next_line(std::string_view& line) {
  if (scan_ >= buffer_.size()) return false;
  const char* base = buffer_.data();
  const void* lf = std::memchr(base + scan_, '\n', buffer_.size() - scan_);
  if (lf == nullptr) {
    // The next search begins at the bytes append() adds.
    scan_ = buffer_.size();
    return false;
  }
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
  line = std::string_view(base + start_, end - start_);
  start_ = scan_ = end + 1;
  return true;
}

}  // namespace mirelo
