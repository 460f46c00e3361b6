// Drawing contexts. A bitmap context draws into the caller's buffer of 8-bit premultiplied pixels,
// R, G, B, A in memory (alpha last) or B, G, R, A (alpha first in a little-endian 32-bit word),
// whose first row is the top of the image. Its own space has the origin at
// the bottom-left corner, y growing upwards, one unit per pixel. Each drawing call has its pixels
// in the buffer when it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/coregraphics/cg_affine_transform.h"
#include "platform/coregraphics/cg_color_space.h"
#include "platform/coregraphics/cg_geometry.h"
#include "platform/coregraphics/cg_pdf_page.h"

class CGContext;
using CGContextRef = std::shared_ptr<CGContext>;

using CGBitmapInfo = uint32_t;
inline constexpr CGBitmapInfo kCGImageAlphaPremultipliedLast = 1;
inline constexpr CGBitmapInfo kCGImageAlphaPremultipliedFirst = 2;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;

// How a drawing combines with what the bitmap holds: over it (normal), or behind it, where it is
// not opaque (destination over). Only these two are offered.
using CGBlendMode = int32_t;
inline constexpr CGBlendMode kCGBlendModeNormal = 0;
inline constexpr CGBlendMode kCGBlendModeDestinationOver = 21;

// A context drawing into `data`, which must outlive it: width × height pixels, rows
// `bytesPerRow` apart. Only 8 bits per component, device RGB, and premultiplied alpha last
// (default byte order) or first (32-bit little-endian, the drawing library's own order, which
// costs no conversion) are offered. Null for anything else, for no buffer or one not aligned to 4
// bytes, for a width or height of 0 or above 32767, for rows shorter than width × 4 bytes or not a
// multiple of 4, and when memory runs out.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, const CGColorSpaceRef& space,
                                   CGBitmapInfo bitmapInfo);

// Allowed by default. Page content drawn by CGContextDrawPDFPage is antialiased as poppler
// chooses.
void CGContextSetAllowsAntialiasing(const CGContextRef& context, bool allowsAntialiasing);

// Saves the graphics state (transform, fill colour, antialiasing, blend mode); the restore goes
// back to the state saved last, and does nothing when none is saved.
void CGContextSaveGState(const CGContextRef& context);
void CGContextRestoreGState(const CGContextRef& context);

// Each of these acts first on drawn coordinates, before the transform already in place.
void CGContextTranslateCTM(const CGContextRef& context, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(const CGContextRef& context, CGFloat sx, CGFloat sy);
void CGContextConcatCTM(const CGContextRef& context, const CGAffineTransform& transform);
CGAffineTransform CGContextGetCTM(const CGContextRef& context);

// Components outside [0, 1] are clamped. Opaque black by default.
void CGContextSetRGBFillColor(const CGContextRef& context, CGFloat red, CGFloat green, CGFloat blue,
                              CGFloat alpha);
// Normal by default; any other mode than the two offered is ignored.
void CGContextSetBlendMode(const CGContextRef& context, CGBlendMode mode);
// Fills the rectangle wherever it lies: what falls outside the bitmap is cut off before it is
// drawn, however far it reaches.
void CGContextFillRect(const CGContextRef& context, CGRect rect);
// Draws the page's content in page space through the current transform, clipped to its crop box;
// under a blend mode other than normal, the page as a whole. A transform that cannot be inverted
// draws nothing. The drawing library keeps the device coordinates of what a page draws in 24.8
// fixed point: what lies more than 2^23 pixels from the bitmap's origin is wrapped around, so a
// caller keeps the page's boxes well within that.
void CGContextDrawPDFPage(const CGContextRef& context, const CGPDFPageRef& page);
