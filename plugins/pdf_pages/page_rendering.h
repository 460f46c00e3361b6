// Drawing a page, or a tile of it, into a bitmap of premultiplied RGBA bytes (alpha last, rows
// from the top, no padding). Nothing is kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/coregraphics/cg_pdf_page.h"

namespace pdf_pages {

using Bitmap = std::vector<uint8_t>;

// Sizes above these are refused before anything is allocated or drawn. A bitmap reaches the Dart
// side in one reply frame of the transport (64 MiB), beside what the reply adds to its bytes
// (drawn_bitmap.cc checks the sum): a larger one could be drawn but never sent.
inline constexpr int64_t kMaxBitmapSide = 32767;
inline constexpr size_t kBitmapReplyOverheadBytes = 15;
inline constexpr size_t kMaxBitmapBytes = (size_t{64} << 20) - kBitmapReplyOverheadBytes;

// How far from a bitmap's corner, in pixels, a page drawn into it may lie: every corner of its
// media and crop boxes. The drawing library keeps coordinates in 24.8 fixed point (±2^23 pixels)
// and wraps what lies beyond; half of that leaves room for what it adds to a coordinate (a
// stroke's width, a curve's control points) and for what a page draws a little past its boxes.
// A page magnified farther is refused, never drawn wrapped.
inline constexpr double kMaxPagePlacement = 4194304;  // 2^22

// A bitmap size in pixels that passed the limits.
struct BitmapSize {
  size_t width = 0;
  size_t height = 0;
  size_t byteCount() const { return width * 4 * height; }
};

// nullopt unless both sides are in [1, kMaxBitmapSide] and the bytes fit kMaxBitmapBytes.
std::optional<BitmapSize> checkedBitmapSize(int64_t width, int64_t height);

// The tile of a page: `scale` bitmap pixels per page unit, its top-left corner `x` units right of
// the page's left edge and `y` units below its top edge; `height` is the requested height before
// truncation to whole pixels.
struct Tile {
  double scale = 1;
  double x = 0;
  double y = 0;
  double height = 0;
};

// Whole pixels of a bitmap, rows counted from the top: columns [x0, x1) of rows [y0, y1). Empty
// when x0 >= x1 or y0 >= y1.
struct PixelRect {
  size_t x0 = 0;
  size_t y0 = 0;
  size_t x1 = 0;
  size_t y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

enum class DrawOutcome {
  drawn,
  noBitmap,      // the bitmap could not be made
  pastPlacement  // the page would lie past kMaxPagePlacement: nothing is drawn
};

// Each draws into `pixels`, exactly size.byteCount() bytes, from a cleared canvas: `dirty` tells
// where the memory may hold an earlier bitmap's pixels (empty for fresh memory, all zero), and all
// of those are cleared first. Answers in `dirty` where the new bitmap may hold pixels that are not
// zero (nothing when it was not drawn).
// The whole page stretched over the bitmap.
DrawOutcome drawPage(const CGPDFPageRef& page, BitmapSize size, std::span<uint8_t> pixels,
                     PixelRect& dirty);
// The tile: the part of the page drawn as drawPage draws it at the tile's scale, cut at the tile's
// place, and set on white where the page lies.
DrawOutcome drawTile(const CGPDFPageRef& page, BitmapSize size, const Tile& tile,
                     std::span<uint8_t> pixels, PixelRect& dirty);

}  // namespace pdf_pages
