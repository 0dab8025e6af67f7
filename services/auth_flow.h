#pragma once
// AUTH apart from WinRT: the availability check, the verification step on the
// UI thread, and the one answer every request gets whatever happens. The
// platform seam starts the two asynchronous operations; their completions
// may come inside the start call, later, or on any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace mirelo {

// The outcome of one completed operation: `completed` when the operation
// existed, its status was Completed and GetResults succeeded; `value` is what
// GetResults wrote (the caller's default when it wrote nothing).
using AuthCompletion = std::function<void(bool completed, int value)>;

class AuthPlatform {
 public:
  virtual ~AuthPlatform() = default;
  // WinRT, its initialisation and the verifier's statics; false when any is
  // missing.
  virtual bool open() = 0;
  // False when the operation or its completion handler could not be set up;
  // `done` may still have run (a completion inside put_Completed).
  virtual bool check_availability(AuthCompletion done) = 0;
  virtual bool request_verification(const std::string& message, AuthCompletion done) = 0;
  // Runs step later on the UI thread.
  virtual void post_to_ui(std::function<void()> step) = 0;
};

// One request: answers {"ok":true} or {"ok":false} through send exactly once.
class AuthRequest {
 public:
  AuthRequest(std::string id, std::function<void(const std::string& id, bool ok)> send)
      : id_(std::move(id)), send_(std::move(send)) {}
  void answer_once(bool ok);

 private:
  std::string id_;
  std::function<void(const std::string&, bool)> send_;
  std::atomic<bool> answered_{false};
};

// The AUTH handler: Available is 0 and Verified 0; an empty reason shows
// "authenticate".
void start_auth(const std::shared_ptr<AuthPlatform>& platform, const std::string& id, const std::string& reason,
                std::function<void(const std::string& id, bool ok)> send);

}  // namespace mirelo
