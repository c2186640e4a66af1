// Drawing into a window of the window system (libvesk_win.so): what the class library needs to paint
// its controls. A canvas is opened for one window by the back-end (win/backend.h, OpenCanvas) and
// draws into that window's client area, in its coordinates: (0, 0) is the top-left pixel of the
// client area, x grows to the right and y downwards; a rectangle includes its left and top edges and
// excludes its right and bottom ones, as the class library's rectangles do.
//
// What it imitates: the few device-context operations that the class library's controls use (fill a
// rectangle with a solid colour, draw text in a font given by name, pixel height and colour, clip to
// a rectangle) and the class library's three-dimensional edges, built on filled rectangles. What it
// does not: pens, brushes with patterns, lines, arcs, bitmaps, other mapping modes.
//
// Ownership: the caller owns the canvas it opened and closes it by destroying it; what was drawn is
// on its way to the screen by then. A canvas is used on the thread that opened it, and only while its
// window exists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const noexcept { return right - left; }
  int Height() const noexcept { return bottom - top; }
  bool Empty() const noexcept { return right <= left || bottom <= top; }
};

// The overlap of two rectangles; empty when they do not meet.
Rect Intersect(const Rect& a, const Rect& b) noexcept;

// A colour as 0xRRGGBB.
using Rgb = uint32_t;

struct Font {
  std::string family_utf8;  // a family name as the font system knows it ("宋体", "Sans"); empty: the default
  int pixel_height = 13;    // the character height in pixels (the em size)
  Rgb color = 0x000000;
  // A language whose glyphs the font must cover ("zh-cn"), or empty: any. It picks a substitute that
  // has the glyphs when the named family is not installed.
  std::string language;
};

struct TextExtent {
  int width = 0;
  int height = 0;  // the height of a line of the font
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Fills `rect` with `color`, inside the clip rectangle.
  virtual void FillRect(const Rect& rect, Rgb color) noexcept = 0;
  // Draws `text_utf8` in one line with the top of its em box at `top`, starting at `left`; nothing
  // behind the glyphs is painted. Invalid UTF-8 draws as far as it is valid.
  virtual void DrawText(int left, int top, std::string_view text_utf8, const Font& font) noexcept = 0;
  // The size that DrawText would take.
  virtual TextExtent MeasureText(std::string_view text_utf8, const Font& font) noexcept = 0;
  // Limits every later drawing to `rect` within the window's client area, replacing the clip set
  // before; ClearClip draws into the whole client area again.
  virtual void SetClip(const Rect& rect) noexcept = 0;
  virtual void ClearClip() noexcept = 0;
  // Tells that `rect` holds a bar showing `percent` (0 to 100) of a whole, which the caller draws
  // there with the operations above, its percentage text included. A back-end that shows no pixels
  // (the terminal's) shows such a bar in its own way; the others ignore it.
  virtual void MarkProgress(const Rect& rect, int percent) noexcept {}
};

// The edges of the class library's controls (1 or 2 pixels wide), drawn inside a rectangle.
enum class Edge {
  kFlat,        // one line in the flat colour
  kFlatBold,    // two lines in the flat colour
  kRaised,      // light top and left, shadow bottom and right
  kLowered,     // shadow top and left, light bottom and right
  kGroove,      // an etched line: lowered, then raised inside it
  kBump,        // a ridge: raised, then lowered inside it
  kButtonUp,    // a raised button: light / dark shadow outside, face light / shadow inside
  kButtonDown,  // a pressed button: the reverse of kButtonUp
};

struct EdgeColors {
  Rgb flat = 0x808080;
  Rgb highlight = 0xFFFFFF;    // the lit side's outer line
  Rgb light = 0xD4D0C8;        // the lit side's inner line
  Rgb shadow = 0x808080;       // the shaded side's inner line
  Rgb dark_shadow = 0x404040;  // the shaded side's outer line
};

// The width in pixels that the edge takes on each side.
int EdgeWidth(Edge edge) noexcept;
// Draws the edge along the inside of `rect` and shrinks `rect` by its width.
void DrawEdge(Canvas& canvas, Rect& rect, Edge edge, const EdgeColors& colors) noexcept;

}  // namespace win
