/*
 * Implements NSImage's bitmap side. The constructor sizes a zeroed RGBA buffer from point sizes,
 * and lockFocus and unlockFocus keep a per-thread stack of drawing targets. drawInRect scales a
 * source region with libyuv and composites it into the focused image; TIFFRepresentation writes
 * the bitmap through libtiff into an in-memory file. Points map to pixels one to one, with y
 * flipped between bottom-left rectangles and top-down rows.
 */
#include "platform/appkit/ns_image.h"

#include <libyuv/scale_argb.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kMaxDimension = 16384;

// Per-thread top of the focus stack; each image's previous_focus_ links to the one below it.
thread_local NSImage* focused_image = nullptr;

size_t pixelsFor(double points) {
  // Non-finite or non-positive sizes give 0 pixels; others are capped and rounded up, so 10.2
  // gives 11 and 20000 gives 16384.
  if (!std::isfinite(points) || points <= 0) return 0;
  return static_cast<size_t>(std::ceil(std::min(points, kMaxDimension)));
}

// An in-memory file for libtiff.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  toff_t position = 0;
};

tsize_t readMemory(thandle_t, tdata_t, tsize_t) { return 0; }

tsize_t writeMemory(thandle_t handle, tdata_t data, tsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  // A write overwrites in place and grows the vector only when it would run past the end.
  if (file->position + static_cast<toff_t>(size) > file->bytes.size()) {
    file->bytes.resize(file->position + size);
  }
  std::memcpy(file->bytes.data() + file->position, data, size);
  file->position += size;
  return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  switch (whence) {
    case SEEK_SET:
      file->position = offset;
      break;
    case SEEK_CUR:
      file->position += offset;
      break;
    case SEEK_END:
      file->position = file->bytes.size() + offset;
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  // Seeking past the end zero-fills up to the new position, so a later write there has memory
  // behind it and sizeMemory counts it.
  if (file->position > file->bytes.size()) file->bytes.resize(file->position);
  return file->position;
}

int closeMemory(thandle_t) { return 0; }
toff_t sizeMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int mapMemory(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapMemory(thandle_t, tdata_t, toff_t) {}

}  // namespace

NSImage::NSImage(NSSize size)
    : size_(size),
      width_(pixelsFor(size.width)),
      height_(pixelsFor(size.height)),
      pixels_(width_ * height_ * 4, 0) {}

void NSImage::lockFocus() {
  previous_focus_ = focused_image;
  focused_image = this;
}

void NSImage::unlockFocus() {
  // Only the image on top of the stack restores the previous target; unlocking another image just
  // drops its link.
  if (focused_image == this) focused_image = previous_focus_;
  previous_focus_ = nullptr;
}

void NSImage::drawInRect(NSRect rect, NSRect fromRect, NSCompositingOperation operation,
                         double fraction) const {
  NSImage* target = focused_image;
  // Nothing is drawn without a focused image, into the image itself, or from an image without
  // pixels.
  if (target == nullptr || target == this || width_ == 0 || height_ == 0) return;
  if (fromRect.size.width <= 0 || fromRect.size.height <= 0) {
    fromRect = NSMakeRect(0, 0, static_cast<double>(width_), static_cast<double>(height_));
  }
  // The source region, in pixel rows from the top.
  const double from_x = std::clamp(fromRect.origin.x, 0.0, static_cast<double>(width_));
  // Flips to rows from the top: in a 100-row image, fromRect y 10 and height 30 start at row 60.
  const double from_top =
      std::clamp(static_cast<double>(height_) - fromRect.origin.y - fromRect.size.height, 0.0,
                 static_cast<double>(height_));
  const size_t source_x = static_cast<size_t>(from_x);
  const size_t source_y = static_cast<size_t>(from_top);
  // Cut to what lies right of source_x, so a region reaching past the edge is clipped.
  const size_t source_w = std::min(width_ - source_x, pixelsFor(fromRect.size.width));
  const size_t source_h = std::min(height_ - source_y, pixelsFor(fromRect.size.height));
  const size_t drawn_w = pixelsFor(rect.size.width);
  const size_t drawn_h = pixelsFor(rect.size.height);
  if (source_w == 0 || source_h == 0 || drawn_w == 0 || drawn_h == 0) return;

  std::vector<uint8_t> scaled(drawn_w * drawn_h * 4);
  // Reads the region with this image's row stride and writes a packed drawn_w by drawn_h buffer,
  // bilinearly filtered; each 4-byte pixel keeps its channel order.
  libyuv::ARGBScale(pixels_.data() + source_y * bytesPerRow() + source_x * 4,
                    static_cast<int>(bytesPerRow()), static_cast<int>(source_w),
                    static_cast<int>(source_h), scaled.data(), static_cast<int>(drawn_w * 4),
                    static_cast<int>(drawn_w), static_cast<int>(drawn_h), libyuv::kFilterBilinear);

  // Where the drawn image's top-left pixel lands in the target, rows from the top.
  const long left = std::lround(rect.origin.x);
  // Same flip for the target using the drawn height: a 100-row target, rect y 0 and 20 drawn rows
  // put the top at row 80.
  const long top = std::lround(static_cast<double>(target->height_) - rect.origin.y -
                               static_cast<double>(drawn_h));
  const double alpha = std::clamp(fraction, 0.0, 1.0);
  for (size_t row = 0; row < drawn_h; ++row) {
    const long target_row = top + static_cast<long>(row);
    if (target_row < 0 || target_row >= static_cast<long>(target->height_)) continue;
    for (size_t column = 0; column < drawn_w; ++column) {
      const long target_column = left + static_cast<long>(column);
      if (target_column < 0 || target_column >= static_cast<long>(target->width_)) continue;
      const uint8_t* from = &scaled[(row * drawn_w + column) * 4];
      uint8_t* to = target->pixels_.data() + target_row * target->bytesPerRow() + target_column * 4;
      if (operation == NSCompositingOperationClear) {
        std::memset(to, 0, 4);
      } else if (operation == NSCompositingOperationCopy && alpha >= 1.0) {
        std::memcpy(to, from, 4);
      } else {
        // Non-premultiplied source-over: source alpha 255 at fraction 0.5 gives 0.5, so each color
        // channel becomes the average of source and target.
        const double source_alpha = from[3] / 255.0 * alpha;
        for (int channel = 0; channel < 3; ++channel) {
          to[channel] = static_cast<uint8_t>(
              std::lround(from[channel] * source_alpha + to[channel] * (1 - source_alpha)));
        }
        to[3] = static_cast<uint8_t>(
            std::lround(255 * (source_alpha + to[3] / 255.0 * (1 - source_alpha))));
      }
    }
  }
}

std::vector<uint8_t> NSImage::TIFFRepresentation() const {
  if (width_ == 0 || height_ == 0) return {};
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("thumbnail", "w", &file, readMemory, writeMemory, seekMemory,
                              closeMemory, sizeMemory, mapMemory, unmapMemory);
  if (tiff == nullptr) return {};
  // The fourth sample is declared unassociated alpha, matching the non-premultiplied bitmap.
  const uint16_t extra_samples[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width_));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height_));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra_samples);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height_));
  bool written = true;
  std::vector<uint8_t> row(bytesPerRow());
  // The loop stops at the first failed scanline; the file is still closed before the empty result
  // is returned.
  for (size_t y = 0; y < height_ && written; ++y) {
    std::memcpy(row.data(), pixels_.data() + y * bytesPerRow(), row.size());
    written = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  TIFFClose(tiff);
  if (!written) return {};
  // The bytes are complete only after TIFFClose has flushed the strip and directory into file.
  return std::move(file.bytes);
}
