#pragma once
// The text rules of the page bridge: call ids, the origin appended to a call's
// arguments, and where an answer goes. The Win32 side applies them.
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

// A main-window call id: 1 to 64 hexadecimal digits.
bool is_main_call_id(std::string_view id);

// The marker a recorded page message holds when it carries this call id.
std::string call_id_marker(std::string_view id);

// True when a call's argument text is a JSON array (or absent). Anything else
// would let the page choose what the backend takes as the origin.
bool is_argument_array(std::string_view args);

// Appends the origin as the last array element: "[a]" + o gives "[a,o]",
// "[]" (or brackets around white space) gives "[o]". Text that is not an
// array ending in "]" is returned unchanged.
std::string append_origin(std::string_view args, std::string_view origin);

// True only when the call's payload (the first argument, the JSON text of
// {method, params}) names its method plainly and that method is not a
// "secrets." one, whose arguments hold the secret. A method the scanner cannot
// read (an escape it does not decode, a payload that is not a string) might
// be anything, so it is not safe to print either.
bool is_printable_call(std::string_view args);

// Where an answer for an id goes.
struct AnswerTarget {
  enum Kind { backend_query, secondary_window, main_window, ignored } kind = ignored;
  std::string window;  // secondary_window
  std::string number;  // the digits of a backend query, or the secondary seq
};
AnswerTarget classify_answer_id(std::string_view id);

// "window.__mireloResolve(n,true|false,"json")" for a secondary window.
std::string secondary_resolve_script(std::string_view seq, bool failed, std::string_view json);

// The CALL line for a secondary window's message "{seq}:{payload}" (seq of 1
// to 15 digits); nothing for any other message.
std::optional<std::string> secondary_call_line(std::string_view window_id, std::string_view message,
                                               std::string_view origin);

}  // namespace mirelo
