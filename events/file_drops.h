#pragma once
// The DROP line and the word a page's drop script posts, without Windows.
#include <string>
#include <string_view>
#include <vector>

namespace mirelo {

// The web message the drop script posts along with the dropped files.
inline constexpr std::string_view kDropMessage = "mirelo-drop";

// "[" + each path (UTF-8) JSON-quoted, comma-separated + "]".
std::string drop_path_array(const std::vector<std::string>& paths);

// "DROP " + drop_path_array(paths).
std::string drop_line(const std::vector<std::string>& paths);

}  // namespace mirelo
