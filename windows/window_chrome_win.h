#pragma once
// CHROME: the decorations of a window after it exists (caption, caption
// buttons, menu bar, corners, page transparency, backdrop); DRAGWIN and
// RESIZEWIN: the system's own move and size loops, started for a page of a
// frameless window. Call only from the UI thread: the main window's chrome
// flags have no lock.

namespace mirelo {

// The main window's square corners were asked for (GET window state).
bool main_square_corners();

}  // namespace mirelo
