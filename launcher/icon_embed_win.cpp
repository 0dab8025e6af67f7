/*
 * Decodes one picture with GDI+, redraws it at each icon size, encodes the results as PNG in
 * memory and writes them into another executable. run_embed_icon joins the two stages:
 * render_icon_images reports how far it got through its flags, and write_icon_resources puts
 * everything into a single resource update. A size that fails to render stays in the list as an
 * empty entry, so positions still match kIconSizes, and the completeness check then discards the
 * whole update.
 */
#include "launcher/icon_embed_win.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "services/gdiplus_win.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "launcher/icon_directory.h"
#include "launcher/process_tools_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;  // the C entry points

std::optional<CLSID> find_png_encoder() {
  UINT count = 0, bytes = 0;
  if (flat::GdipGetImageEncodersSize(&count, &bytes) != gp::Ok || bytes == 0) return std::nullopt;
  // The byte count covers the codec records and the strings they point to, so count times the
  // record size would be too small. The strings live in this buffer; only the CLSID is copied out.
  std::vector<unsigned char> buffer(bytes);
  auto* codecs = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
  if (flat::GdipGetImageEncoders(count, bytes, codecs) != gp::Ok) return std::nullopt;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, L"image/png") == 0) return codecs[i].Clsid;
  }
  return std::nullopt;
}

// Call only after ensure_gdiplus has succeeded: the first lookup's result is kept for the life of
// the process, even when it is a failure.
const CLSID* png_encoder() {
  static const std::optional<CLSID> encoder = find_png_encoder();
  return encoder ? &*encoder : nullptr;
}

struct BitmapDeleter {
  void operator()(gp::GpBitmap* b) const { flat::GdipDisposeImage(b); }
};
using Bitmap = std::unique_ptr<gp::GpBitmap, BitmapDeleter>;

std::string stream_bytes(IStream* stream) {
  HGLOBAL memory = nullptr;
  if (FAILED(GetHGlobalFromStream(stream, &memory))) return {};
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
  const void* data = GlobalLock(memory);
  if (!data) return {};
  // The length comes from Stat because the memory block can be larger than the data written to it.
  std::string bytes(static_cast<const char*>(data), static_cast<size_t>(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  return bytes;
}

// The whole picture stretched to size x size (the aspect ratio is not kept),
// as PNG file bytes; empty on any failure.
std::string render_png(gp::GpBitmap* picture, int size, const CLSID& encoder) {
  gp::GpBitmap* raw = nullptr;
  if (flat::GdipCreateBitmapFromScan0(size, size, 0, PixelFormat32bppARGB, nullptr, &raw) != gp::Ok) return {};
  Bitmap canvas(raw);
  gp::GpGraphics* graphics = nullptr;
  if (flat::GdipGetImageGraphicsContext(canvas.get(), &graphics) != gp::Ok) return {};
  flat::GdipSetInterpolationMode(graphics, gp::InterpolationModeHighQualityBicubic);
  const gp::Status drawn = flat::GdipDrawImageRectI(graphics, picture, 0, 0, size, size);
  // Deleted before the status check, so the failure path frees it too, and before the canvas it
  // draws on is saved or disposed.
  flat::GdipDeleteGraphics(graphics);
  if (drawn != gp::Ok) return {};

  IStream* stream = nullptr;
  // TRUE ties the memory to the stream: the final Release frees it, so stream_bytes must have
  // copied the data by then.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return {};
  std::string bytes;
  if (flat::GdipSaveImageToStream(canvas.get(), stream, &encoder, nullptr) == gp::Ok) bytes = stream_bytes(stream);
  stream->Release();
  return bytes;
}

void report_update_failed() {
  std::fputs("embed-icon: resource update failed\n", stderr);
  std::fflush(stderr);
}

}  // namespace

IconImages render_icon_images(const std::wstring& picture_path) {
  IconImages out;
  if (!ensure_gdiplus()) return out;
  const CLSID* encoder = png_encoder();
  if (!encoder) return out;
  out.imaging_available = true;
  gp::GpBitmap* raw = nullptr;
  if (flat::GdipCreateBitmapFromFile(picture_path.c_str(), &raw) != gp::Ok || !raw) return out;
  Bitmap picture(raw);
  out.picture_readable = true;
  for (int size : kIconSizes) out.png.push_back(render_png(picture.get(), size, *encoder));
  return out;
}

int write_icon_resources(const std::string& exe_path, const std::vector<std::string>& images) {
  // FALSE keeps the resources the executable already has; matching entries are replaced.
  HANDLE update = BeginUpdateResourceW(widen(exe_path).c_str(), FALSE);
  if (!update) {
    std::fprintf(stderr, "embed-icon: cannot open %s for update\n", exe_path.c_str());
    std::fflush(stderr);
    return 1;
  }
  bool ok = icon_images_complete(images);
  std::vector<size_t> lengths;
  // The first failure clears ok and ends the loop, and an incomplete set never enters it. Ids
  // start at 1, matching those in the directory.
  for (size_t i = 0; ok && i < images.size(); ++i) {
    lengths.push_back(images[i].size());
    ok = UpdateResourceW(update, RT_ICON, MAKEINTRESOURCEW(i + 1), 0, const_cast<char*>(images[i].data()),
                         static_cast<DWORD>(images[i].size()));
  }
  if (ok) {
    std::string directory = icon_group_directory(lengths);
    ok = UpdateResourceW(update, RT_GROUP_ICON, MAKEINTRESOURCEW(1), 0, directory.data(),
                         static_cast<DWORD>(directory.size()));
    if (ok) {
      // The commit closes the update whether or not it succeeds.
      if (EndUpdateResourceW(update, FALSE)) return 0;
      report_update_failed();
      return 1;
    }
  }
  // TRUE discards everything queued so far, leaving the executable as it was.
  EndUpdateResourceW(update, TRUE);
  report_update_failed();
  return 1;
}

int run_embed_icon(const std::string& exe_path, const std::string& png_path) {
  const IconImages images = render_icon_images(widen(png_path));
  if (!images.imaging_available) return 1;
  if (!images.picture_readable) {
    std::fprintf(stderr, "embed-icon: cannot read %s\n", png_path.c_str());
    std::fflush(stderr);
    return 1;
  }
  return write_icon_resources(exe_path, images.png);
}

}  // namespace mirelo
