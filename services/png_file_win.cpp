/*
 * Saves a bitmap as a PNG under a generated name in the temporary folder. save_temp_png makes sure
 * GDI+ runs, finds the PNG encoder, opens a stream and encodes into it, then takes the size from
 * the same image.
 */
#include "services/png_file_win.h"

#include <objidl.h>
// gdiplus.h needs objidl.h first
#include <gdiplus.h>
#include <shlwapi.h>

#include <atomic>
#include <cwchar>
#include <vector>

#include "services/gdiplus_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// The outcome of the first search is kept, a failure included, so GDI+ must be running before the
// first call. *clsid is left alone when the result is false.
bool png_encoder(CLSID* clsid) {
  static CLSID cached{};
  static bool found = [] {
    UINT count = 0, bytes = 0;
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    // Sized in bytes rather than entries, because the strings the entries point to lie in the same
    // buffer.
    std::vector<unsigned char> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::DllExports::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
      if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, L"image/png") == 0) {
        cached = codecs[i].Clsid;
        return true;
      }
    }
    return false;
  }();
  if (found) *clsid = cached;
  return found;
}

// A stream on a new file of ours: "mrp" + process + counter + ".png", taken
// with exclusive creation, so a name in use (ours or anyone's) is skipped.
IStream* create_unique_png(std::wstring& path) {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // A length above MAX_PATH is the size a larger buffer would need, not a path.
  if (length == 0 || length > MAX_PATH) return nullptr;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    wchar_t name[64];
    // Process 0x1a2c with counter 1 gives "mrp1a2c-1.png".
    swprintf(name, 64, L"mrp%lx-%x.png", GetCurrentProcessId(), ++counter);
    path = std::wstring(folder) + name;
    IStream* stream = nullptr;
    const HRESULT hr =
        SHCreateStreamOnFileEx(path.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_FAILIFTHERE,
                               FILE_ATTRIBUTE_NORMAL, TRUE, nullptr, &stream);
    if (SUCCEEDED(hr)) return stream;
    if (hr != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) && hr != HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) return nullptr;
  }
  return nullptr;
}

}  // namespace

SavedPng save_temp_png(HBITMAP bitmap) {
  SavedPng saved;
  CLSID encoder;
  if (!ensure_gdiplus() || !png_encoder(&encoder)) return saved;
  Gdiplus::GpBitmap* image = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) != Gdiplus::Ok || !image) return saved;
  std::wstring path;
  if (IStream* stream = create_unique_png(path)) {
    const bool written = Gdiplus::DllExports::GdipSaveImageToStream(image, stream, &encoder, nullptr) == Gdiplus::Ok;
    // The stream must be closed first, as its exclusive handle would block the delete below.
    stream->Release();
    if (written) {
      saved.path = narrow(path);
    } else {
      DeleteFileW(path.c_str());  // a file of ours that holds no image
    }
  }
  // The size is read even after a failed save, so callers must judge success by the path.
  Gdiplus::DllExports::GdipGetImageWidth(image, &saved.width);
  Gdiplus::DllExports::GdipGetImageHeight(image, &saved.height);
  Gdiplus::DllExports::GdipDisposeImage(image);
  return saved;
}

}  // namespace mirelo
