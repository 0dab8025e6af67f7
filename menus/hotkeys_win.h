#pragma once
// Global hotkeys (HKREG, HKUNREG), typed key combinations (KEYSTROKE) and
// the edit roles, which type their standard shortcut so that the focused web
// view performs the edit itself. Call only from the UI thread: the hotkey
// table has no lock.
#include <cstdint>
#include <string>

#include "menus/key_names.h"

namespace mirelo {

// Presses and releases the combination as one SendInput batch; true when
// every input was inserted.
bool send_key_combo(const KeyStrokes& keys);
// A role of the edit-role table (exact name); any other name does nothing.
void perform_edit_role(const std::string& role);

// Routes edit-role entries to perform_edit_role and lets key combinations
// name single characters through the keyboard layout.
void install_hotkey_features();

}  // namespace mirelo
