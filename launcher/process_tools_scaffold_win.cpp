// Scaffold until the process tools land.
#include "launcher/process_tools_win.h"

namespace mirelo {
int run_embed_icon(const std::string&, const std::string&) { return 1; }
int run_open(const std::vector<std::string>&) { return 1; }
int run_handoff(const std::vector<std::string>&) { return 1; }
int run_spawn(const std::vector<std::string>&) { return 1; }
int run_run(const std::vector<std::string>&) { return 1; }
}  // namespace mirelo
