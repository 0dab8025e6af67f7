/*
 * Puts navigation events into NAV and NAVQ lines and holds the rules around them: which URLs are
 * reported, which navigations need an answer, how an answer is read and how long an approval
 * lasts. The functions keep no state, so the caller supplies the ids and times.
 */
#include "events/navigation.h"

#include "wire/json_quote.h"

namespace mirelo {
namespace {
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
}  // namespace

// Unknown or empty answers count as allow.
NavAnswer parse_nav_answer(std::string_view action) {
  if (action == "deny") return NavAnswer::deny;
  if (action == "external") return NavAnswer::open_externally;
  return NavAnswer::allow;
}

// An empty URL is still reported, while one with another scheme, such as data:, gives no line.
std::optional<std::string> nav_line(const std::string& window, std::string_view kind, const std::string& url,
                                    const std::string& error) {
  if (!url.empty() && url != "about:blank" && !starts_with(url, "http://") && !starts_with(url, "https://") &&
      !starts_with(url, "file://"))
    return std::nullopt;
  std::string line = "NAV {\"window\":" + json_quote(window) + ",\"kind\":\"";
  line += kind;
  line += "\",\"url\":" + json_quote(url);
  if (!error.empty()) line += ",\"error\":" + json_quote(error);
  line += "}";
  return line;
}

std::string navq_line(const std::string& question_id, const std::string& window, const std::string& url,
                      std::string_view target) {
  std::string line = "NAVQ " + question_id + " " + window + "\t" + url + "\t";
  line += target;
  return line;
}

bool navigation_is_asked(std::string_view url, bool back_or_forward) {
  return !back_or_forward && (starts_with(url, "http://") || starts_with(url, "https://"));
}

std::string nav_error_text(int status) {
  switch (status) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return "certificate error";
    case 7:
      return "timeout";
    case 8:
      return "invalid server response";
    case 9:
    case 14:
      // An empty text makes nav_line leave out the error field.
      return {};
    case 10:
      return "connection reset";
    case 11:
      return "internet disconnected";
    case 12:
      return "cannot connect";
    case 13:
      return "host name not resolved";
    default:
      return "web error " + std::to_string(status);
  }
}

bool approval_still_valid(uint64_t approved_at, uint64_t now) {
  // The first test keeps the unsigned subtraction from wrapping when now lies before the approval;
  // an age of exactly kApprovalValidMs is still valid.
  return now >= approved_at && now - approved_at <= kApprovalValidMs;
}

}  // namespace mirelo
