#pragma once
// The navigation lines and decisions that need no Windows: which navigations
// are asked, the NAV and NAVQ lines, the answer words of NAVR and the error
// texts of failed loads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

enum class NavAnswer { allow, deny, open_externally };

// The action word of a NAVR line: "deny", exactly "external", anything else allows.
NavAnswer parse_nav_answer(std::string_view action);

// A NAV line is only sent for the empty URL, "about:blank", and http, https
// and file addresses; nullopt for every other address (data:, blob:, ...).
std::optional<std::string> nav_line(const std::string& window, std::string_view kind, const std::string& url,
                                    const std::string& error = {});

// "NAVQ n1 main\thttps://x/\tmain"; the target is "main" for a document
// navigation and empty for an external-scheme launch.
std::string navq_line(const std::string& question_id, const std::string& window, const std::string& url,
                      std::string_view target);

// Whether a starting navigation is asked: http and https addresses that are
// not a back or forward step.
bool navigation_is_asked(std::string_view url, bool back_or_forward);

// The error text of a failed load by its web error status; empty for the
// statuses that stay silent (9 aborted and 14 cancelled: the navigations
// cancelled to ask a question end that way).
std::string nav_error_text(int status);

// An approved navigation is the re-issued one only within this many
// milliseconds of its approval.
inline constexpr uint64_t kApprovalValidMs = 10000;
bool approval_still_valid(uint64_t approved_at, uint64_t now);

}  // namespace mirelo
