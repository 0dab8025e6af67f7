#pragma once
// The command line: which mode the executable runs in, and the hosting mode's
// options. Portable, so that the rules are tested natively.
#include <string>
#include <string_view>
#include <vector>

namespace mirelo {

enum class LaunchMode { usage, embed_icon, spawn, run, host, open, handoff };

// Mode selection over every argument including argv[0].
LaunchMode select_mode(const std::vector<std::string>& args);

struct LaunchOptions {
  std::string page;
  std::string pipe_name;
  std::string title = "mirelo";
  int width = 960;
  int height = 640;
  std::string version = "0.0.0";
  bool page_is_remote = false;
};

// An http:// or https:// page is loaded as it is; anything else is a path.
bool is_remote_page(std::string_view page);

// The hosting mode's options from argv (argv[1] page, argv[2] pipe, then
// title, size and version when present).
LaunchOptions parse_launch_options(const std::vector<std::string>& args);

// "WxH" read leniently: a part that does not parse keeps its default, so
// "1200" gives 1200 x default and "x700" default x 700.
void parse_size(std::string_view text, int& width, int& height);

// The usage text, with argv[0] in both places.
std::string usage_text(std::string_view program);

// A file path as a percent-encoded file URL: backslashes become slashes, one
// leading slash is dropped, unreserved bytes are kept and every other byte
// becomes %XX.
std::string to_file_url(std::string_view path);

}  // namespace mirelo
