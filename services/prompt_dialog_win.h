#pragma once
// The prompt dialog: one label, one text field, OK and Cancel. DLG's prompt
// and a page's window.prompt both show it.
#include <windows.h>

#include <optional>
#include <string>

namespace mirelo {

struct PromptRequest {
  HWND owner = nullptr;
  std::wstring caption, label, text;
  // Button labels; empty ones keep "OK" and "Cancel".
  std::wstring ok_label, cancel_label;
};

// Modal: the UI loop keeps running inside. The entered text when the user
// accepts, nullopt when the dialog is cancelled or closed.
std::optional<std::wstring> run_prompt_dialog(const PromptRequest& request);

}  // namespace mirelo
