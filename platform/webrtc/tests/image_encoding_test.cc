// Captured-frame images: pixel buffers read as images, turned by orientation, cut to a bitmap and
// encoded as PNG and JPEG, each decoded back to check what was written.
#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cmath>
#include <cstring>

#include "platform/avfoundation/cv_pixel_buffer_pool.h"
#include "platform/jpeg/error_escape.h"
#include "platform/webrtc/ns_bitmap_image_rep.h"

namespace {

using webrtc::CIImage;
using webrtc::NSBitmapImageRep;

// A 3 x 2 image whose pixel (x, y) has blue 10 * x + 100 * y, green 7, red 200, opaque.
std::shared_ptr<CIImage> sample() {
  // Rows are addressed through bytesPerRow rather than width * 4, so any padding at the end of a
  // row is stepped over. For example, pixel (2, 1) gets blue 10 * 2 + 100 * 1 = 120, which the
  // tests read back.
  CVPixelBufferRef buffer;
  EXPECT_EQ(CVPixelBufferCreate(3, 2, kCVPixelFormatType_32BGRA, &buffer), kCVReturnSuccess);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      uint8_t* pixel = buffer->baseAddress() + y * buffer->bytesPerRow() + x * 4;
      pixel[0] = uint8_t(10 * x + 100 * y);
      pixel[1] = 7;
      pixel[2] = 200;
      pixel[3] = 255;
    }
  }
  return CIImage::imageWithCVPixelBuffer(buffer);
}

// Reads the image's BGRA copy as tightly packed rows of width * 4 bytes, with blue as byte 0 of
// each pixel.
uint8_t blueAt(const CIImage& image, int x, int y) {
  return image.bgra()[(size_t(y) * image.width() + x) * 4];
}

// For PNG, bgra holds BGRA pixels. decodeJpeg fills it with RGB triples instead, so index 0 there
// is red.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};

// On any failure, width and height stay 0, which makes the size checks in the tests fail. The
// output format is set to BGRA only after the header is read, so libpng converts to it; a row
// stride of 0 means tightly packed rows.
Decoded decodePng(const std::vector<uint8_t>& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Decoded decoded;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return decoded;
  image.format = PNG_FORMAT_BGRA;
  decoded.bgra.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, decoded.bgra.data(), 0, nullptr)) {
    decoded.width = int(image.width);
    decoded.height = int(image.height);
  }
  png_image_free(&image);
  return decoded;
}

// Creates, reads and destroys `info`; a fatal error jumps out of here.
void readRows(jpeg_decompress_struct& info, const std::vector<uint8_t>& bytes, Decoded& decoded) {
  // Each scanline is written at output_scanline * width * 3, because out_color_space is forced to
  // RGB at 3 bytes per pixel. If the header is not OK, nothing is read and decoded stays empty.
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    decoded.width = int(info.output_width);
    decoded.height = int(info.output_height);
    decoded.bgra.resize(size_t(decoded.width) * decoded.height * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = decoded.bgra.data() + size_t(info.output_scanline) * decoded.width * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
}

// RGB rows into `decoded`; false when libjpeg cannot read `bytes`. `decoded` lives outside the
// frame a fatal error jumps back to.
bool readJpeg(const std::vector<uint8_t>& bytes, Decoded& decoded) {
  // setjmp returns 0 on the first pass. A nonzero return means libjpeg hit a fatal error and
  // jumped back here, past readRows's own destroy, so the struct is destroyed on this path
  // instead.
  jpeg_decompress_struct info{};
  jpeg::ErrorEscape errors(info);
  if (setjmp(errors.escape()) == 0) {
    readRows(info, bytes, decoded);
    return true;
  }
  jpeg_destroy_decompress(&info);
  return false;
}

// A libjpeg failure is recorded as a non-fatal test failure, and an empty Decoded is returned, so
// the size checks that follow also fail.
Decoded decodeJpeg(const std::vector<uint8_t>& bytes) {
  Decoded decoded;
  if (!readJpeg(bytes, decoded)) ADD_FAILURE() << "libjpeg cannot read the encoded bytes";
  return decoded;
}

TEST(CIImageTest, OrientationsTurnThePixels) {
  const auto image = sample();
  ASSERT_NE(image, nullptr);
  // Pixel (2, 1) has blue 10 * 2 + 100 * 1 = 120.
  EXPECT_EQ(blueAt(*image, 2, 1), 120);

  const auto right = image->imageByApplyingCGOrientation(webrtc::kCGImagePropertyOrientationRight);
  ASSERT_EQ(right->width(), 2);
  ASSERT_EQ(right->height(), 3);
  // A quarter clockwise: the bottom-left pixel is now the top left.
  EXPECT_EQ(blueAt(*right, 0, 0), 100);
  EXPECT_EQ(blueAt(*right, 1, 0), 0);
  const auto left = image->imageByApplyingCGOrientation(webrtc::kCGImagePropertyOrientationLeft);
  // Left turns the other way: new (0, 0) is old (2, 0), with blue 20, and new (1, 2) is old (0,
  // 1), with blue 100.
  EXPECT_EQ(blueAt(*left, 0, 0), 20);
  EXPECT_EQ(blueAt(*left, 1, 2), 100);
  const auto down = image->imageByApplyingCGOrientation(webrtc::kCGImagePropertyOrientationDown);
  EXPECT_EQ(down->width(), 3);
  // Down is a half turn, so the top left takes the old bottom right, with blue 120. Up leaves the
  // bytes unchanged.
  EXPECT_EQ(blueAt(*down, 0, 0), 120);
  const auto up = image->imageByApplyingCGOrientation(webrtc::kCGImagePropertyOrientationUp);
  EXPECT_EQ(up->bgra(), image->bgra());

  EXPECT_EQ(CIImage::imageWithCVPixelBuffer(nullptr), nullptr);
  // Other formats go through I420: a bi-planar gray buffer reads as opaque gray.
  CVPixelBufferRef nv12;
  ASSERT_EQ(CVPixelBufferCreate(4, 2, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, &nv12),
            kCVReturnSuccess);
  // In the 4 x 2 buffer, the luma plane takes 4 * 2 = 8 bytes and the interleaved chroma plane 2 *
  // 1 pairs = 4 bytes. With every byte 128, the chroma is neutral, so blue equals red and alpha is
  // opaque.
  std::memset(CVPixelBufferGetBaseAddressOfPlane(*nv12, 0), 128, 8);
  std::memset(CVPixelBufferGetBaseAddressOfPlane(*nv12, 1), 128, 4);
  const auto gray = CIImage::imageWithCVPixelBuffer(nv12);
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(gray->bgra()[3], 255);
  EXPECT_EQ(gray->bgra()[0], gray->bgra()[2]);
}

TEST(NSBitmapImageRepTest, PngIsLosslessAndJpegKeepsSizeAndColour) {
  const auto image = sample();
  NSBitmapImageRep bitmap(*image, image->extent());
  const auto png = bitmap.representationUsingType(webrtc::NSBitmapImageFileTypePNG, 1.0);
  ASSERT_TRUE(png.has_value());
  const Decoded from_png = decodePng(*png);
  EXPECT_EQ(from_png.width, 3);
  EXPECT_EQ(from_png.height, 2);
  // PNG is lossless, so the decoded BGRA matches the source bytes exactly. JPEG is only checked
  // for size and rough colour.
  EXPECT_EQ(from_png.bgra, image->bgra());

  const auto jpeg = bitmap.representationUsingType(webrtc::NSBitmapImageFileTypeJPEG, 1.0);
  ASSERT_TRUE(jpeg.has_value());
  ASSERT_GE(jpeg->size(), 2u);
  // Every JPEG stream opens with the start-of-image marker FF D8.
  EXPECT_EQ((*jpeg)[0], 0xFF);
  EXPECT_EQ((*jpeg)[1], 0xD8);
  const Decoded from_jpeg = decodeJpeg(*jpeg);
  EXPECT_EQ(from_jpeg.width, 3);
  EXPECT_EQ(from_jpeg.height, 2);
  // Mostly red: R, G, B of the first pixel.
  EXPECT_GT(from_jpeg.bgra[0], 150);
  EXPECT_LT(from_jpeg.bgra[1], 80);
  // A NaN or out-of-range compression factor still encodes.
  EXPECT_TRUE(bitmap.representationUsingType(webrtc::NSBitmapImageFileTypeJPEG, std::nan("")));
  EXPECT_TRUE(bitmap.representationUsingType(webrtc::NSBitmapImageFileTypeJPEG, -3));
}

TEST(NSBitmapImageRepTest, RectanglesAreCutToTheImageAndEmptyOnesDoNotEncode) {
  const auto image = sample();
  // The rectangle is cut to the image, leaving only its bottom-right pixel, 1 x 1 with blue 120. A
  // PNG of it decodes to exactly 4 bytes.
  NSBitmapImageRep corner(*image, CGRect{CGPoint{2, 1}, CGSize{10, 10}});
  EXPECT_EQ(corner.pixelsWide(), 1);
  EXPECT_EQ(corner.pixelsHigh(), 1);
  const Decoded decoded = decodePng(*corner.representationUsingType(
      webrtc::NSBitmapImageFileTypePNG, 1.0));
  ASSERT_EQ(decoded.bgra.size(), 4u);
  EXPECT_EQ(decoded.bgra[0], 120);

  // A rectangle wholly outside the image, one with a negative width, and an unknown file type 99
  // each produce no encoding.
  NSBitmapImageRep outside(*image, CGRect{CGPoint{5, 5}, CGSize{2, 2}});
  EXPECT_EQ(outside.pixelsWide(), 0);
  EXPECT_FALSE(outside.representationUsingType(webrtc::NSBitmapImageFileTypePNG, 1.0));
  NSBitmapImageRep negative(*image, CGRect{CGPoint{-4, -4}, CGSize{-1, 3}});
  EXPECT_FALSE(negative.representationUsingType(webrtc::NSBitmapImageFileTypeJPEG, 1.0));
  EXPECT_FALSE(NSBitmapImageRep(*image, image->extent())
                   .representationUsingType(webrtc::NSBitmapImageFileType(99), 1.0));
}

}  // namespace
