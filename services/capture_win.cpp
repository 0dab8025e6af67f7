// CAPTURE and THUMB: a display's pixels or a file's thumbnail as a PNG file
// in the temporary folder (the launcher never deletes these).
#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/png_file_win.h"
#include "services/thumb_size.h"
#include "wire/command_handlers_win.h"
#include "wire/fields.h"
#include "wire/json_quote.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

std::string png_reply(const SavedPng& png) {
  // The path goes through json_quote because the backslashes of a Windows path are escape
  // characters in JSON.
  return "{\"ok\":true,\"path\":" + json_quote(png.path) + ",\"width\":" + std::to_string(png.width) +
         ",\"height\":" + std::to_string(png.height) + "}";
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  // TRUE keeps the enumeration going. The order of the handles in the vector is what the display
  // index of CAPTURE refers to.
  return TRUE;
}

SavedPng capture_rect(const RECT& r) {
  SavedPng png;
  // The rectangle is in virtual desktop coordinates, so left and top may be negative. A display
  // from -1920 to 0 is 1920 wide, and BitBlt takes -1920 as its source x.
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  if (!screen) return png;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, width, height) : nullptr;
  if (bitmap) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT) != FALSE;
    // The bitmap is taken out of the device context before it is saved and deleted: GDI does not
    // delete a selected bitmap, and GetDIBits wants it unselected.
    SelectObject(memory, previous);
    if (copied) png = save_temp_png(bitmap);
    DeleteObject(bitmap);
  }
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return png;
}

}  // namespace

void run_command(Engine*, CaptureRecord& rec) {
  // atoi gives 0 for an empty or non-numeric field, which selects the first display enumerated.
  const int index = std::atoi(rec.display.c_str());
  std::vector<HMONITOR> monitors;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&monitors));
  MONITORINFO info{sizeof(info)};
  // The range test comes first, so monitors is not indexed out of bounds, even when the
  // enumeration found nothing.
  if (index < 0 || index >= static_cast<int>(monitors.size()) || !GetMonitorInfoW(monitors[index], &info)) {
    send_reply(rec.id, R"({"ok":false,"error":"no such display"})");
    return;
  }
  const SavedPng png = capture_rect(info.rcMonitor);
  send_reply(rec.id, png.path.empty() ? std::string(R"({"ok":false,"error":"capture failed"})") : png_reply(png));
}

void run_command(Engine*, ThumbRecord& rec) {
  const std::vector<std::string> fields = split_fields(rec.rest);
  const std::wstring path = widen(unescape_field(fields[0]));
  // The size field is optional; without it thumb_size gets an empty string.
  const int size = thumb_size(fields.size() > 1 ? fields[1] : std::string());
  SavedPng png;
  IShellItemImageFactory* factory = nullptr;
  if (SUCCEEDED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItemImageFactory,
                                            reinterpret_cast<void**>(&factory)))) {
    HBITMAP bitmap = nullptr;
    // RESIZETOFIT keeps the proportions inside a square box: with size 256, a 1600x800 picture
    // becomes 256x128. The returned bitmap is ours to delete.
    if (SUCCEEDED(factory->GetImage(SIZE{size, size}, SIIGBF_RESIZETOFIT, &bitmap)) && bitmap) {
      png = save_temp_png(bitmap);
      DeleteObject(bitmap);
    }
    factory->Release();
  }
  send_reply(rec.id, png.path.empty() ? std::string(R"({"ok":false,"error":"no thumbnail"})") : png_reply(png));
}

}  // namespace mirelo
