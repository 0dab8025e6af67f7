#pragma once
// Popups and new windows of every web view: the page's requests for a new
// window are refused and asked about (POPUPQ / POPUPR, 400 ms answer window),
// or, with the "window" policy, given a hidden popupN window of their own that
// the answer shows or closes; each settled question is reported with a POPUP
// line, and a popup window's caption follows its page's title.
// Call only from the UI thread: the question tables have no lock.

namespace mirelo {

// Puts the new-window and popup-title registrations into the per-web-view
// event hooks. Call once at start-up, before the first web view registers.
void install_popup_hooks();

}  // namespace mirelo
