// Rectangles and the class library's edges, drawn with filled rectangles so that every back-end's
// canvas draws them alike.
#include "win/canvas.h"

#include <algorithm>

namespace win {
namespace {

// One ring of one pixel along the inside of `rect`: `top_left` on the top and left sides, `bottom_right`
// on the bottom and right ones (which own the two corners where the colours meet); then shrinks it.
void Ring(Canvas& canvas, Rect& rect, Rgb top_left, Rgb bottom_right) noexcept {
  if (rect.Empty()) return;
  const Rect r = rect;
  canvas.FillRect(Rect{r.left, r.top, r.right - 1, r.top + 1}, top_left);
  canvas.FillRect(Rect{r.left, r.top, r.left + 1, r.bottom - 1}, top_left);
  canvas.FillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
  canvas.FillRect(Rect{r.right - 1, r.top, r.right, r.bottom}, bottom_right);
  rect = Rect{r.left + 1, r.top + 1, std::max(r.left + 1, r.right - 1), std::max(r.top + 1, r.bottom - 1)};
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) noexcept {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.Empty()) r = Rect{r.left, r.top, r.left, r.top};
  return r;
}

int EdgeWidth(Edge edge) noexcept {
  switch (edge) {
    case Edge::kFlat:
    case Edge::kRaised:
    case Edge::kLowered:
      return 1;
    case Edge::kFlatBold:
    case Edge::kGroove:
    case Edge::kBump:
    case Edge::kButtonUp:
    case Edge::kButtonDown:
      return 2;
  }
  return 0;
}

void DrawEdge(Canvas& canvas, Rect& rect, Edge edge, const EdgeColors& c) noexcept {
  switch (edge) {
    case Edge::kFlat:
      Ring(canvas, rect, c.flat, c.flat);
      break;
    case Edge::kFlatBold:
      Ring(canvas, rect, c.flat, c.flat);
      Ring(canvas, rect, c.flat, c.flat);
      break;
    case Edge::kRaised:
      Ring(canvas, rect, c.highlight, c.shadow);
      break;
    case Edge::kLowered:
      Ring(canvas, rect, c.shadow, c.highlight);
      break;
    case Edge::kGroove:
      Ring(canvas, rect, c.shadow, c.highlight);
      Ring(canvas, rect, c.highlight, c.shadow);
      break;
    case Edge::kBump:
      Ring(canvas, rect, c.highlight, c.shadow);
      Ring(canvas, rect, c.shadow, c.highlight);
      break;
    case Edge::kButtonUp:
      Ring(canvas, rect, c.highlight, c.dark_shadow);
      Ring(canvas, rect, c.light, c.shadow);
      break;
    case Edge::kButtonDown:
      Ring(canvas, rect, c.dark_shadow, c.highlight);
      Ring(canvas, rect, c.shadow, c.light);
      break;
  }
}

}  // namespace win
