#pragma once
// The portable side of downloads: the policy, the DOWNLOAD line, the choice of
// a file name that overwrites nothing, and the progress throttle.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace mirelo {

enum class DownloadPolicy { automatic, deny, ask };

// Exactly "deny" or exactly "ask"; every other text (the empty one included)
// saves automatically.
DownloadPolicy parse_download_policy(const std::string& text);

// One step of a download as the backend hears it. bytes < 0 leaves bytes and
// total out of the line; an empty path is written as null.
struct DownloadReport {
  uint32_t id = 0;
  std::string url, filename, path, state;
  int64_t bytes = -1, total = 0;
  std::string error;
};

// "DOWNLOAD {...}" without the line feed.
std::string download_line(const DownloadReport& report);

// The part after the last '\' or '/' (the whole text when there is none).
std::string last_path_component(const std::string& path);

// The name the download is reported under: the last component of the
// browser's default path, "download" when that is empty.
std::string download_file_name(const std::string& default_path);

// Names that downloads in flight have taken in the Downloads folder. A name
// counts as taken while its download runs, so two downloads of one name
// never share a file, and a name is never handed out when every suffix is
// taken. Call only from the UI thread: there is no lock.
class DownloadNames {
 public:
  using EntryExists = std::function<bool(const std::string& path)>;

  // The first of folder\name, folder\stem (2).ext, folder\stem (3).ext, ...
  // that neither exists nor is reserved, now reserved; empty when
  // kMaxSuffix is reached without a free one.
  std::string reserve_unique(const std::string& folder, const std::string& name, const EntryExists& exists);
  // The download that took path has ended (done, cancelled or failed).
  void release(const std::string& path);
  bool reserved(const std::string& path) const;

  static constexpr int kMaxSuffix = 9999;

 private:
  std::set<std::string> taken_;  // compared without ASCII case, as the file system does
};

// Progress is reported on the first notification and then at most once per
// interval (milliseconds of a monotonic clock).
class ProgressThrottle {
 public:
  static constexpr uint64_t kIntervalMs = 250;
  // True when a notification at `now` is to be reported (and counts as the last report).
  bool should_report(uint64_t now);

 private:
  bool reported_ = false;
  uint64_t last_ = 0;
};

}  // namespace mirelo
