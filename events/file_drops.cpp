/*
 * Builds the DROP line's text: each path is quoted before joining, and an empty list still gives a
 * complete array, [].
 */
#include "events/file_drops.h"

#include "wire/json_quote.h"

namespace mirelo {

std::string drop_path_array(const std::vector<std::string>& paths) {
  std::string array = "[";
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) array += ',';
    array += json_quote(paths[i]);
  }
  array += ']';
  return array;
}

std::string drop_line(const std::vector<std::string>& paths) { return "DROP " + drop_path_array(paths); }

}  // namespace mirelo
