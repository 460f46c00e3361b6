/*
 * Turns a source image into thumbnail bytes. thumbnailDrawRect works out where the image lands in
 * the target, resizeImage draws it there into a new image, and thumbnailBytes encodes that image
 * at kThumbnailSize as TIFF.
 */
#include "plugins/webrtc_host/desktop_thumbnail.h"

#include <algorithm>
#include <cmath>

namespace webrtc_host {

CGRect thumbnailDrawRect(CGSize imageSize, CGSize targetSize) {
  // Equal sizes, or an image with a zero or negative side, are drawn at their own size from the
  // origin, which also avoids dividing by zero.
  if (imageSize == targetSize || imageSize.width <= 0 || imageSize.height <= 0) {
    return CGRectMake(0, 0, imageSize.width, imageSize.height);
  }
  const double width_ratio = targetSize.width / imageSize.width;
  const double height_ratio = targetSize.height / imageSize.height;
  // For a 1000 x 1000 image into 320 x 180, the ratios are 0.32 and 0.18. The scale is 0.32 and
  // the drawn size is 320 x 320. Width has the larger ratio, so origin.y = (180 - 320) * 0.5 =
  // -70, cutting 70 points from top and bottom.
  const double scale = std::max(width_ratio, height_ratio);
  const CGSize drawn{std::ceil(imageSize.width * scale), std::ceil(imageSize.height * scale)};
  CGPoint origin{0, 0};
  if (width_ratio > height_ratio) {
    origin.y = (targetSize.height - drawn.height) * 0.5;
  } else if (height_ratio > width_ratio) {
    origin.x = (targetSize.width - drawn.width) * 0.5;
  }
  return CGRect{origin, drawn};
}

std::shared_ptr<NSImage> resizeImage(const NSImage& image, CGSize size) {
  auto resized = std::make_shared<NSImage>(size);
  // Drawing goes into the new image while its focus is locked. The whole source is copied at full
  // opacity.
  resized->lockFocus();
  image.drawInRect(thumbnailDrawRect(image.size(), size),
                   CGRectMake(0, 0, image.size().width, image.size().height),
                   NSCompositingOperationCopy, 1.0);
  resized->unlockFocus();
  return resized;
}

std::vector<uint8_t> thumbnailBytes(const std::shared_ptr<NSImage>& image) {
  // A null image yields empty bytes instead of a drawn image.
  if (!image) return {};
  return resizeImage(*image, kThumbnailSize)->TIFFRepresentation();
}

}  // namespace webrtc_host
