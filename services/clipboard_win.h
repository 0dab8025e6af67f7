#pragma once
// The clipboard on the UI thread: CLIPWRITE, CLIPWATCH and the snapshot that
// the "clipboard" query answers. The clipboard is opened with the host window
// as owner and held only for the length of one call.
#include <string>

namespace mirelo {

// The "clipboard" answer (and writes or reuses the snapshot's PNG file).
std::string clipboard_snapshot_json();
// The "clipboard:count" answer; the clipboard is not opened.
std::string clipboard_count_json();

}  // namespace mirelo
