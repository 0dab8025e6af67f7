/*
 * Interprets the command line: picks the launch mode, fills the options by position and turns a
 * local path into a file URL. Index 0 of args is the program name, so a count of 3 means two real
 * arguments.
 */
#include "launcher/launch_options.h"

#include <cstring>

#include "wire/numbers.h"

namespace mirelo {

// The order of the tests matters: --spawn and --run apply from three entries up, but exactly three
// entries otherwise mean host mode, before --open is looked at.
LaunchMode select_mode(const std::vector<std::string>& args) {
  const size_t argc = args.size();
  auto first_is = [&](const char* word) { return argc >= 2 && args[1] == word; };
  if (argc == 4 && first_is("--embed-icon")) return LaunchMode::embed_icon;
  if (argc <= 2) return LaunchMode::usage;
  if (first_is("--spawn")) return LaunchMode::spawn;
  if (first_is("--run")) return LaunchMode::run;
  if (argc == 3) return LaunchMode::host;
  if (first_is("--open")) return LaunchMode::open;
  if (argc == 4 && first_is("--handoff")) return LaunchMode::handoff;
  return LaunchMode::host;
}

void parse_size(std::string_view text, int& width, int& height) {
  // A width that does not parse keeps its default and leaves an "x" in
  // front, so "x700" still sets the height.
  std::size_t pos = 0;
  // For "1024x700" the width scan stops at the "x" and the second scan reads 700. Without an "x"
  // the height stays unchanged.
  scan_int(text, pos, width);
  if (pos >= text.size() || text[pos] != 'x') return;
  ++pos;
  scan_int(text, pos, height);
}

bool is_remote_page(std::string_view page) {
  // Searching backwards from position 0 tests the prefix only. The comparison is case-sensitive.
  return page.rfind("http://", 0) == 0 || page.rfind("https://", 0) == 0;
}

LaunchOptions parse_launch_options(const std::vector<std::string>& args) {
  LaunchOptions options;
  if (args.size() > 1) options.page = args[1];
  if (args.size() > 2) options.pipe_name = args[2];
  if (args.size() > 3) options.title = args[3];
  if (args.size() > 4) parse_size(args[4], options.width, options.height);
  if (args.size() > 5) options.version = args[5];
  options.page_is_remote = is_remote_page(options.page);
  return options;
}

std::string usage_text(std::string_view program) {
  std::string p(program);
  return "usage: " + p + " <html-file-or-url> <pipe-name> [title] [WxH] [version]\n       " + p +
         " --embed-icon <exe> <png>\n";
}

std::string to_file_url(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  static const char kept[] = "/:-._~!$&'()*+,;=@";
  std::string slashed(path);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::string_view rest = slashed;
  // The prefix already ends in a slash, so one leading slash is dropped.
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::string url = "file:///";
  // Unsigned, so that bytes above 0x7F give a valid index into hex.
  for (unsigned char c : rest) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // strchr also finds the terminating zero, so a zero byte is excluded first.
    if (alnum || (c != 0 && std::strchr(kept, c) != nullptr)) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 0xF]);
    }
  }
  return url;
}

}  // namespace mirelo
