#include "plugins/pdf_pages/page_rendering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/coregraphics/cg_color_space.h"
#include "platform/coregraphics/cg_context.h"
#include "plugins/pdf_pages/pixel_order.h"

namespace pdf_pages {

namespace {

// The crop box as shown (width and height exchanged on a page turned a quarter), and the
// transform that turns the page and moves its crop box onto (0, 0, width, height).
struct PageGeometry {
  CGFloat width = 0;
  CGFloat height = 0;
  CGAffineTransform transform;
};

PageGeometry pageGeometry(const CGPDFPageRef& page) {
  CGRect crop = CGPDFPageGetBoxRect(page, kCGPDFCropBox);
  CGFloat width = CGRectGetWidth(crop);
  CGFloat height = CGRectGetHeight(crop);
  int angle = CGPDFPageGetRotationAngle(page);
  if (angle == 90 || angle == 270) std::swap(width, height);
  CGAffineTransform transform =
      CGPDFPageGetDrawingTransform(page, kCGPDFCropBox, CGRectMake(0, 0, width, height), 0, true);
  return PageGeometry{width, height, transform};
}

PixelRect wholeBitmap(BitmapSize size) { return {0, 0, size.width, size.height}; }

// The pixels that `rect`, in the context's space through its current transform, may change on the
// bitmap: a pixel further on each side, since the page drawn over the rectangle goes through
// another transform, which may round the other way. All of them when the rectangle is not finite.
PixelRect touchedBy(const CGContextRef& context, const CGRect& rect, BitmapSize size) {
  const CGRect device = CGRectApplyAffineTransform(rect, CGContextGetCTM(context));
  const double width = static_cast<double>(size.width);
  const double height = static_cast<double>(size.height);
  const double left = CGRectGetMinX(device), right = CGRectGetMaxX(device);
  const double top = height - CGRectGetMaxY(device), bottom = height - CGRectGetMinY(device);
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) ||
      !std::isfinite(bottom)) {
    return wholeBitmap(size);
  }
  auto column = [&](double x) { return static_cast<size_t>(std::clamp(x, 0.0, width)); };
  auto row = [&](double y) { return static_cast<size_t>(std::clamp(y, 0.0, height)); };
  return {column(std::floor(left) - 1), row(std::floor(top) - 1), column(std::ceil(right) + 1),
          row(std::ceil(bottom) + 1)};
}

// Whether the page lies wholly off the tile, two pixels' margin aside (touchedBy's pixel, and one
// for rounding). Decided in page space, where the tile's reach is finite however far a
// magnification would put the page from the bitmap; each side compares a distance in page units
// with one in pixels divided by the scale, so no sum of the two overflows.
bool liesOffTile(const PageGeometry& geometry, BitmapSize size, const Tile& tile) {
  constexpr double kMargin = 2;
  // The tile's first row lies the fraction of the requested height below its top.
  const double fraction = tile.height - std::trunc(tile.height);
  const double width = static_cast<double>(size.width);
  return tile.x - geometry.width >= kMargin / tile.scale ||
         -tile.x >= (width + kMargin) / tile.scale ||
         tile.y - geometry.height >= (kMargin - fraction) / tile.scale ||
         -tile.y >= (tile.height + kMargin) / tile.scale;
}

// Whether the page, drawn through the context's current transform (from page space), keeps every
// corner of its media and crop boxes within kMaxPagePlacement of the bitmap's corner.
bool isPlaceable(const CGContextRef& context, const CGPDFPageRef& page) {
  for (CGPDFBox box : {kCGPDFMediaBox, kCGPDFCropBox}) {
    const CGRect placed =
        CGRectApplyAffineTransform(CGPDFPageGetBoxRect(page, box), CGContextGetCTM(context));
    for (double bound : {CGRectGetMinX(placed), CGRectGetMaxX(placed), CGRectGetMinY(placed),
                         CGRectGetMaxY(placed)}) {
      if (!(std::fabs(bound) <= kMaxPagePlacement)) return false;
    }
  }
  return true;
}

std::span<uint8_t> rowPart(std::span<uint8_t> pixels, BitmapSize size, size_t y, size_t x0,
                           size_t x1) {
  return pixels.subspan((y * size.width + x0) * 4, (x1 - x0) * 4);
}

// Clears every pixel of `dirty`; the rest of the bitmap is zero already.
void clear(std::span<uint8_t> pixels, BitmapSize size, const PixelRect& dirty) {
  if (dirty.empty()) return;
  for (size_t y = dirty.y0; y < dirty.y1; ++y) {
    auto part = rowPart(pixels, size, y, dirty.x0, dirty.x1);
    std::memset(part.data(), 0, part.size());
  }
}

// Clears what the last drawing left, then draws with `draw` on a context over `pixels` in cairo's
// own byte order, so that no drawing call converts what it touches; then turns the pixels `draw`
// answers it may have changed into R, G, B, A, once (the rest is transparent black in either
// order). `draw` answers nullopt when the page cannot be placed.
template <typename Draw>
DrawOutcome drawBitmap(BitmapSize size, std::span<uint8_t> pixels, PixelRect& dirty, Draw&& draw) {
  if (pixels.size() != size.byteCount()) return DrawOutcome::noBitmap;
  CGContextRef context = CGBitmapContextCreate(
      pixels.data(), size.width, size.height, 8, size.width * 4, CGColorSpaceCreateDeviceRGB(),
      kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!context) return DrawOutcome::noBitmap;
  clear(pixels, size, dirty);
  dirty = {};
  CGContextSetAllowsAntialiasing(context, true);
  const std::optional<PixelRect> touched = draw(context);
  if (!touched) return DrawOutcome::pastPlacement;
  for (size_t y = touched->y0; y < touched->y1 && touched->x0 < touched->x1; ++y) {
    auto part = rowPart(pixels, size, y, touched->x0, touched->x1);
    copySwappingRedAndBlue(part, part);
  }
  dirty = *touched;
  return DrawOutcome::drawn;
}

}  // namespace

std::optional<BitmapSize> checkedBitmapSize(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
    return std::nullopt;
  }
  BitmapSize size{static_cast<size_t>(width), static_cast<size_t>(height)};
  if (size.byteCount() > kMaxBitmapBytes) return std::nullopt;
  return size;
}

DrawOutcome drawPage(const CGPDFPageRef& page, BitmapSize size, std::span<uint8_t> pixels,
                     PixelRect& dirty) {
  const PageGeometry geometry = pageGeometry(page);
  auto draw = [&](const CGContextRef& context) -> std::optional<PixelRect> {
    // A page without area has nothing to stretch over the bitmap.
    if (!(geometry.width > 0 && geometry.height > 0)) return PixelRect{};
    // Stretched to fill the bitmap: the proportions follow the bitmap's.
    CGContextScaleCTM(context, static_cast<double>(size.width) / geometry.width,
                      static_cast<double>(size.height) / geometry.height);
    CGContextConcatCTM(context, geometry.transform);
    if (!isPlaceable(context, page)) return std::nullopt;
    CGContextDrawPDFPage(context, page);
    return wholeBitmap(size);
  };
  return drawBitmap(size, pixels, dirty, draw);
}

DrawOutcome drawTile(const CGPDFPageRef& page, BitmapSize size, const Tile& tile,
                     std::span<uint8_t> pixels, PixelRect& dirty) {
  const PageGeometry geometry = pageGeometry(page);
  const double scaled_height = std::fabs(tile.scale * geometry.height);
  auto draw = [&](const CGContextRef& context) -> std::optional<PixelRect> {
    if (liesOffTile(geometry, size, tile)) return PixelRect{};
    CGContextTranslateCTM(context, -tile.x * tile.scale,
                          tile.height + tile.y * tile.scale - scaled_height);
    CGContextScaleCTM(context, tile.scale, tile.scale);
    const CGRect page_area = CGRectMake(0, 0, geometry.width, geometry.height);
    const PixelRect touched = touchedBy(context, page_area, size);
    if (touched.empty()) return touched;  // the page lies wholly off the tile
    CGContextSaveGState(context);
    CGContextConcatCTM(context, geometry.transform);
    if (!isPlaceable(context, page)) return std::nullopt;
    CGContextDrawPDFPage(context, page);
    CGContextRestoreGState(context);
    // The page as drawPage draws it, then white behind it: its blend modes mix its colours with
    // what the page itself holds, never with the white it is shown on, as on paper.
    CGContextSetBlendMode(context, kCGBlendModeDestinationOver);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, page_area);
    return touched;
  };
  return drawBitmap(size, pixels, dirty, draw);
}

}  // namespace pdf_pages
