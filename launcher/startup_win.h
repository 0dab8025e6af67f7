#pragma once
// The hosting mode: connect the backend pipe, greet, create the main window
// (or the hidden host window), start the reader and run the UI loop.
#include <string>
#include <vector>

namespace mirelo {

// Runs the hosting mode; returns only for the early exits (1 or 3). A normal
// end leaves the process through ExitProcess(0).
int run_hosting(const std::vector<std::string>& args);

// The dialog test hook: with MIRELO_TEST_AUTODLG set, a thread that confirms
// or cancels this process's message boxes and dialogs.
void autodlg_arm();

}  // namespace mirelo
