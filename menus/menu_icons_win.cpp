// Item icons as menu bitmaps: image files through GDI+, emoji drawn with
// Direct2D and DirectWrite, scaled to the small-icon height, with a check
// badge for checked items. Cached for the life of the process, so rebuilding
// menus neither reloads nor redraws.
#include <windows.h>

#include <objidl.h>

#include <d2d1.h>
#include <dwrite.h>
#include <gdiplus.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "launcher/proc_address_win.h"
#include "menus/menus_win.h"
#include "services/gdiplus_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// A 32-bit top-down DIB section; bits stay valid while the bitmap lives.
HBITMAP create_dib(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first in memory, so the GDI+ bitmaps laid over the bits can
  // use a plain positive stride of width * 4.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

struct DrawingFactories {
  ID2D1Factory* d2d = nullptr;
  IDWriteFactory* dwrite = nullptr;
};

// Loaded and created once; used on the UI thread only.
const DrawingFactories& factories() {
  // The lambda runs on the first call only, and its outcome is kept either way: if a library or
  // factory is missing, later calls get the same nulls and do not try again.
  static const DrawingFactories f = [] {
    DrawingFactories out;
    using D2DCreate = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);
    using DWriteCreate = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);
    // Both libraries are loaded by name from the system directory and never freed, because the
    // factories made from them live as long as the process.
    const auto d2d_create = proc_address<D2DCreate>(LoadLibraryExW(L"d2d1.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32),
                                                    "D2D1CreateFactory");
    const auto dwrite_create = proc_address<DWriteCreate>(
        LoadLibraryExW(L"dwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "DWriteCreateFactory");
    if (!d2d_create || !dwrite_create) return out;
    if (FAILED(d2d_create(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), nullptr,
                          reinterpret_cast<void**>(&out.d2d))))
      out.d2d = nullptr;
    if (FAILED(dwrite_create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                             reinterpret_cast<IUnknown**>(&out.dwrite))))
      out.dwrite = nullptr;
    return out;
  }();
  return f;
}

// Holds one COM reference and gives it back at the end of the scope, also when the pointer was
// never filled. Calls receive &p to store their result.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

// The emoji drawn into an h x h premultiplied GDI+ bitmap, or null.
std::unique_ptr<Gdiplus::Bitmap> draw_emoji(const std::string& text, int h) {
  const DrawingFactories& f = factories();
  // One factory can exist without the other, so both are tested.
  if (!f.d2d || !f.dwrite || h <= 0) return nullptr;
  void* bits = nullptr;
  HBITMAP dib = create_dib(h, h, &bits);
  if (!dib) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  bool drawn = false;
  {
    // This scope releases brush, format and target before the DC they are bound to is deleted
    // below. Premultiplied BGRA is the same layout as the PARGB view that reads the bits
    // afterwards.
    const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    Released<ID2D1DCRenderTarget> target;
    Released<IDWriteTextFormat> format;
    Released<ID2D1SolidColorBrush> brush;
    const RECT bounds{0, 0, h, h};
    // The chain stops at the first failure and leaves drawn false, so every path still reaches the
    // cleanup. The font size leaves some margin: for h = 16 it is 12.8 in a box of 16.
    if (SUCCEEDED(f.d2d->CreateDCRenderTarget(&props, &target.p)) && SUCCEEDED(target.p->BindDC(dc, &bounds)) &&
        SUCCEEDED(f.dwrite->CreateTextFormat(L"Segoe UI Emoji", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                             DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 0.8f * h, L"",
                                             &format.p))) {
      format.p->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
      format.p->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
      format.p->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
      // ClearType needs an opaque background; grayscale smoothing works with the transparent one
      // cleared below.
      target.p->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
      // Colour glyphs bring their own colours; the brush shows only where a glyph has none, so it
      // follows the menu text.
      const COLORREF color = GetSysColor(COLOR_MENUTEXT);
      if (SUCCEEDED(target.p->CreateSolidColorBrush(
              D2D1::ColorF(GetRValue(color) / 255.f, GetGValue(color) / 255.f, GetBValue(color) / 255.f), &brush.p))) {
        const std::wstring wide = widen(text);
        target.p->BeginDraw();
        target.p->Clear(D2D1::ColorF(0, 0, 0, 0));
        target.p->DrawText(wide.c_str(), static_cast<UINT32>(wide.size()), format.p,
                           D2D1::RectF(0, 0, static_cast<float>(h), static_cast<float>(h)), brush.p,
                           D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT);
        // Drawing calls return nothing themselves; EndDraw reports the first error since
        // BeginDraw.
        drawn = SUCCEEDED(target.p->EndDraw());
      }
    }
  }
  std::unique_ptr<Gdiplus::Bitmap> out;
  if (drawn) {
    // A copy of the pixels: the DIB section goes now.
    Gdiplus::Bitmap view(h, h, h * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
    out.reset(view.Clone(0, 0, h, h, PixelFormat32bppPARGB));
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  // Clone can hand back an object that carries an error status; that counts as no drawing.
  if (out && out->GetLastStatus() != Gdiplus::Ok) out.reset();
  return out;
}

Gdiplus::Color sys_color(int index) {
  const COLORREF c = GetSysColor(index);
  return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
}

void draw_check_badge(Gdiplus::Graphics& g, int width, int h) {
  const float m = 0.62f * h, n = 0.09f * m, w = static_cast<float>(width), hh = static_cast<float>(h);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::SolidBrush rim(sys_color(COLOR_MENU));
  g.FillEllipse(&rim, w - m - n, hh - m - n, m + n, m + n);
  const float s = m - n;
  Gdiplus::SolidBrush disc(sys_color(COLOR_HIGHLIGHT));
  g.FillEllipse(&disc, w - m, hh - m, s, s);
  Gdiplus::Pen pen(Gdiplus::Color(255, 255, 255, 255), 0.13f * m);
  pen.SetStartCap(Gdiplus::LineCapRound);
  pen.SetEndCap(Gdiplus::LineCapRound);
  pen.SetLineJoin(Gdiplus::LineJoinRound);
  // The tick's corners are fractions of the disc, measured from its top left: down to the low
  // point at 0.43, 0.68, then up to the right.
  const Gdiplus::PointF points[] = {{w - m + 0.27f * s, hh - m + 0.52f * s},
                                    {w - m + 0.43f * s, hh - m + 0.68f * s},
                                    {w - m + 0.74f * s, hh - m + 0.34f * s}};
  g.DrawLines(&pen, points, 3);
}

HBITMAP render_icon(const std::string& icon, bool checked) {
  const int h = GetSystemMetrics(SM_CYSMICON);
  if (h <= 0 || !ensure_gdiplus()) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> source;
  // rfind with position 0 is a prefix test, and substr(6) drops "emoji:".
  if (icon.rfind("emoji:", 0) == 0) {
    source = draw_emoji(icon.substr(6), h);
  } else {
    source.reset(Gdiplus::Bitmap::FromFile(widen(icon).c_str()));
    // FromFile can return an object even when the file could not be read, so the status decides.
    if (source && source->GetLastStatus() != Gdiplus::Ok) source.reset();
  }
  // The height is a divisor below and must not be zero.
  if (!source || source->GetHeight() == 0) return nullptr;
  const UINT sw = source->GetWidth(), sh = source->GetHeight();
  // Keeps the aspect ratio, rounded to the nearest pixel: 48 x 32 at h = 16 gives 24. A 1 x 100
  // image would round to 0, so the width is held at 1 or more.
  const int width = std::max(1, static_cast<int>(std::floor(static_cast<double>(sw) * h / sh + 0.5)));
  void* bits = nullptr;
  HBITMAP result = create_dib(width, h, &bits);
  if (!result) return nullptr;
  // GDI+ draws straight into the bits of the result. Menus blend item bitmaps by premultiplied
  // alpha, hence PARGB.
  Gdiplus::Bitmap target(width, h, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
  Gdiplus::Graphics g(&target);
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  g.DrawImage(source.get(), 0, 0, width, h);
  if (checked) draw_check_badge(g, width, h);
  return result;
}

}  // namespace

// The handle belongs to the cache and may sit in several menus at once, so callers must not delete
// it.
HBITMAP menu_item_icon(const std::string& icon, bool checked) {
  if (icon.empty() || icon.rfind("sf:", 0) == 0) return nullptr;
  static std::map<std::string, HBITMAP> cache;  // UI thread only; never freed
  // Plain and checked drawings are separate entries. A Windows file name cannot contain a newline,
  // so no path equals the checked key of another.
  const std::string key = checked ? icon + "\n checked" : icon;
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  HBITMAP bitmap = render_icon(icon, checked);
  // A null is stored too: an icon that failed once is not tried again.
  cache[key] = bitmap;
  return bitmap;
}

}  // namespace mirelo
