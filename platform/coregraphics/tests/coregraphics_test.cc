// The CoreGraphics stand-in: transforms, file URLs, PDF pages as poppler reads them, and bitmap
// contexts drawing into the caller's RGBA buffer.
#include "platform/coregraphics/coregraphics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/coregraphics/testing/pdf_writer.h"
#include "platform/foundation/testing/blocking_fifo.h"

namespace {

using coregraphics::testing::PdfWriter;
using Rgba = std::array<int, 4>;

// Compares each coordinate with an absolute tolerance of 1e-9. That is enough for the coordinates
// these tests use, which stay within the hundreds.
void expectPointNear(const CGPoint& actual, const CGPoint& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// Concatenation applies the first transform first. (1, 1) is moved to (11, 1), then scaled by (2,
// 3) to (22, 3), and the inverse takes (22, 3) back to (1, 1).
TEST(AffineTransformTest, ConcatenationAppliesTheFirstFirstAndInversionUndoesIt) {
  CGAffineTransform moveThenScale = CGAffineTransformConcat(CGAffineTransformMakeTranslation(10, 0),
                                                            CGAffineTransformMakeScale(2, 3));
  expectPointNear(CGPointApplyAffineTransform({1, 1}, moveThenScale), {22, 3});
  expectPointNear(CGPointApplyAffineTransform({22, 3}, CGAffineTransformInvert(moveThenScale)),
                  {1, 1});
  // A scale of 0 in x has determinant 0, so it cannot be inverted, and the inversion answers the
  // transform unchanged.
  CGAffineTransform flat = CGAffineTransformMakeScale(0, 1);
  EXPECT_EQ(CGAffineTransformInvert(flat), flat);

  // A quarter turn maps (x, y) to (-y, x), so the corners land at x from -200 to 0 and y from 0 to
  // 300. The bounds are therefore 200 wide and 300 high, starting at x = -200.
  CGRect turned = CGRectApplyAffineTransform(CGRectMake(0, 0, 300, 200),
                                             CGAffineTransformMakeRotation(std::numbers::pi / 2));
  EXPECT_NEAR(turned.origin.x, -200, 1e-9);
  EXPECT_NEAR(turned.size.width, 200, 1e-9);
  EXPECT_NEAR(turned.size.height, 300, 1e-9);
  // Negative sizes move the origin back by their length: 10 - 4 = 6 and 10 - 6 = 4.
  EXPECT_EQ(CGRectStandardize(CGRectMake(10, 10, -4, -6)), CGRectMake(6, 4, 4, 6));
}

TEST(DataProviderTest, ReadsOnlyRegularFilesNamedByLocalFileUrls) {
  // The space and '#' in the name make the file URL depend on percent encoding.
  std::filesystem::path file = std::filesystem::temp_directory_path() / "provider test #1.pdf";
  ASSERT_TRUE(PdfWriter().addPage({CGRectMake(0, 0, 10, 10)}).writeTo(file.string()));
  EXPECT_NE(CGDataProviderCreateWithURL(NSURL::fileURLWithPath(file.string())), nullptr);

  // A string that does not parse as a URL gives a null provider here instead of reaching
  // CGDataProviderCreateWithURL.
  auto provider = [](const std::string& url) {
    std::optional<NSURL> parsed = NSURL::URLWithString(url);
    return parsed ? CGDataProviderCreateWithURL(*parsed) : nullptr;
  };
  // The host "localhost" is accepted like an empty host.
  EXPECT_NE(
      provider("file://localhost" + NSURL::fileURLWithPath(file.string()).percentEncodedPath()),
      nullptr);
  // Each of these is refused: a non-file scheme, another host, an encoded NUL byte in the path, a
  // missing file, and a directory.
  EXPECT_EQ(provider("https://example.com/a.pdf"), nullptr);
  EXPECT_EQ(provider("file://server/share/a.pdf"), nullptr);
  EXPECT_EQ(provider("file:///tmp/a%00b.pdf"), nullptr);
  EXPECT_EQ(CGDataProviderCreateWithURL(NSURL::fileURLWithPath("/nonexistent/x.pdf")), nullptr);
  EXPECT_EQ(CGDataProviderCreateWithURL(
                NSURL::fileURLWithPath(std::filesystem::temp_directory_path().string())),
            nullptr);
  std::filesystem::remove(file);
  // A null CFData gives a null provider.
  EXPECT_EQ(CGDataProviderCreateWithCFData(nullptr), nullptr);
}

TEST(DataProviderTest, ReadsTheNamedFileOnceWithoutWaitingAndWithinTheLimit) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going at the same time out of each other's files.
  fs::path directory = fs::temp_directory_path() / ("provider_test_" + std::to_string(::getpid()));
  fs::create_directories(directory);
  auto fileProvider = [](const fs::path& path) {
    return CGDataProviderCreateWithURL(NSURL::fileURLWithPath(path.string(), false));
  };

  foundation::testing::BlockingFifo fifo((directory / "fifo.pdf").string());
  ASSERT_TRUE(fifo.created());
  // Opening a FIFO with no writer would block, so the provider must be refused without opening the
  // FIFO for a blocking read. rescued() reports whether the test had to unblock it.
  EXPECT_EQ(fileProvider(fifo.path()), nullptr);
  EXPECT_FALSE(fifo.rescued()) << "making the provider waited for a writer";
  // /dev/zero is not a regular file and never ends, so it is refused.
  EXPECT_EQ(fileProvider("/dev/zero"), nullptr);
  fs::path huge = directory / "huge.pdf";
  { std::ofstream(huge) << "%PDF-1.4"; }
  // The file is extended with zero bytes to one byte past the limit, which is enough for it to be
  // refused.
  fs::resize_file(huge, kCGDataProviderMaxFileBytes + 1);
  EXPECT_EQ(fileProvider(huge), nullptr);

  // The bytes are those of the file when the provider was made: replacing the file later, even
  // by a FIFO, changes nothing for the document.
  fs::path file = directory / "doc.pdf";
  ASSERT_TRUE(PdfWriter().addPage({CGRectMake(0, 0, 10, 10)}).writeTo(file.string()));
  CGDataProviderRef provider = fileProvider(file);
  ASSERT_NE(provider, nullptr);
  // The file is removed and a FIFO is put at the same path before the document is made, so any
  // later read of the path would block.
  fs::remove(file);
  foundation::testing::BlockingFifo swapped(file.string());
  CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document), 1u);
  // The provider never opened the FIFO: its bytes were read when it was made.
  EXPECT_FALSE(swapped.rescued());
  fs::remove_all(directory);
}

// Pages with the same content: red at the crop box's bottom-left corner, blue outside the crop.
CGPDFDocumentRef turnedPages() {
  // Red fills x 50..150 and y 50..100, inside the crop box. Blue fills 0..40 on both axes, below
  // and left of the crop box's corner at (50, 50).
  std::string content = PdfWriter::filledRect(CGRectMake(50, 50, 100, 50), 1, 0, 0) +
                        PdfWriter::filledRect(CGRectMake(0, 0, 40, 40), 0, 0, 1);
  PdfWriter writer;
  // -90 is there to check that a negative rotation is read as 270.
  for (int rotate : {0, 90, 180, 270, -90}) {
    writer.addPage({CGRectMake(0, 0, 400, 300), CGRectMake(50, 50, 300, 200), rotate, content});
  }
  // A crop box reaching past the media box, and no crop box at all.
  writer.addPage({CGRectMake(0, 0, 200, 100), CGRectMake(-10, 20, 400, 50), 0, ""});
  writer.addPage({CGRectMake(10, 20, 200, 100), std::nullopt, 0, ""});
  std::string bytes = writer.write();
  // The document is built from bytes in memory, so no file is involved.
  return CGPDFDocumentCreateWithProvider(CGDataProviderCreateWithCFData(CFDataCreate(
      reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<CFIndex>(bytes.size()))));
}

TEST(PdfPageTest, ReadsBoxesAndRotationAsTheFileStatesThem) {
  CGPDFDocumentRef document = turnedPages();
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(CGPDFDocumentIsEncrypted(document));
  EXPECT_TRUE(CGPDFDocumentIsUnlocked(document));
  // Five turned pages and the two extra pages make 7 pages in all.
  ASSERT_EQ(CGPDFDocumentGetNumberOfPages(document), 7u);
  // Pages are numbered from 1, so page 0 and page 8 are out of range.
  EXPECT_EQ(CGPDFDocumentGetPage(document, 0), nullptr);
  EXPECT_EQ(CGPDFDocumentGetPage(document, 8), nullptr);
  // Asking twice for the same page answers the same page object.
  EXPECT_EQ(CGPDFDocumentGetPage(document, 2), CGPDFDocumentGetPage(document, 2));

  // Page 5 states -90 and reads 270. Pages 6 and 7 state 0.
  const int expected_angles[] = {0, 90, 180, 270, 270, 0, 0};
  for (size_t number = 1; number <= 7; ++number) {
    EXPECT_EQ(CGPDFPageGetRotationAngle(CGPDFDocumentGetPage(document, number)),
              expected_angles[number - 1])
        << "page " << number;
  }
  CGPDFPageRef turned = CGPDFDocumentGetPage(document, 2);
  EXPECT_EQ(CGPDFPageGetBoxRect(turned, kCGPDFMediaBox), CGRectMake(0, 0, 400, 300));
  EXPECT_EQ(CGPDFPageGetBoxRect(turned, kCGPDFCropBox), CGRectMake(50, 50, 300, 200));
  // The page has no art box, so it takes the crop box.
  EXPECT_EQ(CGPDFPageGetBoxRect(turned, kCGPDFArtBox), CGRectMake(50, 50, 300, 200));
  // A value outside the known boxes gives CGRectZero.
  EXPECT_EQ(CGPDFPageGetBoxRect(turned, static_cast<CGPDFBox>(9)), CGRectZero);
  // The crop box (-10, 20, 400, 50) is cut to the media box (0, 0, 200, 100). That gives x from 0
  // to 200 and y from 20 to 70.
  EXPECT_EQ(CGPDFPageGetBoxRect(CGPDFDocumentGetPage(document, 6), kCGPDFCropBox),
            CGRectMake(0, 20, 200, 50));
  // With no crop box the crop box is the media box, including its origin at (10, 20).
  EXPECT_EQ(CGPDFPageGetBoxRect(CGPDFDocumentGetPage(document, 7), kCGPDFCropBox),
            CGRectMake(10, 20, 200, 100));

  std::string text = "not a PDF";
  // Bytes that are not a PDF give a null document.
  EXPECT_EQ(CGPDFDocumentCreateWithProvider(CGDataProviderCreateWithCFData(CFDataCreate(
                reinterpret_cast<const uint8_t*>(text.data()), static_cast<CFIndex>(text.size())))),
            nullptr);
}

TEST(PdfPageTest, DrawingTransformTurnsTheBoxOntoTheRectangleScalingOnlyDown) {
  CGPDFDocumentRef document = turnedPages();
  ASSERT_NE(document, nullptr);
  // These are the crop box's bottom corners in page space. The box is 300 wide, starting at (50,
  // 50).
  const CGPoint bottom_left{50, 50}, bottom_right{350, 50};
  // Where the crop box's bottom-left and bottom-right corners land for each rotation.
  struct Case {
    size_t page;
    CGRect rect;
    CGPoint bottom_left;
    CGPoint bottom_right;
  };
  const Case cases[] = {
      {1, CGRectMake(0, 0, 300, 200), {0, 0}, {300, 0}},
      {2, CGRectMake(0, 0, 200, 300), {0, 300}, {0, 0}},
      {3, CGRectMake(0, 0, 300, 200), {300, 200}, {0, 200}},
      {4, CGRectMake(0, 0, 200, 300), {200, 0}, {200, 300}},
      // Half size, centred in a taller rectangle.
      {1, CGRectMake(0, 0, 150, 300), {0, 100}, {150, 100}},
      // Never scaled up: centred at its own size.
      {1, CGRectMake(0, 0, 500, 400), {100, 100}, {400, 100}},
  };
  for (const Case& c : cases) {
    // Rotation 0 is passed, with preserveAspectRatio true.
    CGAffineTransform transform = CGPDFPageGetDrawingTransform(
        CGPDFDocumentGetPage(document, c.page), kCGPDFCropBox, c.rect, 0, true);
    expectPointNear(CGPointApplyAffineTransform(bottom_left, transform), c.bottom_left);
    expectPointNear(CGPointApplyAffineTransform(bottom_right, transform), c.bottom_right);
  }
  // An extra turn counter-clockwise takes a quarter off the page's own.
  CGAffineTransform back = CGPDFPageGetDrawingTransform(
      CGPDFDocumentGetPage(document, 2), kCGPDFCropBox, CGRectMake(0, 0, 300, 200), 90, true);
  expectPointNear(CGPointApplyAffineTransform(bottom_left, back), {0, 0});
}

// Rows lie one after another, 4 bytes per pixel. Row y is counted from the start of the buffer,
// which is the top of the bitmap.
Rgba pixelAt(const std::vector<uint8_t>& pixels, size_t width, size_t x, size_t y) {
  size_t offset = (y * width + x) * 4;
  return Rgba{pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
}

// 8-bit RGB with premultiplied alpha last: R, G, B, A in memory, rows width * 4 bytes long.
CGContextRef contextOver(std::vector<uint8_t>& pixels, size_t width, size_t height) {
  return CGBitmapContextCreate(pixels.data(), width, height, 8, width * 4,
                               CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
}

TEST(BitmapContextTest, RefusesWhatItCannotDrawInto) {
  // The 4 bytes past 64 rows let the buffer shifted by one byte below still hold every row. Its
  // refusal therefore comes from the pointer's alignment, not the buffer's size.
  std::vector<uint8_t> pixels(64 * 4 * 64 + 4);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  // Bitmap info 1 is kCGImageAlphaPremultipliedLast.
  EXPECT_NE(CGBitmapContextCreate(pixels.data(), 64, 64, 8, 256, rgb, 1), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 64, 64, 8, 256, rgb, 1), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(pixels.data() + 1, 64, 64, 8, 256, rgb, 1), nullptr);
  // Each of these is refused: 16 bits per component, a null colour space, and alpha first in the
  // default big-endian order.
  EXPECT_EQ(CGBitmapContextCreate(pixels.data(), 64, 64, 16, 512, rgb, 1), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(pixels.data(), 64, 64, 8, 256, nullptr, 1), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(pixels.data(), 64, 64, 8, 256, rgb, 2), nullptr);
  // Alpha last is refused in the little-endian order, while alpha first is accepted in it (B, G,
  // R, A in memory).
  EXPECT_EQ(CGBitmapContextCreate(pixels.data(), 64, 64, 8, 256, rgb,
                                  kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Little),
            nullptr);
  EXPECT_NE(CGBitmapContextCreate(pixels.data(), 64, 64, 8, 256, rgb,
                                  kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little),
            nullptr);
  EXPECT_EQ(CGBitmapContextCreate(pixels.data(), 0, 64, 8, 256, rgb, 1), nullptr);
  // A width of 32768 is refused even though the row bytes match it.
  EXPECT_EQ(CGBitmapContextCreate(pixels.data(), 32768, 1, 8, 32768 * 4, rgb, 1), nullptr);
  // Rows shorter than 64 * 4 = 256 bytes are refused.
  EXPECT_EQ(CGBitmapContextCreate(pixels.data(), 64, 64, 8, 255, rgb, 1), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(pixels.data(), 64, 64, 8, 254, rgb, 1), nullptr);
}

TEST(BitmapContextTest, FillsPremultipliedRgbaFromTheBottomLeftAndLeavesOtherPixelsAlone) {
  // A pattern no drawing makes, so that any pixel touched by mistake shows.
  std::vector<uint8_t> pixels(4 * 4 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 + 1);
  CGContextRef context = contextOver(pixels, 4, 4);
  ASSERT_NE(context, nullptr);

  CGContextTranslateCTM(context, 1, 0);
  CGContextScaleCTM(context, 2, 1);
  // Scaling after translating gives x' = 2x + 1, so the unit square covers device x from 1 to 3.
  EXPECT_EQ(CGContextGetCTM(context), CGAffineTransformMake(2, 0, 0, 1, 1, 0));
  CGContextSetRGBFillColor(context, 1, 0, 0, 1);
  // Device y 0..1 is the bottom row, which is buffer row 3 because rows are counted from the top.
  CGContextFillRect(context, CGRectMake(0, 0, 1, 1));  // pixels 1 and 2 of the bottom row
  for (size_t y = 0; y < 4; ++y) {
    for (size_t x = 0; x < 4; ++x) {
      bool filled = y == 3 && (x == 1 || x == 2);
      EXPECT_EQ(pixelAt(pixels, 4, x, y), (filled ? Rgba{255, 0, 0, 255} : Rgba{1, 2, 3, 4}))
          << x << ", " << y;
    }
  }

  std::vector<uint8_t> clear(2 * 2 * 4, 0);
  CGContextRef half = contextOver(clear, 2, 2);
  CGContextSetRGBFillColor(half, 1, 0, 0, 0.5);
  CGContextFillRect(half, CGRectMake(0, 0, 2, 2));
  // Half-opaque red is stored premultiplied: 255 * 0.5 is about 128 in both red and alpha.
  Rgba pixel = pixelAt(clear, 2, 0, 0);
  EXPECT_NEAR(pixel[0], 128, 1);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_NEAR(pixel[3], 128, 1);

  // Behind what is there, where it is not opaque, until the state saved before is restored.
  CGContextSaveGState(half);
  CGContextSetBlendMode(half, kCGBlendModeDestinationOver);
  CGContextSetRGBFillColor(half, 1, 1, 1, 1);
  // Destination-over adds white times (1 - 0.5). Red becomes 128 + 127.5, about 255, green becomes
  // 127, and alpha becomes 255.
  CGContextFillRect(half, CGRectMake(0, 0, 1, 2));
  CGContextRestoreGState(half);
  // The restored state draws half red again with the normal blend. Red and alpha become 128 + 128
  // * 0.5 = 192.
  CGContextFillRect(half, CGRectMake(1, 0, 1, 2));
  pixel = pixelAt(clear, 2, 0, 0);
  EXPECT_NEAR(pixel[0], 255, 1);
  EXPECT_NEAR(pixel[1], 127, 1);
  EXPECT_EQ(pixel[3], 255);
  // Over, in the restored half red: three quarters red.
  pixel = pixelAt(clear, 2, 1, 0);
  EXPECT_NEAR(pixel[0], 192, 1);
  EXPECT_NEAR(pixel[3], 192, 1);

  // A flattened transform or a rectangle that is not a number draws nothing.
  std::vector<uint8_t> before = clear;
  CGContextSetRGBFillColor(half, 0, 1, 0, 1);
  // The fill colour is now opaque green, so any pixel these draws touched would differ from
  // `before`.
  CGContextFillRect(half, CGRectMake(0, 0, std::numeric_limits<double>::quiet_NaN(), 1));
  // Scaling x by 0 flattens the CTM, so the rectangle and the page drawn next cover no area.
  CGContextScaleCTM(half, 0, 1);
  CGContextFillRect(half, CGRectMake(0, 0, 2, 2));
  CGContextDrawPDFPage(half, CGPDFDocumentGetPage(turnedPages(), 1));
  EXPECT_EQ(clear, before);
}

TEST(BitmapContextTest, DrawsPagesInPageSpaceWhateverTheirRotationClippedToTheCropBox) {
  CGPDFDocumentRef document = turnedPages();
  ASSERT_NE(document, nullptr);
  for (size_t number = 1; number <= 5; ++number) {
    std::vector<uint8_t> pixels(400 * 4 * 300, 0);
    // The CTM is the identity, so page units are pixels whatever the page's rotation.
    CGContextRef context = contextOver(pixels, 400, 300);
    CGContextDrawPDFPage(context, CGPDFDocumentGetPage(document, number));
    // The context is released before its pixels are read.
    context.reset();
    // Page space as it is: red at (50..150, 50..100), rows counted from the top.
    EXPECT_EQ(pixelAt(pixels, 400, 60, 240), (Rgba{255, 0, 0, 255})) << "page " << number;
    EXPECT_EQ(pixelAt(pixels, 400, 140, 210), (Rgba{255, 0, 0, 255})) << "page " << number;
    // x 160 lies past the red's right edge at x 150.
    EXPECT_EQ(pixelAt(pixels, 400, 160, 240), (Rgba{0, 0, 0, 0})) << "page " << number;
    // The blue square lies outside the crop box.
    EXPECT_EQ(pixelAt(pixels, 400, 20, 280), (Rgba{0, 0, 0, 0})) << "page " << number;
  }
}

// The drawing library wraps device coordinates past 2^23 pixels around: a rectangle is cut to the
// bitmap before it is drawn, however far it reaches, whatever the transform.
TEST(BitmapContextTest, RectanglesReachingPastTheDrawingLibrarysRangeAreCutNeverWrapped) {
  // Answers whether every pixel ended up opaque blue after `setUp` and the fill.
  auto filledEverywhere = [](auto setUp, const CGRect& rect) {
    std::vector<uint8_t> pixels(64 * 4 * 64, 0);
    CGContextRef context = contextOver(pixels, 64, 64);
    setUp(context);
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextFillRect(context, rect);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      if (pixels[i + 2] != 255 || pixels[i + 3] != 255) return false;
    }
    return true;
  };
  auto none = [](const CGContextRef&) {};
  // 1e7 is past 2^23, which is about 8.39e6.
  EXPECT_TRUE(filledEverywhere(none, CGRectMake(0, 0, 1e7, 64)));
  EXPECT_TRUE(filledEverywhere(none, CGRectMake(-1e300, -5, 2e300, 1e9)));
  EXPECT_TRUE(filledEverywhere(
      [](const CGContextRef& context) {
        // Points are scaled by 1e5 and then moved. The page spans device x from -1.5e7 to 4.62e7
        // and y from -6e6 to 7.32e7, so it covers the whole 64 by 64 bitmap.
        CGContextTranslateCTM(context, -1.5e7, -6e6);
        CGContextScaleCTM(context, 1e5, 1e5);
      },
      CGRectMake(0, 0, 612, 792)));
  EXPECT_TRUE(filledEverywhere(
      [](const CGContextRef& context) {
        // A rectangle of ±1e12 turned by 0.3 radians still covers the bitmap.
        CGContextConcatCTM(context, CGAffineTransformMakeRotation(0.3));
      },
      CGRectMake(-1e12, -1e12, 2e12, 2e12)));
}

// Alpha first in a little-endian word is B, G, R, A in memory: the same drawing, red and blue
// exchanged, byte for byte, half-opaque and antialiased edges included.
TEST(BitmapContextTest, BothByteOrdersDrawTheSamePixels) {
  std::string content;
  for (int i = 0; i < 40; ++i) {
    // The colour components step through 0..1 in halves, quarters and sixths.
    content += PdfWriter::filledRect(CGRectMake(i * 7.3, i * 5.1, 30.5, 20.25), (i % 3) / 2.0,
                                     (i % 5) / 4.0, (i % 7) / 6.0, i % 2 == 0);
  }
  std::string bytes =
      PdfWriter().addPage({CGRectMake(0, 0, 300, 250), std::nullopt, 0, content}).write();
  CGPDFDocumentRef document =
      CGPDFDocumentCreateWithProvider(CGDataProviderCreateWithCFData(CFDataCreate(
          reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<CFIndex>(bytes.size()))));
  ASSERT_NE(document, nullptr);
  auto draw = [&](std::vector<uint8_t>& pixels, CGBitmapInfo order) {
    // An odd size and scales of 0.61 and 0.67 put the edges between pixels, so they are
    // antialiased.
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 173, 151, 8, 173 * 4,
                                                 CGColorSpaceCreateDeviceRGB(), order);
    ASSERT_NE(context, nullptr);
    CGContextScaleCTM(context, 0.61, 0.67);
    CGContextSetRGBFillColor(context, 0.2, 0.5, 0.9, 0.5);
    CGContextFillRect(context, CGRectMake(10.5, 10.5, 200, 100));
    CGContextDrawPDFPage(context, CGPDFDocumentGetPage(document, 1));
  };
  std::vector<uint8_t> rgba(173 * 4 * 151, 0), bgra(173 * 4 * 151, 0);
  draw(rgba, kCGImageAlphaPremultipliedLast);
  draw(bgra, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  // Exchanging bytes 0 and 2 of each B, G, R, A pixel puts it in R, G, B, A order.
  for (size_t pixel = 0; pixel < bgra.size(); pixel += 4) std::swap(bgra[pixel], bgra[pixel + 2]);
  EXPECT_TRUE(rgba == bgra);
  // At least one byte is not zero, so the match does not come from two empty drawings.
  EXPECT_NE(std::count(rgba.begin(), rgba.end(), 0), static_cast<ptrdiff_t>(rgba.size()));
}

}  // namespace
