/*
 * Writes a page's data to the clipboard, reads it back as a JSON snapshot, and starts or stops the
 * poll timer. Writing and reading both run between open_clipboard and CloseClipboard, with no
 * return in between that would leave the clipboard locked for other programs. A written image
 * passes from load_image through build_dib to place; a read one is saved as a PNG whose path goes
 * into the snapshot. That path is remembered between calls, and a write or the start of a watch
 * records the clipboard sequence number.
 */
#include "services/clipboard_win.h"

// In this order: GDI+ needs the COM declarations before it.
#include <windows.h>

#include <objidl.h>
#include <shellapi.h>

#include <gdiplus.h>

#include <cstring>
#include <optional>
#include <vector>

#include "launcher/host_messages_win.h"
#include "launcher/host_routes.h"
#include "launcher/host_window_win.h"
#include "launcher/state_win.h"
#include "services/clipboard_formats.h"
#include "services/dropfiles.h"
#include "services/gdiplus_win.h"
#include "wire/command_handlers_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

namespace gp = Gdiplus::DllExports;

// The last PNG file written for a clipboard image. UI thread only.
std::wstring &last_clipboard_image() {
  static std::wstring path;
  return path;
}

// Another program often holds the clipboard for a moment after it changed
// it: give it about 200 ms before giving up.
bool open_clipboard() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    // The window matters for writing: EmptyClipboard makes it the owner, and after opening with a
    // null window SetClipboardData would fail.
    if (OpenClipboard(state().host_window)) return true;
    Sleep(20);
  }
  return false;
}

UINT html_format() {
  // Registering the same name gives the same number in every program of the session, so one lookup
  // is enough.
  static const UINT format = RegisterClipboardFormatW(L"HTML Format");
  return format;
}

// Moves bytes into a movable global block and hands it to the clipboard; the
// block is freed when the clipboard does not take it.
bool place(UINT format, const void *bytes, size_t size) {
  // SetClipboardData requires movable memory. The clipboard must be open, and already emptied by
  // us, when this is called.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return false;
  void *target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return false;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(block);
  // After success the system owns the block, and it must not be freed or written to here.
  if (SetClipboardData(format, block) == nullptr) {
    GlobalFree(block);
    return false;
  }
  return true;
}

// The page's image as a GDI+ bitmap: a file that exists, else the base64
// payload of a data URL or of the whole field. The stream, when one was made,
// must outlive the bitmap.
struct LoadedImage {
  Gdiplus::GpBitmap *bitmap = nullptr;
  IStream *stream = nullptr;
  ~LoadedImage() {
    // The bitmap goes first, because GDI+ may still read from the stream while the bitmap exists.
    if (bitmap) gp::GdipDisposeImage(bitmap);
    if (stream) stream->Release();
  }
};

// May return false with the stream already set in `out`; the destructor of LoadedImage cleans that
// up, so callers just return.
bool load_image(const std::string &field, LoadedImage &out) {
  const std::wstring as_path = widen(field);
  // A name that exists as a file settles the matter: if GDI+ cannot read it, the field is not
  // tried as base64.
  if (GetFileAttributesW(as_path.c_str()) != INVALID_FILE_ATTRIBUTES)
    return gp::GdipCreateBitmapFromFile(as_path.c_str(), &out.bitmap) == Gdiplus::Ok && out.bitmap;
  const auto bytes = decode_base64(image_payload(field));
  if (!bytes) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes->size());
  if (block == nullptr) return false;
  if (void *target = GlobalLock(block)) {
    std::memcpy(target, bytes->data(), bytes->size());
    GlobalUnlock(block);
  }
  // TRUE makes the stream the owner of the block, which is freed with its last Release. GlobalFree
  // is therefore right only when no stream was made.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &out.stream))) {
    GlobalFree(block);
    return false;
  }
  return gp::GdipCreateBitmapFromStream(out.stream, &out.bitmap) == Gdiplus::Ok && out.bitmap;
}

// Runs with the clipboard open and emptied. A failure at any step just leaves the image out, and
// the other formats of the record are still placed.
void place_image(const std::string &field) {
  if (!ensure_gdiplus()) return;
  LoadedImage image;
  if (!load_image(field, image)) return;
  // Starting at 0 makes a failed size query end in the test for zero below.
  UINT width = 0, height = 0;
  gp::GdipGetImageWidth(image.bitmap, &width);
  gp::GdipGetImageHeight(image.bitmap, &height);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return;
  // Refuse before locking: the lock alone would make a copy of the same size.
  if (40 + uint64_t{width} * height * 4 > kMaxDibBytes) return;
  Gdiplus::GpRect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  Gdiplus::BitmapData data{};
  // Asking for 32bppARGB makes GDI+ convert other pixel formats, so build_dib can rely on four
  // bytes per pixel.
  if (gp::GdipBitmapLockBits(image.bitmap, &rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) !=
      Gdiplus::Ok)
    return;
  // build_dib copies the rows, so the bits can be unlocked before the block is placed. Stride is
  // passed with its sign.
  const auto dib = build_dib(width, height, data.Stride, static_cast<const uint8_t *>(data.Scan0));
  gp::GdipBitmapUnlockBits(image.bitmap, &data);
  if (dib) (void)place(CF_DIB, dib->data(), dib->size());
}

std::optional<CLSID> png_encoder() {
  // A miss is kept as well as a hit, so GDI+ must be running before the first call; snapshot_image
  // calls ensure_gdiplus for that reason.
  static const std::optional<CLSID> found = []() -> std::optional<CLSID> {
    UINT count = 0, size = 0;
    if (gp::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return std::nullopt;
    // The size covers the array and the strings behind it. MimeType points into this buffer, so
    // the CLSID is returned by value.
    std::vector<uint8_t> buffer(size);
    auto *codecs = reinterpret_cast<Gdiplus::ImageCodecInfo *>(buffer.data());
    if (gp::GdipGetImageEncoders(count, size, codecs) != Gdiplus::Ok) return std::nullopt;
    for (UINT i = 0; i < count; ++i)
      if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, L"image/png") == 0) return codecs[i].Clsid;
    return std::nullopt;
  }();
  return found;
}

std::wstring temp_folder() {
  // Asked for its length first: a temporary folder may pass MAX_PATH.
  const DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return {};
  std::wstring path(needed, L'\0');
  const DWORD got = GetTempPathW(needed, path.data());
  if (got == 0 || got >= needed) return {};
  path.resize(got);
  return path;
}

// wchar_t is one UTF-16 unit on Windows, so copying unit by unit keeps surrogate pairs whole.
std::u16string as_u16(const std::wstring &text) { return std::u16string(text.begin(), text.end()); }

std::vector<std::string> read_file_list(HDROP drop) {
  std::vector<std::string> paths;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // Asked for each name's length first: long paths are not cut at MAX_PATH.
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    // The length leaves out the terminator that the next call writes, hence the extra unit, which
    // the resize removes again.
    std::wstring name(length + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, name.data(), length + 1);
    name.resize(got);
    paths.push_back(narrow(name));
  }
  return paths;
}

// Needs the clipboard open. Windows derives CF_BITMAP from the DIB formats, so this one test also
// finds images placed as CF_DIB. The handle still belongs to the clipboard and is not deleted;
// only the GDI+ bitmap is disposed.
void snapshot_image(ClipboardSnapshot &snap) {
  if (!IsClipboardFormatAvailable(CF_BITMAP) || !ensure_gdiplus()) return;
  const std::optional<CLSID> encoder = png_encoder();
  if (!encoder) return;
  HBITMAP handle = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  if (handle == nullptr) return;
  Gdiplus::GpBitmap *bitmap = nullptr;
  if (gp::GdipCreateBitmapFromHBITMAP(handle, nullptr, &bitmap) != Gdiplus::Ok || bitmap == nullptr) return;
  UINT width = 0, height = 0;
  gp::GdipGetImageWidth(bitmap, &width);
  gp::GdipGetImageHeight(bitmap, &height);
  const std::u16string path16 = clipboard_image_path(as_u16(temp_folder()), GetCurrentProcessId(), snap.change_count);
  const std::wstring path(path16.begin(), path16.end());
  std::wstring &last = last_clipboard_image();
  bool saved = true;
  // The change count is part of the name, so an unchanged clipboard gives the same path and the
  // file is reused if it still exists. When the count goes from 57 to 58, the file for 57 is
  // deleted and one for 58 is written.
  if (path != last || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!last.empty() && last != path) DeleteFileW(last.c_str());
    saved = gp::GdipSaveImageToFile(bitmap, path.c_str(), &*encoder, nullptr) == Gdiplus::Ok;
  }
  gp::GdipDisposeImage(bitmap);
  // Without a saved file image_path stays unset, and the snapshot reports no image.
  if (!saved) return;
  last = path;
  snap.image_path = narrow(path);
  snap.image_width = width;
  snap.image_height = height;
}

// Locked data of a clipboard format with its block size, or null.
struct LockedClip {
  HGLOBAL block = nullptr;
  const void *data = nullptr;
  size_t size = 0;
  // Needs the clipboard open, and must be destroyed before it is closed. The block belongs to the
  // clipboard, so the destructor unlocks it but does not free it.
  explicit LockedClip(UINT format) {
    if (!IsClipboardFormatAvailable(format)) return;
    block = GetClipboardData(format);
    if (block == nullptr) return;
    data = GlobalLock(block);
    // GlobalSize may be larger than what was asked for when the block was made, so readers must
    // also stop at a terminator.
    size = data ? GlobalSize(block) : 0;
  }
  ~LockedClip() {
    if (data) GlobalUnlock(block);
  }
};

}  // namespace

std::string clipboard_count_json() { return format_clipboard_count(GetClipboardSequenceNumber()); }

std::string clipboard_snapshot_json() {
  ClipboardSnapshot snap;
  snap.change_count = GetClipboardSequenceNumber();
  if (!open_clipboard()) return format_clipboard_unavailable(snap.change_count);
  if (IsClipboardFormatAvailable(CF_HDROP)) {
    if (HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
      snap.files = true;
      snap.paths = read_file_list(drop);
    }
  }
  // Files win over an image in the answer, so no PNG is written when a file list was found.
  if (!snap.files) snapshot_image(snap);
  {
    // The inner scope unlocks the block before CloseClipboard.
    LockedClip text(CF_UNICODETEXT);
    if (text.data) {
      const auto *chars = static_cast<const wchar_t *>(text.data);
      // The block size in bytes bounds the search, so text from another program that lacks its
      // terminator is not read past the end.
      snap.text = narrow(std::wstring_view(chars, wcsnlen(chars, text.size / sizeof(wchar_t))));
    }
  }
  {
    LockedClip html(html_format());
    if (html.data) snap.html = html_fragment(static_cast<const char *>(html.data), html.size);
  }
  CloseClipboard();
  return format_clipboard_snapshot(snap);
}

void run_command(Engine *, ClipWriteRecord &rec) {
  if (!open_clipboard()) return;
  // Drops the old formats and makes the host window the owner, which the placing below depends on.
  // From here the earlier content is gone, even if nothing new can be placed.
  EmptyClipboard();
  if (!rec.image.empty()) place_image(rec.image);
  const std::string &text = rec.text.empty() ? rec.fallback : rec.text;
  if (!text.empty()) {
    // The terminator is placed too, as CF_UNICODETEXT requires: "abc" takes 8 bytes.
    const std::wstring wide = widen(text);
    (void)place(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  }
  if (!rec.html.empty()) {
    const std::string block = build_html_clipboard(rec.html);
    (void)place(html_format(), block.data(), block.size());
  }
  if (!rec.paths.empty()) {
    std::vector<std::u16string> paths;
    for (const std::string &p : rec.paths) paths.push_back(as_u16(widen(p)));
    const std::vector<unsigned char> dropfiles = dropfiles_block(paths);
    (void)place(CF_HDROP, dropfiles.data(), dropfiles.size());
  }
  CloseClipboard();
  // Read after closing, when the changes of this write are done, so the stored number covers all
  // of them.
  host_routes().own_clipboard_sequence = GetClipboardSequenceNumber();
}

void run_command(Engine *, ClipWatchRecord &rec) {
  HWND host = state().host_window;
  if (rec.interval <= 0) {
    KillTimer(host, kClipboardPollTimer);
    return;
  }
  // Recorded before the timer starts, so the first tick already finds a number from the start of
  // the watch.
  set_last_clipboard_sequence(GetClipboardSequenceNumber());
  // The same window and timer id replace a running timer, so a repeated CLIPWATCH only changes the
  // interval.
  SetTimer(host, kClipboardPollTimer, static_cast<UINT>(rec.interval), nullptr);
}

}  // namespace mirelo
