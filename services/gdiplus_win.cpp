/*
 * Starts GDI+ behind a once-only guard, and turns an image file into an icon after passing that
 * guard.
 */
#include "services/gdiplus_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <mutex>

namespace mirelo {

// A failed start is remembered too: later calls return false without another try.
bool ensure_gdiplus() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  });
  return started;
}

HICON load_icon_from_image_file(const std::wstring& path) {
  if (!ensure_gdiplus()) return nullptr;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromFile(path.c_str(), &bitmap) != Gdiplus::Ok || bitmap == nullptr)
    return nullptr;
  HICON icon = nullptr;
  if (Gdiplus::DllExports::GdipCreateHICONFromBitmap(bitmap, &icon) != Gdiplus::Ok) icon = nullptr;
  // The icon is a handle of its own and outlives the bitmap; the caller frees it with DestroyIcon.
  Gdiplus::DllExports::GdipDisposeImage(bitmap);
  return icon;
}

}  // namespace mirelo
