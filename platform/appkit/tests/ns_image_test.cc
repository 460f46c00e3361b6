// Images: drawing one into another, TIFF encoding, and the size read from PNG and JPEG files.
#include "platform/appkit/ns_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/appkit/testing/fifo_guard.h"
#include "platform/appkit/testing/sample_image_writer.h"

namespace {

using appkit::testing::SampleImageFormat;
namespace fs = std::filesystem;

// Each test gets a fresh directory made by mkdtemp under the temp directory, and it is removed
// with everything in it after the test.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ns-image-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, hence the writable string. A failure stops the test
    // before the directory is used.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }
  void writeBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  fs::path directory_;
};

// Distinct sides (3x2, 17x9) would show a swapped width and height.
TEST_F(ImageFiles, PngAndJpegImagesReportTheirPixelSize) {
  ASSERT_TRUE(appkit::testing::writeSampleImage(path("a.png"), SampleImageFormat::png, 3, 2));
  ASSERT_TRUE(appkit::testing::writeSampleImage(path("b.jpg"), SampleImageFormat::jpeg, 17, 9));

  auto png = NSImage::initWithContentsOfFile(path("a.png"));
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->size(), CGSizeMake(3, 2));

  auto jpeg = NSImage::initWithContentsOfFile(path("b.jpg"));
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->size(), CGSizeMake(17, 9));
  // Only the header was read: such an image has no pixels to draw or encode.
  EXPECT_EQ(jpeg->pixelsWide(), 0u);
  EXPECT_TRUE(jpeg->TIFFRepresentation().empty());
}

TEST_F(ImageFiles, WhatIsNotAReadableImageLoadsNothing) {
  writeBytes("empty", "");
  writeBytes("text", "not an image at all");
  writeBytes("png-signature-only", "\x89PNG\r\n\x1a\n");
  writeBytes("jpeg-start-only", "\xFF\xD8\xFF\xE0");
  // The explicit length keeps the embedded zero bytes that a C string would end at. The file gets
  // a chunk length and IHDR type whose data stops after two bytes.
  std::string bad_header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  writeBytes("png-truncated-header", bad_header + "\0\0");

  for (const char* name : {"empty", "text", "png-signature-only", "jpeg-start-only",
                           "png-truncated-header", "missing"}) {
    EXPECT_EQ(NSImage::initWithContentsOfFile(path(name)), nullptr) << name;
  }
  // A directory path also loads nothing.
  EXPECT_EQ(NSImage::initWithContentsOfFile(directory_.string()), nullptr);
}

TEST_F(ImageFiles, OnlyRegularFilesWithinTheLimitAreOpened) {
  // Opening a FIFO for reading blocks until a writer appears. The check fails if the loader needed
  // the watchdog's writer to come back.
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  EXPECT_TRUE(appkit::testing::finishesWithoutAWriter(
      path("pipe"), [&] { EXPECT_EQ(NSImage::initWithContentsOfFile(path("pipe")), nullptr); }));
  // /dev/zero is not a regular file and never ends.
  EXPECT_EQ(NSImage::initWithContentsOfFile("/dev/zero"), nullptr);

  // A real image header, followed by more than the limit allows.
  ASSERT_TRUE(appkit::testing::writeSampleImage(path("big.png"), SampleImageFormat::png, 4, 4));
  // The file loads while small, so the later failure comes from its size alone; resize_file pads
  // it to one byte past kMaxFileBytes.
  ASSERT_NE(NSImage::initWithContentsOfFile(path("big.png")), nullptr);
  fs::resize_file(path("big.png"), NSImage::kMaxFileBytes + 1);
  EXPECT_EQ(NSImage::initWithContentsOfFile(path("big.png")), nullptr);
}

TEST_F(ImageFiles, PngPicturesPastTheSideBoundShowNoArtwork) {
  struct Picture {
    const char* name;
    int width, height;
    bool shown;
  };
  // 16384 is the widest side accepted. One more is refused, checked for width and height
  // separately.
  for (const Picture& picture :
       {Picture{"widest.png", 16384, 1, true}, Picture{"too_wide.png", 16385, 1, false},
        Picture{"too_tall.png", 1, 16385, false}}) {
    ASSERT_TRUE(appkit::testing::writeSampleImage(path(picture.name), SampleImageFormat::png,
                                                  picture.width, picture.height));
    EXPECT_EQ(NSImage::initWithContentsOfFile(path(picture.name)) != nullptr, picture.shown)
        << picture.name;
  }
}

// Reads an RGBA TIFF back with libtiff.
std::vector<uint32_t> decodeTiff(const std::vector<uint8_t>& bytes, uint32_t* width,
                                 uint32_t* height) {
  // libtiff reads from the in-memory bytes through the callbacks below. A seek may leave position
  // past the end, after which reads return zero bytes.
  struct Reader {
    const std::vector<uint8_t>* bytes;
    toff_t position = 0;
  } reader{&bytes};
  auto read = [](thandle_t handle, tdata_t data, tsize_t size) -> tsize_t {
    auto* self = static_cast<Reader*>(handle);
    // The position is clamped to the size, so one past the end gives zero available bytes rather
    // than wrapping.
    size_t available = self->bytes->size() - std::min<size_t>(self->position, self->bytes->size());
    size_t count = std::min<size_t>(static_cast<size_t>(size), available);
    std::memcpy(data, self->bytes->data() + self->position, count);
    self->position += count;
    return static_cast<tsize_t>(count);
  };
  // Writing is refused, and map returns 0, so libtiff reads through read and seek only.
  auto write = [](thandle_t, tdata_t, tsize_t) -> tsize_t { return 0; };
  auto seek = [](thandle_t handle, toff_t offset, int whence) -> toff_t {
    auto* self = static_cast<Reader*>(handle);
    if (whence == SEEK_SET) self->position = offset;
    if (whence == SEEK_CUR) self->position += offset;
    if (whence == SEEK_END) self->position = self->bytes->size() + offset;
    return self->position;
  };
  auto close = [](thandle_t) { return 0; };
  auto size = [](thandle_t handle) -> toff_t {
    return static_cast<Reader*>(handle)->bytes->size();
  };
  auto map = [](thandle_t, tdata_t*, toff_t*) { return 0; };
  auto unmap = [](thandle_t, tdata_t, toff_t) {};
  TIFF* tiff = TIFFClientOpen("memory", "r", &reader, read, write, seek, close, size, map, unmap);
  if (tiff == nullptr) return {};
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, height);
  std::vector<uint32_t> pixels(static_cast<size_t>(*width) * *height);
  // ORIENTATION_TOPLEFT puts row 0 first, so pixels[15] is column 15 of the top row.
  TIFFReadRGBAImageOriented(tiff, *width, *height, pixels.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tiff);
  return pixels;
}

TEST(NSImageTest, DrawsScaledAndClippedAndEncodesTiff) {
  auto source = std::make_shared<NSImage>(NSSize{10, 10});
  // Four bytes per pixel. Each pixel gets red 200 and full alpha, and the other channels keep what
  // the new image held.
  uint8_t* pixel = source->bitmapData();
  for (size_t i = 0; i < 10 * 10; ++i, pixel += 4) {
    pixel[0] = 200;
    pixel[3] = 255;
  }
  NSImage target(NSSize{20, 10});
  target.lockFocus();
  // Half of the drawn image hangs over the right edge and is cut.
  source->drawInRect(NSMakeRect(10, 0, 20, 10), NSRect{}, NSCompositingOperationCopy, 1.0);
  target.unlockFocus();
  EXPECT_EQ(target.bitmapData()[0 * 4 + 3], 0);
  // Bilinear scaling may be off by a step or two.
  EXPECT_NEAR(target.bitmapData()[15 * 4 + 0], 200, 3);
  // Without focus nothing is drawn anywhere.
  source->drawInRect(NSMakeRect(0, 0, 20, 10), NSRect{}, NSCompositingOperationCopy, 1.0);
  EXPECT_EQ(target.bitmapData()[3], 0);

  uint32_t width = 0;
  uint32_t height = 0;
  auto pixels = decodeTiff(target.TIFFRepresentation(), &width, &height);
  ASSERT_EQ(width, 20u);
  ASSERT_EQ(height, 10u);
  // The TIFF round trip allows a wider tolerance for red than the direct bitmap check.
  EXPECT_NEAR(TIFFGetR(pixels[15]), 200u, 6);
  EXPECT_NEAR(TIFFGetA(pixels[15]), 255u, 3);
  EXPECT_EQ(TIFFGetA(pixels[0]), 0u);
  // An image with a zero side encodes to nothing.
  EXPECT_TRUE(NSImage(NSSize{0, 5}).TIFFRepresentation().empty());
}

}  // namespace
