#pragma once
// GDI+ is started once, on first need, and never shut down.
#include <windows.h>

#include <string>

namespace mirelo {

[[nodiscard]] bool ensure_gdiplus();

// Loads an image file as an icon (GdipCreateBitmapFromFile,
// GdipCreateHICONFromBitmap); null when the file cannot be read.
HICON load_icon_from_image_file(const std::wstring& path);

}  // namespace mirelo
