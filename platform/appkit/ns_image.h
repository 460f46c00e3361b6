// An image: a size in points and, to draw into and from, a bitmap of one pixel per point (RGBA,
// 8 bits a channel, not premultiplied, rows from the top). Drawing goes to the image the calling
// thread has focused with lockFocus.
//
// An image read from a file (PNG or JPEG) has the size its header states and no bitmap: only the
// header is read, so a huge picture costs nothing; such an image draws nothing and has no TIFF
// representation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/coregraphics/cg_geometry.h"

enum NSCompositingOperation : int {
  NSCompositingOperationClear = 0,
  NSCompositingOperationCopy = 1,
  NSCompositingOperationSourceOver = 2,
};

class NSImage {
 public:
  // Larger image files are not read.
  static constexpr uint64_t kMaxFileBytes = 16 * 1024 * 1024;

  // A transparent image; fractional sizes round up to whole pixels. Sizes are capped at 16384.
  explicit NSImage(NSSize size);
  NSImage(const NSImage&) = delete;
  NSImage& operator=(const NSImage&) = delete;

  // The image in the file at `path`; null when the file is missing, unreadable, not a regular
  // file (a FIFO, a device or a directory is never opened), larger than kMaxFileBytes, or not a
  // PNG or JPEG image within the decoders' limits.
  static std::shared_ptr<NSImage> initWithContentsOfFile(const std::string& path);

  NSSize size() const { return size_; }
  size_t pixelsWide() const { return width_; }
  size_t pixelsHigh() const { return height_; }
  size_t bytesPerRow() const { return width_ * 4; }
  uint8_t* bitmapData() { return pixels_.data(); }
  const uint8_t* bitmapData() const { return pixels_.data(); }

  // Makes this image the target of drawing on the calling thread, until unlockFocus.
  void lockFocus();
  void unlockFocus();

  // Draws `fromRect` of this image (the whole image when empty) into `rect` of the focused image,
  // scaled to fit; parts outside the focused image are cut. Rectangles have their origin at the
  // bottom left, as AppKit's do.
  void drawInRect(NSRect rect, NSRect fromRect, NSCompositingOperation operation,
                  double fraction) const;

  // Uncompressed RGBA TIFF; empty for an image without pixels.
  std::vector<uint8_t> TIFFRepresentation() const;

 private:
  struct WithoutBitmap {};
  NSImage(NSSize size, WithoutBitmap) : size_(size), width_(0), height_(0) {}

  NSSize size_;
  size_t width_;
  size_t height_;
  std::vector<uint8_t> pixels_;
  NSImage* previous_focus_ = nullptr;
};
