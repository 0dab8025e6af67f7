#pragma once
// The script FIND runs in a page: select the next match with window.find,
// then count the matches in the page's text and say which one is selected.
#include <string>
#include <string_view>

namespace mirelo {

// "(function(t,cs,fwd){...})(text,cs,fwd)" with the text as a JSON string.
std::string find_script(std::string_view text, bool case_sensitive, bool forward);

// What a FIND answers for the script's result as ExecuteScript gives it:
// the JSON itself, or {"found":false} for a failure, nothing or null.
std::string find_answer(bool succeeded, const char* result_json);

}  // namespace mirelo
