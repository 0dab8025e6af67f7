#pragma once
// The tool modes of the executable: hand-off to a running instance, spawning,
// and icon embedding. Each returns the process exit code. `args` holds every
// argument including argv[0], converted to UTF-8.
#include <string>
#include <vector>

namespace mirelo {

int run_embed_icon(const std::string& exe_path, const std::string& png_path);
int run_open(const std::vector<std::string>& args);
int run_handoff(const std::vector<std::string>& args);
int run_spawn(const std::vector<std::string>& args);
int run_run(const std::vector<std::string>& args);

}  // namespace mirelo
