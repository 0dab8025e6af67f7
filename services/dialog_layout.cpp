/*
 * Prepares what the dialogs show and answer as plain strings and 16-bit words, without any window
 * calls. build_prompt_template is the centre: it takes its button widths from prompt_button_width,
 * writes the header words and then appends the items through put_item, which pads and writes one
 * item at a time. The order of these writes is the binary format itself, so moving one breaks the
 * template. The other functions are independent of each other, and none keeps state.
 */
#include "services/dialog_layout.h"

#include <algorithm>

#include "services/clipboard_formats.h"
#include "wire/json_quote.h"

namespace mirelo {
namespace {

// Low word first, as a little-endian DWORD lies in memory: 0x80C808C0 becomes 0x08C0, 0x80C8.
void put_dword(std::vector<uint16_t> &out, uint32_t v) {
  out.push_back(static_cast<uint16_t>(v & 0xFFFF));
  out.push_back(static_cast<uint16_t>(v >> 16));
}

void put_text(std::vector<uint16_t> &out, std::u16string_view text) {
  for (char16_t c : text) out.push_back(static_cast<uint16_t>(c));
  out.push_back(0);
}

struct PromptItem {
  uint32_t style;
  int16_t x, y, cx, cy;
  uint16_t id;
  uint16_t atom;
  std::u16string_view text;
};

void put_item(std::vector<uint16_t> &out, const PromptItem &item) {
  // Alignment is counted in words from the start of the vector, so the vector must hold the whole
  // template from its first word. At 5 words one zero is added and the item starts at word 6, byte
  // 12.
  if (out.size() % 2 != 0) out.push_back(0);  // DLGITEMTEMPLATE is DWORD-aligned
  put_dword(out, item.style);
  put_dword(out, 0);  // extended style
  for (int16_t v : {item.x, item.y, item.cx, item.cy}) out.push_back(static_cast<uint16_t>(v));
  out.push_back(item.id);
  // This word says that an atom follows in place of a class name.
  out.push_back(0xFFFF);
  out.push_back(item.atom);
  put_text(out, item.text);
  out.push_back(0);  // no creation data
}

}  // namespace

std::string dialog_message_text(std::string_view message, std::string_view detail, std::string_view title) {
  std::string text(message.empty() ? title : message);
  if (!detail.empty()) text.append("\n\n").append(detail);
  return text;
}

std::u16string button_label(std::u16string_view label, std::u16string_view fallback) {
  if (label.empty()) return std::u16string(fallback);
  std::u16string out;
  for (char16_t c : label) {
    out.push_back(c);
    if (c == u'&') out.push_back(u'&');
  }
  return out;
}

int prompt_button_width(size_t label_length) {
  // The cap keeps the product well inside int. It changes no result, since 24 units already reach
  // the upper limit of 108.
  const size_t wide = std::min<size_t>(label_length, 1000);
  return std::clamp(static_cast<int>(4 * wide + 12), 50, 108);
}

std::vector<uint16_t> build_prompt_template(std::u16string_view caption, std::u16string_view ok_label,
                                            std::u16string_view cancel_label) {
  const int16_t ok_w = static_cast<int16_t>(prompt_button_width(ok_label.size()));
  const int16_t cancel_w = static_cast<int16_t>(prompt_button_width(cancel_label.size()));
  std::vector<uint16_t> out;
  put_dword(out, 0x80C808C0);  // WS_POPUP | WS_CAPTION | WS_SYSMENU |
                               // DS_MODALFRAME | DS_SETFONT | DS_CENTER
  put_dword(out, 0);
  // Must equal the number of put_item calls below.
  out.push_back(4);  // items
  for (int16_t v : {0, 0, 240, 78}) out.push_back(static_cast<uint16_t>(v));
  out.push_back(0);  // no menu
  out.push_back(0);  // default dialog class
  put_text(out, caption);
  // Point size and typeface belong in the template only because the style has DS_SETFONT.
  out.push_back(9);
  put_text(out, u"Segoe UI");
  put_item(out, {0x50000000, 8, 8, 224, 18, 100, 0x0082, u""});
  put_item(out, {0x50810080, 8, 30, 224, 13, 101, 0x0081, u""});
  // The buttons end at 232, the right edge of the edit field (8 + 224), with 4 units between them.
  // Two buttons of 50 take 128..178 and 182..232; two of 108 still start at 12, inside the dialog.
  put_item(out, {0x50010001, static_cast<int16_t>(228 - ok_w - cancel_w), 56, ok_w, 14, 1, 0x0080, ok_label});
  put_item(out, {0x50010000, static_cast<int16_t>(232 - cancel_w), 56, cancel_w, 14, 2, 0x0080, cancel_label});
  return out;
}

FileTypes file_types(std::string_view list) {
  FileTypes out;
  size_t start = 0;
  // With `<=` a trailing comma gives one last empty piece, which is skipped. For "md," start goes
  // 0, 3, 4, and 4 ends the loop.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    const std::string_view piece = list.substr(start, comma - start);
    if (!piece.empty()) {
      if (out.default_extension.empty()) out.default_extension = piece;
      if (!out.pattern.empty()) out.pattern += ';';
      out.pattern.append("*.").append(piece);
    }
    start = comma + 1;
  }
  return out;
}

std::string path_answer(const std::optional<std::string> &path) { return path ? json_quote(*path) : "null"; }

std::string paths_answer(const std::vector<std::string> &paths) { return json_string_array(paths); }

}  // namespace mirelo
