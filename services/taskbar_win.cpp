/*
 * Carries out the taskbar and window-icon commands. Badge and progress share one ITaskbarList3 and
 * act on the main window only, as attention does through FlashWindowEx; without a main window
 * these three do nothing. The current badge icon and custom icon pair are held in file-level
 * handles, and a replacement is handed over before the old icon is destroyed. Windows opened later
 * get the current pair through icons_for_new_window().
 */
#include "services/taskbar_win.h"

#include <shobjidl.h>

#include <string>

#include "launcher/state_win.h"
#include "services/com_ptr_win.h"
#include "services/gdiplus_win.h"
#include "services/system_services.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

constexpr COLORREF kBadgeColour = RGB(214, 69, 65);

// Created once on first use; absent for good when creation or HrInit fails.
// UI thread only, like the icons below.
ITaskbarList3* taskbar_list() {
  static ITaskbarList3* list = [] {
    ITaskbarList3* created = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&created))))
      return static_cast<ITaskbarList3*>(nullptr);
    // ITaskbarList requires HrInit before its other methods, so an object that fails it is
    // released instead of being kept.
    if (FAILED(created->HrInit())) {
      created->Release();
      return static_cast<ITaskbarList3*>(nullptr);
    }
    return created;
  }();
  return list;
}

// The overlay icon last handed to the taskbar, kept so that the next BADGE can destroy it; null
// while there is none.
HICON badge_icon = nullptr;
// The pair set by APPICON, null while the application icon applies. Both may hold the same handle
// when one image serves both sizes.
HICON custom_big = nullptr, custom_small = nullptr;

// Destroys a replaced custom icon pair, never the application icon.
void destroy_icons(HICON big, HICON small) {
  const HICON app = state().app_icon;
  if (big != nullptr && big != app) DestroyIcon(big);
  // A handle shared by both sizes is already gone after the line above; comparing with big
  // prevents a second DestroyIcon.
  if (small != nullptr && small != big && small != app) DestroyIcon(small);
}

// With a main window only that one is updated; otherwise each registered window that has a handle
// is. WM_SETICON hands over the handle itself, not a copy, so both icons must outlive their use by
// the windows.
void apply_icons(HICON big, HICON small) {
  auto set = [&](HWND window) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  };
  if (state().main_window != nullptr) {
    set(state().main_window);
    return;
  }
  for (auto& [id, entry] : window_registry())
    if (entry.window != nullptr) set(entry.window);
}

// Sets the new pair, then destroys the old one: a window must never be left
// holding an icon that no longer exists.
void replace_custom_icons(HICON big, HICON small) {
  const HICON old_big = custom_big, old_small = custom_small;
  custom_big = big;
  custom_small = small;
  // Each null half falls back to the application icon separately, so passing two nulls restores it
  // for both sizes.
  apply_icons(big != nullptr ? big : state().app_icon, small != nullptr ? small : state().app_icon);
  destroy_icons(old_big, old_small);
}

}  // namespace

HICON draw_badge_icon(const std::wstring& text) {
  int size = GetSystemMetrics(SM_CXSMICON);
  if (size <= 0) size = 16;
  // wchar_t is 16 bits wide on Windows, so this copies UTF-16 units one for one.
  const BadgeGlyphs glyphs = badge_glyphs(std::u16string(text.begin(), text.end()), size);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HICON icon = nullptr;
  if (dc != nullptr && colour != nullptr && bits != nullptr) {
    auto* pixels = static_cast<uint32_t*>(bits);
    // The pixels outside the disc must stay zero: the alpha pass below turns zero colour into full
    // transparency.
    std::fill(pixels, pixels + size * size, 0u);
    HGDIOBJ old_bitmap = SelectObject(dc, colour);
    HBRUSH brush = CreateSolidBrush(kBadgeColour);
    HPEN pen = CreatePen(PS_SOLID, 1, kBadgeColour);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Ellipse(dc, 0, 0, size, size);

    LOGFONTW font_info{};
    font_info.lfHeight = glyphs.font_height;
    font_info.lfWeight = FW_BOLD;
    lstrcpynW(font_info.lfFaceName, L"Segoe UI", LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&font_info);
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    std::wstring drawn(glyphs.text.begin(), glyphs.text.end());
    RECT area{0, 0, size, size};
    DrawTextW(dc, drawn.c_str(), static_cast<int>(drawn.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    // GDI may batch its drawing, so it has to be flushed before the pixels are read directly.
    GdiFlush();
    // A GDI object must not be deleted while it is selected into a device context, so the original
    // objects go back in first. The bitmap is deselected as well, before CreateIconIndirect uses
    // it.
    SelectObject(dc, old_font);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_bitmap);
    DeleteObject(font);
    DeleteObject(pen);
    DeleteObject(brush);

    // GDI leaves alpha at zero: everything drawn becomes opaque.
    for (int i = 0; i < size * size; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) ? (pixels[i] | 0xFF000000u) : 0u;

    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmMask = mask;
    parts.hbmColor = colour;
    icon = CreateIconIndirect(&parts);
    // CreateIconIndirect copies both bitmaps, so the mask here and the colour bitmap below can be
    // deleted while the icon lives on.
    if (mask != nullptr) DeleteObject(mask);
  }
  if (colour != nullptr) DeleteObject(colour);
  if (dc != nullptr) DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return icon;
}

WindowIcons icons_for_new_window() {
  const HICON app = state().app_icon;
  return {custom_big != nullptr ? custom_big : app, custom_small != nullptr ? custom_small : app};
}

void run_command(Engine*, AttentionRecord& rec) {
  const HWND main = state().main_window;
  if (main == nullptr) return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = main;
  // Only whether count is zero matters: 1 and 7 both give FLASHW_TIMER with uCount 20. Zero
  // selects FLASHW_TIMERNOFG, which flashes until the window comes to the foreground.
  flash.dwFlags =
      rec.count != 0 ? FLASHW_CAPTION | FLASHW_TRAY | FLASHW_TIMER : FLASHW_CAPTION | FLASHW_TRAY | FLASHW_TIMERNOFG;
  flash.uCount = rec.count != 0 ? 20 : 3;
  FlashWindowEx(&flash);
}

void run_command(Engine*, BadgeRecord& rec) {
  ITaskbarList3* list = taskbar_list();
  const HWND main = state().main_window;
  if (list == nullptr || main == nullptr) return;
  // A null icon removes the overlay, so an empty text clears the badge, and so does a drawing that
  // failed.
  HICON icon = rec.text.empty() ? nullptr : draw_badge_icon(widen(rec.text));
  (void)list->SetOverlayIcon(main, icon, icon != nullptr ? L"badge" : nullptr);
  // The old icon is destroyed only after the taskbar has been given its replacement.
  if (badge_icon != nullptr) DestroyIcon(badge_icon);
  badge_icon = icon;
}

void run_command(Engine*, ProgressRecord& rec) {
  ITaskbarList3* list = taskbar_list();
  const HWND main = state().main_window;
  if (list == nullptr || main == nullptr) return;
  const std::optional<unsigned> completed = progress_completed(rec.value);
  if (!completed) {
    (void)list->SetProgressState(main, TBPF_NOPROGRESS);
    return;
  }
  (void)list->SetProgressState(main, TBPF_NORMAL);
  (void)list->SetProgressValue(main, *completed, 1000);
}

void run_command(Engine*, AppIconRecord& rec) {
  if (rec.path.empty()) {
    replace_custom_icons(nullptr, nullptr);
    return;
  }
  const std::wstring path = widen(rec.path);
  // Loaded without LR_SHARED, so the handle belongs to this file and destroy_icons() must free it
  // later.
  HICON big = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                            GetSystemMetrics(SM_CYICON), LR_LOADFROMFILE));
  if (big != nullptr) {
    HICON small = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE));
    // If the small size cannot be loaded, the big handle serves both, a case destroy_icons()
    // allows for.
    replace_custom_icons(big, small != nullptr ? small : big);
    return;
  }
  // What LoadImageW cannot load as an icon is tried as a picture, one handle for both sizes. If
  // that yields nothing, the current icons stay.
  if (HICON image = load_icon_from_image_file(path)) replace_custom_icons(image, image);
}

}  // namespace mirelo
