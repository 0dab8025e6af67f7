// Arms the dialog test hook, then shows one dialog and prints how it ended:
// "result <id>" where id is the button the dialog was ended with, or 99 when
// it was closed with WM_CLOSE. The hook runs only with MIRELO_TEST_AUTODLG set;
// without it the dialog stays until the test gives up on the program.
//   autodlg_probe box-okcancel | box-ok        a message box with those buttons
//   autodlg_probe dialog-none | dialog-cancel  a dialog with no button or only Cancel
// For the dialogs the line also says whether the WM_COMMAND carried the
// button's own handle: "result 2 handle 1".
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "launcher/startup_win.h"

namespace {

struct Outcome {
  int result = 0;
  bool with_handle = false;
  bool done = false;
};
Outcome g_outcome;

INT_PTR CALLBACK probe_dialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && HIWORD(wparam) == 0) {
    const int id = LOWORD(wparam);
    g_outcome = {id, reinterpret_cast<HWND>(lparam) == GetDlgItem(dialog, id) && lparam != 0, true};
    DestroyWindow(dialog);
    return TRUE;
  }
  if (message == WM_CLOSE) {
    g_outcome = {99, false, true};
    DestroyWindow(dialog);
    return TRUE;
  }
  return FALSE;
}

int run_dialog(bool with_cancel) {
  // Shown only once its button exists: the hook must never see it half made.
  HWND dialog = CreateWindowExW(0, L"#32770", L"probe", WS_POPUP | WS_CAPTION, 50, 50, 300, 150, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (dialog == nullptr) return 2;
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&probe_dialog));
  if (with_cancel)
    CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, dialog,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), GetModuleHandleW(nullptr), nullptr);
  ShowWindow(dialog, SW_SHOW);
  MSG message;
  while (!g_outcome.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  std::printf("result %d handle %d\n", g_outcome.result, g_outcome.with_handle ? 1 : 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 2) return 2;
  const std::wstring kind = argv[1];
  mirelo::autodlg_arm();
  int code = 0;
  if (kind == L"box-okcancel" || kind == L"box-ok") {
    const int result = MessageBoxW(nullptr, L"probe", L"probe", kind == L"box-ok" ? MB_OK : MB_OKCANCEL);
    std::printf("result %d\n", result);
  } else if (kind == L"dialog-none" || kind == L"dialog-cancel") {
    code = run_dialog(kind == L"dialog-cancel");
  } else {
    code = 2;
  }
  std::fflush(stdout);
  return code;
}
