#pragma once
// The tool modes of the executable: hand-off to a running instance, spawning,
// and icon embedding. Each returns the process exit code. `args` holds every
// argument including argv[0], converted to UTF-8.
#include <windows.h>

#include <string>
#include <vector>

namespace mirelo {

int run_embed_icon(const std::string& exe_path, const std::string& png_path);
int run_open(const std::vector<std::string>& args);
int run_handoff(const std::vector<std::string>& args);
int run_spawn(const std::vector<std::string>& args);
int run_run(const std::vector<std::string>& args);

// How --run puts its suspended child into the kill-on-close job:
// AssignProcessToJobObject unless a test program links in another (Windows
// offers no way to make the real call fail on demand). Nothing read at run
// time reaches it. Null means AssignProcessToJobObject.
using JobAssignment = BOOL(WINAPI*)(HANDLE job, HANDLE process);
void set_job_assignment(JobAssignment assign);

}  // namespace mirelo
