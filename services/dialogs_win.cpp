// DLG: message boxes with the backend's button labels, the prompt dialog and
// the shell's file dialogs. Every dialog is application-modal to the host
// window and runs on the UI thread; the answer goes through answer_request.
#include <windows.h>

#include <shobjidl.h>

#include <string>
#include <vector>

#include "launcher/state_win.h"
#include "services/dialog_layout.h"
#include "services/prompt_dialog_win.h"
#include "wire/command_handlers_win.h"
#include "wire/page_bridge_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

constexpr wchar_t kWidthProp[] = L"mirelo.msgbox.width";
constexpr wchar_t kProcProp[] = L"mirelo.msgbox.proc";

// One relabelled message box, on the stack of its handler.
struct MsgBoxLabels {
  std::wstring ok, cancel;
  // Set at the first activation, so that a box that is activated again isn't relabelled and
  // widened a second time.
  bool applied = false;
};
// The box being relabelled; the hook reads it. UI thread only.
MsgBoxLabels *g_current_labels = nullptr;

// Copies unit for unit, which is lossless because wchar_t is 16 bits wide on Windows.
std::wstring as_wide(const std::u16string &text) { return std::wstring(text.begin(), text.end()); }
std::u16string as_u16(const std::wstring &text) { return std::u16string(text.begin(), text.end()); }

std::wstring label_or_empty(const std::string &label) { return as_wide(button_label(as_u16(widen(label)), u"")); }

// Replaces the window procedure of a box that had to grow. The previous procedure handles the
// message first; this one then only paints the added strip or cleans up.
LRESULT CALLBACK msgbox_paint_proc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(box, kProcProp));
  const LRESULT result =
      previous ? CallWindowProcW(previous, box, message, wparam, lparam) : DefWindowProcW(box, message, wparam, lparam);
  if (message == WM_PAINT) {
    const int width = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(box, kWidthProp)));
    RECT client{};
    GetClientRect(box, &client);
    if (width > 0 && width < client.right) {
      // The added strip repeats the last column, so the box's bands run on.
      if (HDC dc = GetDCEx(box, nullptr, DCX_CACHE | DCX_CLIPCHILDREN)) {
        // With an old width of 300 and a client width of 360, column 299 is stretched over
        // 300..359. The box's own WM_PAINT has already validated the update region, so the strip
        // is drawn through a separate DC, and DCX_CLIPCHILDREN keeps it off the buttons.
        StretchBlt(dc, width, 0, client.right - width, client.bottom, dc, width - 1, 0, 1, client.bottom, SRCCOPY);
        ReleaseDC(box, dc);
      }
    }
  } else if (message == WM_NCDESTROY) {
    // WM_NCDESTROY is the last message a window gets, so no later one can miss the stored
    // procedure.
    RemovePropW(box, kWidthProp);
    RemovePropW(box, kProcProp);
  }
  return result;
}

// Sets the labels, then gives the buttons one common width that fits the longest text. The right
// edge of the row stays where it is; if the row no longer fits on the left, the box itself grows.
void widen_msgbox_buttons(HWND box, const MsgBoxLabels &labels) {
  HWND first = GetDlgItem(box, IDOK);
  HWND second = GetDlgItem(box, IDCANCEL);
  // A box with a single button may have it under IDCANCEL. That button then takes the ok label.
  if (first == nullptr) {
    first = second;
    second = nullptr;
  }
  struct Button {
    HWND window;
    const std::wstring *label;
    RECT rect;
  };
  std::vector<Button> buttons;
  if (first) buttons.push_back({first, &labels.ok, {}});
  if (second) buttons.push_back({second, &labels.cancel, {}});
  if (buttons.empty()) return;

  HDC dc = GetDC(box);
  // A new DC starts with the system font, so the text has to be measured in the font of the box.
  // The old font goes back in before the DC is released.
  HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
  int needed = 0;
  for (Button &b : buttons) {
    // A button without a label of its own keeps the system's text, which is measured all the same.
    if (!b.label->empty()) SetWindowTextW(b.window, b.label->c_str());
    wchar_t text[257] = {};
    GetWindowTextW(b.window, text, 256);
    RECT measured{};
    // DT_CALCRECT measures without drawing. Prefix handling stays on, so a doubled "&" counts as
    // the one that is shown.
    DrawTextW(dc, text, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    needed = std::max<int>(needed, measured.right - measured.left + 24);
    GetWindowRect(b.window, &b.rect);
    // GetWindowRect gives screen coordinates, while the layout below works in those of the box's
    // client area.
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT *>(&b.rect), 2);
  }
  SelectObject(dc, old_font);
  ReleaseDC(box, dc);

  // The texts are already set at this point, so buttons that are wide enough need nothing more.
  if (buttons[0].rect.right - buttons[0].rect.left >= needed) return;
  const int count = static_cast<int>(buttons.size());
  const int gap = count == 2 ? buttons[1].rect.left - buttons[0].rect.right : 0;
  const int right = buttons.back().rect.right;
  // With a right edge of 340, two buttons of 120 and a gap of 10, the row starts at 340 - 250 =
  // 90.
  int new_left = right - (count * needed + gap);
  RECT client{};
  GetClientRect(box, &client);
  const int margin = client.right - right;
  // The margin on the right also serves as the least margin on the left. With a client width of
  // 360 and a right edge of 340 it is 20. Two buttons of 180 with a gap of 10 would start at -30,
  // so d is 50: the box becomes 410 wide, and the row runs from 20 to 390, again 20 from the edge.
  if (new_left < margin) {
    SetPropW(box, kWidthProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(client.right)));
    // Both properties must be in place before the procedure is swapped, because msgbox_paint_proc
    // looks them up from its first message on. The width has to be taken before the box is
    // resized.
    SetPropW(box, kProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtrW(box, GWLP_WNDPROC)));
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&msgbox_paint_proc));
    const int d = margin - new_left;
    RECT outer{};
    GetWindowRect(box, &outer);
    // Moving left by half the growth keeps the box centred where it was.
    SetWindowPos(box, nullptr, outer.left - d / 2, outer.top, outer.right - outer.left + d, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    new_left = margin;
  }
  for (const Button &b : buttons) {
    SetWindowPos(b.window, nullptr, new_left, b.rect.top, needed, b.rect.bottom - b.rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    new_left += needed + gap;
  }
}

// Catches the message box as it is about to be activated, when its buttons exist and can be
// measured.
LRESULT CALLBACK msgbox_cbt_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && g_current_labels && !g_current_labels->applied) {
    HWND window = reinterpret_cast<HWND>(wparam);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // Other windows of this thread can be activated while the hook is set; only the dialog class
    // is relabelled.
    if (wcscmp(name, L"#32770") == 0) {
      // Marked before the work, so that an activation during the resizing doesn't start it again.
      g_current_labels->applied = true;
      widen_msgbox_buttons(window, *g_current_labels);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// The values are message, detail, ok label and cancel label. An alert answers "true" however it
// was closed; a confirm does so only for IDOK, so Escape or a box that failed to open gives
// "false".
std::string show_message_box(const DialogRecord &rec, bool confirm) {
  auto arg = [&](size_t i) -> const std::string & {
    // The lambda returns a reference, so the empty string must outlive the call.
    static const std::string empty;
    return i < rec.values.size() ? rec.values[i] : empty;
  };
  const std::string &title = state().title;
  const std::wstring text = widen(dialog_message_text(arg(0), arg(1), title));
  const std::wstring caption = widen(title);
  const UINT type = confirm ? 0x21 : 0x40;
  HWND owner = state().host_window;
  // An alert never uses a cancel label, even if one was sent. The conditional yields a temporary,
  // which this reference keeps alive until the function returns.
  const std::string &cancel_label = confirm ? arg(3) : std::string();
  int chosen = 0;
  if (arg(2).empty() && cancel_label.empty()) {
    chosen = MessageBoxW(owner, text.c_str(), caption.c_str(), type);
  } else {
    MsgBoxLabels labels{label_or_empty(arg(2)), label_or_empty(cancel_label)};
    // MessageBoxW runs a message loop, so another box can open before this one closes. Saving and
    // restoring the pointer gives the outer box its labels back.
    MsgBoxLabels *saved = g_current_labels;
    g_current_labels = &labels;
    // Limited to this thread. If the hook can't be set, the box still appears, with the system's
    // labels.
    HHOOK hook = SetWindowsHookExW(WH_CBT, msgbox_cbt_hook, nullptr, GetCurrentThreadId());
    chosen = MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    if (hook) UnhookWindowsHookEx(hook);
    g_current_labels = saved;
  }
  if (!confirm) return "true";
  return chosen == IDOK ? "true" : "false";
}

// The prompt's label and text going in, the accepted text coming out.
struct PromptState {
  std::wstring label, text;
  // Stays false on Cancel and also when the dialog can't be created, so both count as no answer.
  bool accepted = false;
};

INT_PTR CALLBACK prompt_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Only WM_INITDIALOG brings the PromptState pointer; it is stored in the window for the
    // WM_COMMAND messages that come later.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
    auto *prompt = reinterpret_cast<PromptState *>(lparam);
    SetDlgItemTextW(dialog, 100, prompt->label.c_str());
    SetDlgItemTextW(dialog, 101, prompt->text.c_str());
    SendDlgItemMessageW(dialog, 101, EM_SETSEL, 0, -1);
    SetFocus(GetDlgItem(dialog, 101));
    // FALSE tells the dialog manager that the focus is already set. TRUE would let it move the
    // focus to a control of its own choice.
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  auto *prompt = reinterpret_cast<PromptState *>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (LOWORD(wparam) == IDOK && prompt) {
    // Read at its full length: a pasted text may be far longer than any
    // fixed buffer.
    HWND edit = GetDlgItem(dialog, 101);
    const int length = GetWindowTextLengthW(edit);
    // One unit more than the text, since GetWindowTextW also writes the terminator. The resize
    // below cuts it off again and copes with a text shorter than announced.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    prompt->text = std::move(text);
    prompt->accepted = true;
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  // The dialog manager sends IDCANCEL for Escape and the close box too, so they end here like the
  // Cancel button.
  if (LOWORD(wparam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

std::string show_prompt(const DialogRecord &rec) {
  auto arg = [&](size_t i) { return i < rec.values.size() ? rec.values[i] : std::string(); };
  const std::string &title = state().title;
  const std::optional<std::wstring> entered =
      run_prompt_dialog({state().host_window, widen(title), widen(arg(0).empty() ? title : arg(0)), widen(arg(1)),
                         widen(arg(2)), widen(arg(3))});
  // Accepting an empty field answers "" as a JSON string, which keeps it apart from the null of a
  // cancelled prompt.
  return entered ? path_answer(narrow(*entered)) : "null";
}

// An item without a file system path gives nullopt. The path string belongs to the caller and is
// freed after the conversion.
std::optional<std::string> item_path(IShellItem *item) {
  wchar_t *path = nullptr;
  if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
  std::string out = narrow(path);
  CoTaskMemFree(path);
  return out;
}

// Cancelling and a failure to create the dialog both answer "null". A kind other than "save",
// "dir" and "openmulti" picks one existing item through the open dialog.
std::string show_file_dialog(const DialogRecord &rec) {
  const std::string &kind = rec.kind;
  const bool save = kind == "save", folder = kind == "dir", multi = kind == "openmulti";
  IFileDialog *dialog = nullptr;
  if (FAILED(CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileDialog, reinterpret_cast<void **>(&dialog))) ||
      dialog == nullptr)
    return "null";
  FILEOPENDIALOGOPTIONS options = 0;
  // The options are added to the dialog's defaults, which setting them from zero would drop.
  dialog->GetOptions(&options);
  if (folder) options |= FOS_PICKFOLDERS;
  if (multi) options |= FOS_ALLOWMULTISELECT;
  dialog->SetOptions(options);
  const std::string a0 = rec.values.empty() ? std::string() : rec.values[0];
  if (!folder && !a0.empty()) {
    const FileTypes types = file_types(a0);
    if (!types.pattern.empty()) {
      const std::wstring pattern = widen(types.pattern);
      const COMDLG_FILTERSPEC specs[] = {{pattern.c_str(), pattern.c_str()}, {L"All files", L"*.*"}};
      dialog->SetFileTypes(2, specs);
      // File type indexes start at 1, so this picks the pattern and not "All files".
      dialog->SetFileTypeIndex(1);
      if (save) dialog->SetDefaultExtension(widen(types.default_extension).c_str());
    }
  }
  if (save && rec.values.size() > 1 && !rec.values[1].empty()) dialog->SetFileName(widen(rec.values[1]).c_str());
  std::string answer = "null";
  if (SUCCEEDED(dialog->Show(state().host_window))) {
    if (multi) {
      IFileOpenDialog *open = nullptr;
      IShellItemArray *items = nullptr;
      if (SUCCEEDED(dialog->QueryInterface(IID_IFileOpenDialog, reinterpret_cast<void **>(&open))) && open &&
          SUCCEEDED(open->GetResults(&items)) && items) {
        DWORD count = 0;
        items->GetCount(&count);
        std::vector<std::string> paths;
        for (DWORD i = 0; i < count; ++i) {
          IShellItem *item = nullptr;
          if (FAILED(items->GetItemAt(i, &item)) || item == nullptr) continue;
          // Items without a path are left out, so the array may be shorter than the selection, or
          // even empty.
          if (auto path = item_path(item)) paths.push_back(std::move(*path));
          item->Release();
        }
        answer = paths_answer(paths);
      }
      // Released outside the condition, because the interface may have been obtained even though
      // GetResults failed.
      if (items) items->Release();
      if (open) open->Release();
    } else {
      IShellItem *item = nullptr;
      if (SUCCEEDED(dialog->GetResult(&item)) && item) {
        answer = path_answer(item_path(item));
        item->Release();
      }
    }
  }
  dialog->Release();
  return answer;
}

}  // namespace

std::optional<std::wstring> run_prompt_dialog(const PromptRequest &request) {
  PromptState prompt{request.label, request.text};
  const std::u16string ok = button_label(as_u16(request.ok_label), u"OK");
  const std::u16string cancel = button_label(as_u16(request.cancel_label), u"Cancel");
  const std::vector<uint16_t> dialog_template = build_prompt_template(as_u16(request.caption), ok, cancel);
  // Returns only when the dialog has closed, so the template and the PromptState can live on this
  // stack frame.
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE *>(dialog_template.data()),
                          request.owner, prompt_dialog_proc, reinterpret_cast<LPARAM>(&prompt));
  if (!prompt.accepted) return std::nullopt;
  // A member isn't moved implicitly on return; without std::move the text would be copied.
  return std::move(prompt.text);
}

void run_command(Engine *, DialogRecord &rec) {
  std::string answer;
  if (rec.kind == "alert" || rec.kind == "confirm") {
    answer = show_message_box(rec, rec.kind == "confirm");
  } else if (rec.kind == "prompt") {
    answer = show_prompt(rec);
  } else {
    // Takes in every kind not named above, so a new kind needs its own branch before this one.
    answer = show_file_dialog(rec);
  }
  answer_request(rec.id, false, answer);
}

}  // namespace mirelo
