#pragma once
// Client side of a running instance's pipe: one line per connection.
#include <string>
#include <string_view>

namespace mirelo {

// How a delivery went. The hand-off modes need more than the exit code: only a
// pipe that does not exist at all means no instance runs, while a busy pipe or
// a failed write means one does and must not get a twin.
enum class Delivery {
  delivered,     // the whole line was written
  no_pipe,       // no pipe of that name exists
  busy,          // the pipe exists but stayed busy through every attempt
  write_failed,  // opened, but the write failed or came up short
  unreachable,   // the open failed for another reason
  denied,        // access denied, or the pipe's server runs as another user
};

inline constexpr int kOpenAttempts = 5;

// Up to `attempts` opens (waiting up to 200 ms for a busy pipe between them),
// the same-user check, then one write of `line`, which the caller ends with LF.
[[nodiscard]] Delivery deliver_to_instance(const std::string& pipe_path, std::string_view line,
                                           int attempts = kOpenAttempts);

// The exit code of a delivery: 0 delivered, 2 denied, 1 otherwise.
[[nodiscard]] int delivery_result(Delivery delivery);

// deliver_to_instance as an exit code.
[[nodiscard]] int send_to_instance(const std::string& pipe_path, std::string_view line);

}  // namespace mirelo
