#pragma once
// Downloads of every web view: the browser's own download UI is suppressed
// and the policy (MIRELO_DOWNLOADS: deny, ask or automatic) decides where the
// file goes; every step is reported as a DOWNLOAD line.
// Call only from the UI thread: the counter and the names in flight have no lock.

namespace mirelo {

// Puts the DownloadStarting registration into the per-web-view event hooks.
// Call once at start-up, before the first web view registers.
void install_download_hooks();

}  // namespace mirelo
