#pragma once
// Diagnostics: single lines on standard error. Every "launcher: ..." line goes
// through here so that the debug switch is honoured in one place.

namespace mirelo {

// True when MIRELO_LAUNCHER_DEBUG is present; set once at start-up.
bool launcher_debug();
void set_launcher_debug(bool on);

// Writes "launcher: " + the formatted text to standard error and flushes.
// The text carries its own trailing newline, as the messages are specified.
void diag(const char* format, ...) __attribute__((format(printf, 1, 2)));

// diag() only when launcher_debug() is set.
void debug_diag(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The drag-and-drop and window-background traces: "dragdbg: " + text + a
// newline, flushed, only when launcher_debug() is set.
void drag_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mirelo
