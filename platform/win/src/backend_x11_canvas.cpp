// The X11 back-end's canvas: Xft draws rectangles and anti-aliased UTF-8 text into the top-level X
// window, clipped to the place of the window that the canvas was opened for.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <vector>

#include "backend_x11.h"

namespace win::x11 {

// Each 8-bit channel is multiplied by 0x101 to fill the 16 bits of an XRenderColor, so 0xFF
// becomes 0xFFFF and 0xD4 becomes 0xD4D4. On false the caller must neither use nor free `color`.
bool AllocColor(X11Backend& backend, Rgb rgb, XftColor& color) {
  XRenderColor value;
  value.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
  value.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
  value.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
  value.alpha = 0xFFFF;
  return XftColorAllocValue(backend.display(), backend.visual(), backend.colormap(), &value, &color) != 0;
}

// The result is a view into the caller's bytes, so it lives no longer than they do. Text is cut at
// the first malformed or incomplete sequence: the bytes "ab", 0xFF, "cd" give "ab".
std::string_view ValidUtf8Prefix(std::string_view text) noexcept {
  size_t i = 0;
  while (i < text.size()) {
    FcChar32 ucs = 0;
    int length = FcUtf8ToUcs4(reinterpret_cast<const FcChar8*>(text.data() + i), &ucs,
                              static_cast<int>(std::min<size_t>(text.size() - i, 6)));
    if (length <= 0) break;
    i += static_cast<size_t>(length);
  }
  return text.substr(0, i);
}

// Characters after a malformed sequence do not count, because only the valid prefix is searched.
// U+4E2D falls in the first range and gives true; "OK" gives false.
bool HasCjk(std::string_view text_utf8) noexcept {
  std::string_view text = ValidUtf8Prefix(text_utf8);
  for (size_t i = 0; i < text.size();) {
    FcChar32 ucs = 0;
    int length = FcUtf8ToUcs4(reinterpret_cast<const FcChar8*>(text.data() + i), &ucs,
                              static_cast<int>(std::min<size_t>(text.size() - i, 6)));
    if (length <= 0) break;
    // CJK symbols and punctuation to CJK unified ideographs, and the full-width forms.
    if ((ucs >= 0x2E80 && ucs <= 0x9FFF) || (ucs >= 0xF900 && ucs <= 0xFAFF) ||
        (ucs >= 0xFF00 && ucs <= 0xFFEF))
      return true;
    i += static_cast<size_t>(length);
  }
  return false;
}

XftFont* X11Backend::OpenFont(const Font& font, std::string_view text_utf8) {
  std::string language = font.language;
  // The substitute language goes into the cache key, so one family and size may be held twice:
  // once for plain text and once for CJK text.
  if (language.empty() && HasCjk(text_utf8)) language = "zh-cn";
  const int pixels = std::max(1, font.pixel_height);
  auto key = std::make_tuple(font.family_utf8, pixels, language);
  std::lock_guard lock(mutex_);
  // The lock is held from the lookup to the insertion, so two threads cannot both open the same
  // font. The returned font stays in the cache and is shared; callers must not close it.
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  if (!font.family_utf8.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.family_utf8.c_str()));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
  // The language is a wish passed to the matcher. If the set cannot be created, the font is
  // matched without it.
  if (!language.empty()) {
    if (FcLangSet* languages = FcLangSetCreate()) {
      FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(language.c_str()));
      FcPatternAddLangSet(pattern, FC_LANG, languages);
      FcLangSetDestroy(languages);
    }
  }
  FcResult result = FcResultNoMatch;
  FcPattern* match = XftFontMatch(display_, screen_, pattern, &result);
  FcPatternDestroy(pattern);
  XftFont* opened = match != nullptr ? XftFontOpenPattern(display_, match) : nullptr;
  // XftFontOpenPattern takes over `match` when it succeeds; only after a failure does the pattern
  // still have to be destroyed here.
  if (opened == nullptr && match != nullptr) FcPatternDestroy(match);
  // Failures are not cached, so the next call with the same key tries again.
  if (opened != nullptr) fonts_.emplace(key, opened);
  return opened;
}

namespace {

// Callers draw in the window's own client coordinates; each method adds the origin to reach the X
// window's pixels. The canvas refers to the back-end and must not outlive it.
class X11Canvas final : public Canvas {
 public:
  // `origin`: where the window's client area lies in the top-level X window; `bounds`: the part of
  // the X window that the window may draw into, less `excluded` (its child windows' places).
  X11Canvas(X11Backend& backend, ::Window xwindow, int origin_x, int origin_y, const Rect& bounds,
            const std::vector<Rect>& excluded)
      : backend_(backend), origin_x_(origin_x), origin_y_(origin_y) {
    draw_ = XftDrawCreate(backend.display(), xwindow, backend.visual(), backend.colormap());
    // The region starts as `bounds` and each excluded rectangle cuts a hole in it. The result is
    // the outer limit for every later clip.
    allowed_ = RegionOf(bounds);
    for (const Rect& rect : excluded) {
      Region child = RegionOf(rect);
      XSubtractRegion(allowed_, child, allowed_);
      XDestroyRegion(child);
    }
    // Puts the limit into force from the start; without this the first drawing could cover the
    // child windows.
    ClearClip();
  }
  ~X11Canvas() override {
    if (draw_ != nullptr) XftDrawDestroy(draw_);
    XDestroyRegion(allowed_);
    // Sends the buffered requests now, so the drawing appears even if the caller does not touch
    // the connection for a while.
    XFlush(backend_.display());
  }
  X11Canvas(const X11Canvas&) = delete;
  X11Canvas& operator=(const X11Canvas&) = delete;

  void FillRect(const Rect& rect, Rgb rgb) noexcept override {
    if (draw_ == nullptr || rect.Empty()) return;
    XftColor color;
    if (!AllocColor(backend_, rgb, color)) return;
    XftDrawRect(draw_, &color, origin_x_ + rect.left, origin_y_ + rect.top,
                static_cast<unsigned>(rect.Width()), static_cast<unsigned>(rect.Height()));
    XftColorFree(backend_.display(), backend_.visual(), backend_.colormap(), &color);
  }

  void DrawText(int left, int top, std::string_view text_utf8, const Font& font) noexcept override {
    std::string_view text = ValidUtf8Prefix(text_utf8);
    if (draw_ == nullptr || text.empty()) return;
    XftFont* xft = backend_.OpenFont(font, text);
    XftColor color;
    // The font is tested first, so a colour is allocated only when it will be used and then freed
    // below.
    if (xft == nullptr || !AllocColor(backend_, font.color, color)) return;
    // The line's ascent and descent are centred on the em box, so that fonts whose lines are taller
    // than their em size still sit where a font of exactly that size would.
    const int baseline = top + (std::max(1, font.pixel_height) + xft->ascent - xft->descent) / 2;
    // Xft takes the baseline, not the top. For 13 pixels, ascent 12 and descent 3 it lies (13 + 12
    // - 3) / 2 = 11 below `top`, so the 15-pixel line sticks out by one pixel above and one below
    // the em box.
    XftDrawStringUtf8(draw_, &color, xft, origin_x_ + left, origin_y_ + baseline,
                      reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()));
    XftColorFree(backend_.display(), backend_.visual(), backend_.colormap(), &color);
  }

  TextExtent MeasureText(std::string_view text_utf8, const Font& font) noexcept override {
    std::string_view text = ValidUtf8Prefix(text_utf8);
    XftFont* xft = backend_.OpenFont(font, text);
    if (xft == nullptr) return TextExtent{0, font.pixel_height};
    XGlyphInfo extents{};
    XftTextExtentsUtf8(backend_.display(), xft, reinterpret_cast<const FcChar8*>(text.data()),
                       static_cast<int>(text.size()), &extents);
    // The width is the advance, which counts trailing spaces, not the inked width. The height is
    // that of the whole line and may exceed the font's pixel height.
    return TextExtent{extents.xOff, xft->ascent + xft->descent};
  }

  // Replaces the previous clip rather than narrowing it. Intersecting with `allowed_` keeps a
  // caller from reaching beyond the window or into its children.
  void SetClip(const Rect& rect) noexcept override {
    if (draw_ == nullptr) return;
    Region clip = RegionOf(
        Rect{rect.left + origin_x_, rect.top + origin_y_, rect.right + origin_x_, rect.bottom + origin_y_});
    XIntersectRegion(clip, allowed_, clip);
    XftDrawSetClip(draw_, clip);
    // Xft keeps its own copy of the region, so this one can go at once.
    XDestroyRegion(clip);
  }

  void ClearClip() noexcept override {
    if (draw_ != nullptr) XftDrawSetClip(draw_, allowed_);
  }

 private:
  // The caller owns the region and must destroy it. An empty rectangle gives an empty region,
  // which as a clip lets nothing through.
  static Region RegionOf(const Rect& rect) noexcept {
    Region region = XCreateRegion();
    if (rect.Empty()) return region;
    XRectangle area{static_cast<short>(rect.left), static_cast<short>(rect.top),
                    static_cast<unsigned short>(rect.Width()), static_cast<unsigned short>(rect.Height())};
    XUnionRectWithRegion(&area, region, region);
    return region;
  }

  X11Backend& backend_;
  XftDraw* draw_ = nullptr;
  // In the X window's pixels; owned by the canvas and unchanged once the constructor is done.
  Region allowed_ = nullptr;
  int origin_x_, origin_y_;
};

}  // namespace

std::unique_ptr<Canvas> MakeCanvas(X11Backend& backend, ::Window xwindow, int origin_x, int origin_y,
                                   const Rect& bounds, const std::vector<Rect>& excluded) {
  return std::make_unique<X11Canvas>(backend, xwindow, origin_x, origin_y, bounds, excluded);
}

std::unique_ptr<Canvas> X11Backend::OpenCanvas(HWND window) noexcept {
  // Allocations below may throw, and an exception leaving a noexcept function would end the
  // process.
  try {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return nullptr;
    // Walk up to the top-level window, collecting the window's place in it and the parents' clips.
    int x = 0, y = 0;
    Rect bounds{0, 0, it->second.info.width, it->second.info.height};
    const WindowRecord* record = &it->second;
    // Each step moves `bounds` into the parent's coordinates and cuts it there. A 100x20 window at
    // (5, 5) in an 80x50 panel at (20, 10) of the top-level window ends with x = 25, y = 15 and,
    // if the top-level window is large enough, bounds from 25 to 100 across and 15 to 35 down.
    while (record->info.parent != 0) {
      x += record->info.left;
      y += record->info.top;
      bounds = Rect{bounds.left + record->info.left, bounds.top + record->info.top,
                    bounds.right + record->info.left, bounds.bottom + record->info.top};
      auto parent = windows_.find(record->info.parent);
      if (parent == windows_.end()) return nullptr;
      record = &parent->second;
      const WindowFrame& f = record->frame;
      Rect parent_client{0, 0, record->info.width - f.left - f.right, record->info.height - f.top - f.bottom};
      if (record->info.parent == 0) {
        bounds = Intersect(bounds, parent_client);
      } else {
        bounds = Intersect(bounds, Rect{0, 0, record->info.width, record->info.height});
      }
    }
    if (record->xwindow == 0) return nullptr;
    // The loop did not run for a top-level window, so `bounds` still includes the frame, which the
    // X window lacks. A 300x200 window with a frame of 4, 23, 4 and 4 (left, top, right, bottom)
    // gives 292x173.
    if (it->second.info.parent == 0) {
      const WindowFrame& f = it->second.frame;
      bounds =
          Rect{0, 0, it->second.info.width - f.left - f.right, it->second.info.height - f.top - f.bottom};
    }
    // Like the class library's windows, a window does not draw over its visible child windows.
    std::vector<Rect> children;
    // Direct children are enough, since deeper descendants are clipped to them. Hidden children
    // leave no hole.
    for (const auto& [handle, child] : windows_) {
      if (child.info.parent == window && child.info.visible)
        children.push_back(Rect{x + child.info.left, y + child.info.top,
                                x + child.info.left + child.info.width,
                                y + child.info.top + child.info.height});
    }
    // The lock ends with this call, and the canvas keeps the geometry found here; after a move or
    // resize a new canvas is needed.
    return MakeCanvas(*this, record->xwindow, x, y, bounds, children);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace win::x11
