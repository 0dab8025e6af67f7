#pragma once
// The receive side of the wire: bytes from the pipe in, complete lines out.
// A line is everything before an LF. A CR before the LF is kept (so "QUIT\r"
// is not "QUIT"), empty lines are delivered, and bytes after the last LF wait
// for the next read. The buffer has no size limit.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirelo {

class LineFramer {
 public:
  // Adds the bytes of one read.
  void append(std::string_view bytes);

  // Takes the next complete line, without its LF, into `line`; false when no
  // complete line is buffered. The view stays valid until the next append().
  [[nodiscard]] bool next_line(std::string_view& line);

  // Bytes received but not yet handed out as a line.
  [[nodiscard]] std::size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  // Handed-out lines are not erased one by one (that would copy the rest of a
  // big buffer once per line); the consumed front is dropped on the next append.
  std::size_t start_ = 0;
  // Where the search for the next LF resumes, so that a long line arriving in
  // many reads is scanned once.
  std::size_t scan_ = 0;
};

}  // namespace mirelo
