#pragma once
// The portable half of DLG: the message text, button labels, the in-memory
// prompt dialog template, the file-type pattern and the answers.
// dialogs_win.cpp shows the dialogs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo {

// The body of an alert or confirm box: the message (the title when empty),
// then an empty line and the detail when there is one.
std::string dialog_message_text(std::string_view message, std::string_view detail, std::string_view title);

// A button label shown literally: every "&" doubled, so none marks a mnemonic.
// An empty label gives `fallback` unchanged.
std::u16string button_label(std::u16string_view label, std::u16string_view fallback);

// Width of a prompt button in dialog units: 4 per UTF-16 unit + 12, kept
// within 50..108.
int prompt_button_width(size_t label_length);

// The prompt dialog as a DLGTEMPLATE with its four items (label 100, edit 101,
// OK 1, Cancel 2), as 16-bit words; every item starts on a 4-byte boundary of
// the template.
std::vector<uint16_t> build_prompt_template(std::u16string_view caption, std::u16string_view ok_label,
                                            std::u16string_view cancel_label);

// The file-type filter of the file dialogs: "*.md;*.txt" from "md,,txt" and
// the first extension as the default one; both empty when no piece is.
struct FileTypes {
  std::string pattern;
  std::string default_extension;
};
FileTypes file_types(std::string_view list);

// Answers: a path as a JSON string or null; several as a JSON array.
std::string path_answer(const std::optional<std::string> &path);
std::string paths_answer(const std::vector<std::string> &paths);

}  // namespace mirelo
