/*
 * Finds a dialog of another process by polling the top-level windows, then reads, changes and
 * presses its controls through window messages. wait_for_dialog comes first: the handle it returns
 * is what the control functions take, together with a control id. No state is kept between calls.
 * json_string_of stands apart and needs no window.
 */
#include "testsupport/peer/dialog_driver.h"

#include <chrono>
#include <thread>

namespace mirelo::testsupport {
namespace {

struct Search {
  DWORD process_id;
  HWND found;
};

// Returning FALSE ends the enumeration at the first match. The result travels through
// search->found, which stays null when no window passes. A longer class name is cut to 15
// characters, so it cannot equal the 6 of #32770.
BOOL CALLBACK find_dialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[16] = {};
  if (pid == search->process_id && IsWindowVisible(window) && GetClassNameW(window, name, 16) &&
      wcscmp(name, L"#32770") == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND wait_for_dialog(DWORD process_id, Duration deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  do {
    Search search{process_id, nullptr};
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      // Visible comes before activation, and activation is where a message
      // box gets its labels: let the dialog settle into its modal loop first.
      if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process_id)) {
        WaitForInputIdle(process, 5000);
        CloseHandle(process);
      }
      return search.found;
    }
    // A window cannot be waited for on a handle: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return nullptr;
}

std::wstring control_text(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr) return {};
  const LRESULT length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  // One extra character for the terminator that WM_GETTEXT writes; its result does not count the
  // terminator, so the resize below drops it.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got));
  return text;
}

RECT control_rect(HWND dialog, int control_id) {
  RECT r{};
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr) return r;
  GetWindowRect(control, &r);
  // The RECT is converted as two points, left-top and right-bottom, from screen to client
  // coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool set_control_text(HWND dialog, int control_id, const std::wstring& text) {
  HWND control = GetDlgItem(dialog, control_id);
  return control && SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool press_button(HWND dialog, int control_id) {
  HWND button = GetDlgItem(dialog, control_id);
  // Posted, not sent, so the caller does not wait while the dialog handles the click.
  return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(control_id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

std::string json_string_of(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  std::string quoted(1, '"');
  // Bytes of a multi-byte UTF-8 sequence are 0x80 or above, so none of them is taken for a
  // backslash or a quote.
  for (char c : utf8) {
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace mirelo::testsupport
