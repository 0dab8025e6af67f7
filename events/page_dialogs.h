#pragma once
// What the page dialogs and permission answers decide without Windows: the
// caption of a page's dialog, the texts of the leave-page box, the fixed
// answers of PERMCHK and PERMREQ, and which pages may read the clipboard.
#include <string>
#include <string_view>

namespace mirelo {

// Host and non-default port of the page's origin ("h:8443" for
// "https://h:8443/x"); the application title when the origin has no host
// (file pages, about:blank, addresses without "://").
std::string page_dialog_caption(std::string_view page_uri, const std::string& app_title);

// The leave-page box: the page's text, or the browser's usual sentence when
// the page gives none, under a fixed caption.
inline constexpr std::string_view kLeavePageCaption = "Leave this page?";
std::string leave_page_text(const std::string& message);

// {"status":"granted"} for the permission names the launcher grants (exact
// bytes), {"status":"unsupported"} for every other name.
std::string permission_status_reply(std::string_view name);

// Whether a page at page_uri may read the clipboard without asking: only the
// application's own pages, those of the start page's origin and local file
// pages. start_uri is the address the main window was started on.
bool clipboard_read_granted(std::string_view page_uri, std::string_view start_uri);

}  // namespace mirelo
