#pragma once
// Engine results and errors. Every engine operation returns a result: success
// (possibly with a value) or an error code with a UTF-8 message. Errors that
// escape a constructor travel as webview::exception.
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace webview {

enum class error_code : int {
  already_bound = 1,         // bind of a name that is already bound
  ok = 0,
  failure = -1,              // anything unexpected
  bad_argument = -2,         // no engine, or an unknown handle kind
  bad_state = -3,            // a window or the controller is missing
  cancelled = -4,            // WM_QUIT while waiting for the controller
  runtime_unavailable = -5,  // no WebView2 runtime
};

class error_info {
 public:
  error_info() = default;
  error_info(error_code code, std::string message) : code_(code), message_(std::move(message)) {}
  error_code code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  error_code code_ = error_code::failure;
  std::string message_;
};

class exception : public std::exception {
 public:
  exception(error_code code, std::string message, std::exception_ptr cause = nullptr)
      : error_(code, std::move(message)), cause_(std::move(cause)) {}
  explicit exception(error_info error, std::exception_ptr cause = nullptr)
      : error_(std::move(error)), cause_(std::move(cause)) {}
  const error_info& error() const { return error_; }
  std::exception_ptr cause() const { return cause_; }
  const char* what() const noexcept override { return error_.message().c_str(); }

 private:
  error_info error_;
  std::exception_ptr cause_;
};

namespace detail {

// Reading the value of a failed result, or the error of a successful one.
class bad_access : public std::exception {
 public:
  const char* what() const noexcept override { return "bad access"; }
};

template <typename T>
class basic_result {
 public:
  basic_result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  basic_result(error_info error) : error_(std::move(error)) {}  // NOLINT
  bool ok() const { return !error_.has_value(); }
  bool has_error() const { return error_.has_value(); }
  const T& value() const {
    if (!ok()) throw bad_access();
    return *value_;
  }
  const error_info& error() const {
    if (ok()) throw bad_access();
    return *error_;
  }
  // Raises the error as webview::exception.
  void ensure_ok() const {
    if (!ok()) throw exception(*error_);
  }

 private:
  std::optional<T> value_;
  std::optional<error_info> error_;
};

class noresult {
 public:
  noresult() = default;
  noresult(error_info error) : error_(std::move(error)) {}  // NOLINT
  bool ok() const { return !error_.has_value(); }
  bool has_error() const { return error_.has_value(); }
  const error_info& error() const {
    if (ok()) throw bad_access();
    return *error_;
  }
  void ensure_ok() const {
    if (!ok()) throw exception(*error_);
  }

 private:
  std::optional<error_info> error_;
};

}  // namespace detail

template <typename T>
using result = detail::basic_result<T>;
using noresult = detail::noresult;

}  // namespace webview
