// Pages and tiles drawn by the plug-in, composited over white, against independent renderers:
// pdftoppm (poppler's own rasterizer, not cairo) and mutool draw (MuPDF). Antialiased edges may
// differ a little; everything else must match. pdftoppm snaps the edges of filled rectangles to
// whole pixels; where it differs for that reason, mutool decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "plugins/pdf_pages/tests/pdf_pages_test_support.h"

namespace pdf_pages::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kTolerance = 6;       // per channel, away from edges
constexpr int kEdgeTolerance = 96;  // per channel, next to an edge of the reference

struct RgbImage {
  size_t width = 0;
  size_t height = 0;
  std::vector<uint8_t> rgb;

  int at(size_t x, size_t y, size_t channel) const { return rgb[(y * width + x) * 3 + channel]; }
};

std::optional<RgbImage> readPpm(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  size_t width = 0, height = 0, maximum = 0;
  file >> magic >> width >> height >> maximum;
  file.get();
  if (!file || magic != "P6" || maximum != 255) return std::nullopt;
  RgbImage image{width, height, std::vector<uint8_t>(width * height * 3)};
  file.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
  if (!file) return std::nullopt;
  return image;
}

// Premultiplied RGBA over white.
RgbImage overWhite(const std::vector<uint8_t>& rgba, size_t width, size_t height) {
  RgbImage image{width, height, std::vector<uint8_t>(width * height * 3)};
  for (size_t pixel = 0; pixel < width * height && pixel * 4 + 3 < rgba.size(); ++pixel) {
    int alpha = rgba[pixel * 4 + 3];
    for (size_t channel = 0; channel < 3; ++channel) {
      image.rgb[pixel * 3 + channel] =
          static_cast<uint8_t>(std::min(255, rgba[pixel * 4 + channel] + 255 - alpha));
    }
  }
  return image;
}

bool installed(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// Whether the reference changes within a pixel of (x, y).
bool nearEdge(const RgbImage& reference, size_t x, size_t y) {
  for (size_t ny = y > 0 ? y - 1 : 0; ny <= std::min(y + 1, reference.height - 1); ++ny) {
    for (size_t nx = x > 0 ? x - 1 : 0; nx <= std::min(x + 1, reference.width - 1); ++nx) {
      for (size_t channel = 0; channel < 3; ++channel) {
        if (std::abs(reference.at(nx, ny, channel) - reference.at(x, y, channel)) > kTolerance) {
          return true;
        }
      }
    }
  }
  return false;
}

bool sameSize(const RgbImage& a, const RgbImage& b) {
  return a.width == b.width && a.height == b.height;
}

bool pixelMatches(const RgbImage& ours, const RgbImage& reference, size_t x, size_t y) {
  int difference = 0;
  for (size_t channel = 0; channel < 3; ++channel) {
    difference =
        std::max(difference, std::abs(ours.at(x, y, channel) - reference.at(x, y, channel)));
  }
  return difference <= (nearEdge(reference, x, y) ? kEdgeTolerance : kTolerance);
}

// Every pixel matches `reference`, or else `arbiter` when there is one.
::testing::AssertionResult matches(const RgbImage& ours, const RgbImage& reference,
                                   const std::optional<RgbImage>& arbiter = std::nullopt) {
  if (!sameSize(ours, reference) || (arbiter && !sameSize(ours, *arbiter))) {
    return ::testing::AssertionFailure()
           << "size " << ours.width << "×" << ours.height << ", reference " << reference.width
           << "×" << reference.height;
  }
  size_t mismatches = 0;
  std::ostringstream first;
  for (size_t y = 0; y < ours.height; ++y) {
    for (size_t x = 0; x < ours.width; ++x) {
      if (pixelMatches(ours, reference, x, y) || (arbiter && pixelMatches(ours, *arbiter, x, y))) {
        continue;
      }
      if (mismatches++ == 0) {
        first << "first at (" << x << ", " << y << "): ours " << ours.at(x, y, 0) << ","
              << ours.at(x, y, 1) << "," << ours.at(x, y, 2) << " reference "
              << reference.at(x, y, 0) << "," << reference.at(x, y, 1) << ","
              << reference.at(x, y, 2);
      }
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mismatches << " pixels differ; " << first.str();
}

class ReferenceRenderTest : public PdfPagesTest {
 protected:
  void SetUp() override {
    std::ofstream(document, std::ios::binary) << fourPageDocument();
    ASSERT_EQ(loadFile("doc", document.string()).value, flutter::Value("4"));
  }

  RgbImage ourPage(int page, size_t width, size_t height) {
    return overWhite(
        bitmapOf(getPage("doc", page, static_cast<int64_t>(width), static_cast<int64_t>(height))),
        width, height);
  }

  // Runs `command` and reads the PPM image it wrote to `output`.
  std::optional<RgbImage> render(const std::string& command, const fs::path& output) {
    if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) return std::nullopt;
    return readPpm(output);
  }

  // pdftoppm scales a page before turning it: on a page turned a quarter its sizes are swapped.
  std::optional<RgbImage> pdftoppmPage(int page, size_t width, size_t height, bool quarterTurn) {
    fs::path prefix = directory.path() / "reference";
    if (quarterTurn) std::swap(width, height);
    std::ostringstream command;
    command << "pdftoppm -cropbox -singlefile -f " << page << " -l " << page << " -scale-to-x "
            << width << " -scale-to-y " << height << " " << document << " " << prefix;
    return render(command.str(), prefix.string() + ".ppm");
  }

  // pdftoppm's pixels of `page` at `scale`, cropped at (x, y) pixels from its top-left corner.
  std::optional<RgbImage> pdftoppmTile(const fs::path& file, int page, double scale, double x,
                                       double y, size_t width, size_t height) {
    fs::path prefix = directory.path() / "tile";
    std::ostringstream command;
    command.precision(17);
    command << "pdftoppm -cropbox -singlefile -f " << page << " -l " << page << " -r "
            << 72 * scale << " -x " << x << " -y " << y << " -W " << width << " -H " << height
            << " " << file << " " << prefix;
    return render(command.str(), prefix.string() + ".ppm");
  }

  std::optional<RgbImage> mutoolPage(int page, size_t width, size_t height) {
    fs::path output = directory.path() / "reference.ppm";
    std::ostringstream command;
    command << "mutool draw -q -f -w " << width << " -h " << height << " -o " << output << " "
            << document << " " << page;
    return render(command.str(), output);
  }

  fs::path document = directory.path() / "four pages.pdf";
};

struct PageCase {
  int page;
  size_t width;
  size_t height;
};

// Each page at its shown proportions and stretched.
const PageCase kPageCases[] = {
    {1, 306, 396}, {1, 150, 150}, {2, 200, 300}, {2, 120, 90},
    {3, 200, 100}, {3, 101, 77},  {4, 150, 100}, {4, 300, 200},
};

TEST_F(ReferenceRenderTest, PagesMatchPdftoppmOrWhereItSnapsEdgesMutool) {
  if (!installed("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  bool have_mutool = installed("mutool");
  for (const PageCase& c : kPageCases) {
    auto reference = pdftoppmPage(c.page, c.width, c.height, c.page == 2);
    ASSERT_TRUE(reference) << "pdftoppm failed on page " << c.page;
    auto arbiter = have_mutool ? mutoolPage(c.page, c.width, c.height) : std::nullopt;
    EXPECT_TRUE(matches(ourPage(c.page, c.width, c.height), *reference, arbiter))
        << "page " << c.page << " at " << c.width << "×" << c.height;
  }
}

TEST_F(ReferenceRenderTest, PagesMatchMutool) {
  if (!installed("mutool")) GTEST_SKIP() << "mutool (mupdf-tools) is not installed";
  for (const PageCase& c : kPageCases) {
    auto reference = mutoolPage(c.page, c.width, c.height);
    ASSERT_TRUE(reference) << "mutool failed on page " << c.page;
    EXPECT_TRUE(matches(ourPage(c.page, c.width, c.height), *reference))
        << "page " << c.page << " at " << c.width << "×" << c.height;
  }
}

TEST_F(ReferenceRenderTest, TilesMatchPdftoppmCroppingTheSamePixels) {
  if (!installed("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  struct TileCase {
    int page;
    double scale;
    double x;
    double y;
    size_t width;
    size_t height;
  };
  // Offsets in whole pixels, so that pdftoppm can crop the same area.
  const TileCase cases[] = {
      {1, 1, 0, 0, 612, 792},     {1, 2, 100, 50, 200, 120}, {1, 0.5, 200, 300, 100, 80},
      {2, 1.5, 20, 40, 180, 240}, {3, 2, 30, 10, 200, 150},  {4, 3, 10, 20, 300, 150},
  };
  for (const TileCase& c : cases) {
    auto ours = overWhite(bitmapOf(getTile("doc", c.page, c.scale, static_cast<double>(c.width),
                                           static_cast<double>(c.height), c.x, c.y)),
                          c.width, c.height);
    auto reference = pdftoppmTile(document, c.page, c.scale, c.x * c.scale, c.y * c.scale,
                                  c.width, c.height);
    ASSERT_TRUE(reference) << "pdftoppm failed on page " << c.page;
    EXPECT_TRUE(matches(ours, *reference)) << "tile of page " << c.page << " at scale " << c.scale
                                           << " from (" << c.x << ", " << c.y << ")";
  }
}

// Blend modes mix a colour with what lies under it on the page itself, never with the white a
// tile shows the page over: the page is drawn as it is and then set on white, as on paper.
TEST_F(ReferenceRenderTest, TilesOfPagesWithBlendModesAreThePageOverWhiteAsPopplerDrawsIt) {
  if (!installed("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  const fs::path blended = directory.path() / "blended.pdf";
  std::ofstream(blended, std::ios::binary) << blendedDocument();
  ASSERT_EQ(loadFile("blended", blended.string()).value, flutter::Value("1"));
  for (double scale : {1.0, 2.0}) {
    const auto width = static_cast<size_t>(300 * scale), height = static_cast<size_t>(100 * scale);
    auto reference = pdftoppmTile(blended, 1, scale, 0, 0, width, height);
    ASSERT_TRUE(reference);
    const auto w = static_cast<double>(width), h = static_cast<double>(height);
    auto tile = overWhite(bitmapOf(getTile("blended", 1, scale, w, h, 0, 0)), width, height);
    auto page = overWhite(bitmapOf(getPage("blended", 1, static_cast<int64_t>(width),
                                           static_cast<int64_t>(height))),
                          width, height);
    EXPECT_TRUE(matches(tile, *reference)) << "tile at scale " << scale;
    EXPECT_TRUE(matches(page, *reference)) << "page at scale " << scale;
    EXPECT_TRUE(matches(tile, page)) << "tile and page at scale " << scale;
  }
}

// Tiles from the smallest scale to the largest, each drawn right after another document's tile of
// the same size: each is poppler's own drawing of the page (pdftoppm, cropping the same pixels),
// or, past the deepest magnification the drawing library can place, a clear error; never any
// pixel of the other document.
TEST_F(ReferenceRenderTest, TilesAtEveryScaleArePopplersPixelsOrAClearErrorNeverAnEarlierTile) {
  if (!installed("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  ASSERT_TRUE(loadBytes("secret", twoPageDocument()).isSuccess());
  struct ShownPage {
    int number;
    double width, height;  // as shown
    double cornerX, cornerY;  // where two colours meet, from the top-left corner
  };
  // The upright letter page, the page turned a quarter and the page cropped inside its media box.
  // Up to scale 10,000 their boxes lie within 4,194,304 pixels of a tile at the corner, and it is
  // drawn; from 100,000 on they do not.
  const ShownPage pages[] = {{1, 612, 792, 306, 396}, {2, 200, 300, 50, 100}, {4, 150, 100, 50, 50}};
  for (const ShownPage& page : pages) {
    for (double scale : {1e-300, 1e-6, 1e-3, 0.2, 0.5, 1.0, 3.0, 40.0, 700.0, 5000.0, 1e4, 1e5,
                         1e7, 1e15, 1e300}) {
      SCOPED_TRACE("page " + std::to_string(page.number) + " at scale " + std::to_string(scale));
      // At 1 and above, a 64-pixel tile centred on the corner; below, the page's top-left corner
      // in a tile that the page covers whole, or in 64 pixels when less than one is page.
      const bool magnified = scale >= 1;
      const double x = magnified ? page.cornerX - 32 / scale : 0;
      const double y = magnified ? page.cornerY - 32 / scale : 0;
      const double shown = std::min(page.width, page.height) * scale;
      const size_t side = magnified || shown < 1 ? 64 : std::min(size_t{64}, size_t(shown));
      const auto edge = static_cast<double>(side);
      ASSERT_EQ(bitmapOf(getTile("secret", 1, 1, edge, edge, 0, 0)).size(), side * 4 * side);

      auto reply = getTile("doc", page.number, scale, edge, edge, x, y);
      if (scale >= 1e5) {
        ASSERT_TRUE(reply.isError()) << "answered a bitmap";
        EXPECT_EQ(reply.error.code, "PDF_INVALID_ARGUMENTS");
        EXPECT_NE(reply.error.message.value_or("").find("magnif"), std::string::npos)
            << reply.error.message.value_or("");
        continue;
      }
      auto bitmap = bitmapOf(reply);
      if (shown < 1) {  // the page within the first pixel
        EXPECT_EQ(std::count(bitmap.begin() + 4, bitmap.end(), 0),
                  static_cast<ptrdiff_t>(bitmap.size() - 4));
        continue;
      }
      auto reference = pdftoppmTile(document, page.number, scale, std::round(x * scale),
                                    std::round(y * scale), side, side);
      ASSERT_TRUE(reference) << "pdftoppm failed";
      EXPECT_TRUE(matches(overWhite(bitmap, side, side), *reference));
    }
  }
}

}  // namespace
}  // namespace pdf_pages::testing
