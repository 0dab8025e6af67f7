/*
 * Turns download events into backend lines and picks file names that clash with nothing. A name is
 * reserved under its case-folded path before the download writes to it and must be released when
 * the download ends; the file system check comes in as a callback, which keeps this code free of
 * Windows calls.
 */
#include "events/downloads.h"

#include <algorithm>

#include "wire/json_quote.h"

namespace mirelo {
namespace {

// Folds A to Z only; bytes of non-ASCII UTF-8 characters pass through unchanged.
std::string folded(const std::string& path) {
  std::string out = path;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

}  // namespace

DownloadPolicy parse_download_policy(const std::string& text) {
  if (text == "deny") return DownloadPolicy::deny;
  if (text == "ask") return DownloadPolicy::ask;
  return DownloadPolicy::automatic;
}

std::string download_line(const DownloadReport& r) {
  std::string line = "DOWNLOAD {\"id\":" + std::to_string(r.id) + ",\"url\":" + json_quote(r.url) +
                     ",\"filename\":" + json_quote(r.filename) +
                     ",\"path\":" + (r.path.empty() ? std::string("null") : json_quote(r.path)) + ",\"state\":\"" +
                     r.state + "\"";
  // A total of zero or less is written as -1: 500 bytes of an unknown total gives
  // "bytes":500,"total":-1.
  if (r.bytes >= 0)
    line += ",\"bytes\":" + std::to_string(r.bytes) + ",\"total\":" + std::to_string(r.total > 0 ? r.total : -1);
  if (!r.error.empty()) line += ",\"error\":" + json_quote(r.error);
  return line + "}";
}

std::string last_path_component(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string download_file_name(const std::string& default_path) {
  std::string name = last_path_component(default_path);
  return name.empty() ? "download" : name;
}

std::string DownloadNames::reserve_unique(const std::string& folder, const std::string& name,
                                          const EntryExists& exists) {
  // Splits at the last dot, so "a.tar.gz" is retried as "a.tar (2).gz".
  const size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string candidate = folder + "\\" + name;
  for (int n = 2; reserved(candidate) || exists(candidate); ++n) {
    // Reusing a taken name would overwrite a file: give none instead.
    if (n > kMaxSuffix) return std::string();
    candidate = folder + "\\" + stem + " (" + std::to_string(n) + ")" + extension;
  }
  taken_.insert(folded(candidate));
  return candidate;
}

void DownloadNames::release(const std::string& path) { taken_.erase(folded(path)); }

bool DownloadNames::reserved(const std::string& path) const { return taken_.count(folded(path)) != 0; }

bool ProgressThrottle::should_report(uint64_t now) {
  // After a report at 1000, 1249 is dropped and 1250 reported. reported_ lets the first call
  // through whatever the clock reads.
  if (reported_ && now - last_ < kIntervalMs) return false;
  reported_ = true;
  last_ = now;
  return true;
}

}  // namespace mirelo
