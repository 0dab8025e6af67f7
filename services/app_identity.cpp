/*
 * Turns a title into an application id by filtering it to a fixed character set, falling back on a
 * hash of the title when nothing is left or the result is too long; the shortcut name is derived
 * back from that id.
 */
#include "services/app_identity.h"

#include <cstdint>
#include <cstdio>

namespace mirelo {
namespace {

constexpr std::string_view kPrefix = "mirelo.";

bool kept(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// FNV-1a: short, stable across runs and builds, which the shortcut relies on.
std::string title_hash(std::string_view title) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : title) {
    hash ^= c;
    hash *= 16777619u;
  }
  // Eight hex digits and the terminating NUL.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
  return text;
}

}  // namespace

std::string make_app_id_text(std::string_view title) {
  std::string reduced;
  for (unsigned char c : title)
    if (kept(c)) reduced += static_cast<char>(c);
  if (reduced.empty()) reduced = title.empty() ? "app" : std::string("app-") + title_hash(title);
  if (kPrefix.size() + reduced.size() > kMaxAppIdLength) {
    const std::string tail = std::string("-") + title_hash(title);
    // The prefix takes 7 characters and the tail 9, so 112 of the reduced title stay and the id is
    // exactly 128 long.
    reduced.resize(kMaxAppIdLength - kPrefix.size() - tail.size());
    reduced += tail;
  }
  return std::string(kPrefix) + reduced;
}

std::string shortcut_name_for(std::string_view app_id) {
  return std::string(app_id.substr(app_id.substr(0, kPrefix.size()) == kPrefix ? kPrefix.size() : 0));
}

}  // namespace mirelo
