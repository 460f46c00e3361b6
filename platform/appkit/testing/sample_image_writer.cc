/*
 * Writes grey test images whose pixels are all 0x80. writeSampleImage checks the size, then writes
 * PNG through libpng's simplified API or JPEG through libjpeg. writeTextLadenPng builds repeatable
 * pseudo-random zTXt bodies and writes them with libpng's full API ahead of the rows. The
 * lower-level writers catch library errors with setjmp and a jump back, destroy the library state
 * and return false, so only plain C data lives between setjmp and the jump.
 */
#include "platform/appkit/testing/sample_image_writer.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/jpeg/error_escape.h"

namespace appkit::testing {
namespace {

bool writePng(const std::string& path, int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY;
  // One byte per pixel for PNG_FORMAT_GRAY, with the sides widened to size_t before multiplying. A
  // row stride of 0 lets libpng derive it from the width.
  std::vector<png_byte> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0x80);
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// Plain C state only between setjmp and the jump back.
bool compressGreyJpeg(FILE* file, int width, int height, const JSAMPLE* row) {
  jpeg_compress_struct info;
  jpeg::ErrorEscape errors(info);
  JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
  // On a libjpeg error the escape jumps back here with a nonzero value; the compress struct is
  // destroyed and the call fails.
  if (setjmp(errors.escape()) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool writeJpeg(const std::string& path, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::vector<JSAMPLE> row(static_cast<size_t>(width), 0x80);
  bool written = compressGreyJpeg(file, width, height, row.data());
  // The file is closed even when compression failed, and a failed close also counts as failure.
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool writeSampleImage(const std::string& path, SampleImageFormat format, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  return format == SampleImageFormat::png ? writePng(path, width, height)
                                          : writeJpeg(path, width, height);
}

}  // namespace appkit::testing

namespace appkit::testing {
namespace {

// libpng's error handler must not return, so it jumps back to the setjmp in writeGreyPngWithTexts.
[[noreturn]] void escapeOnWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Plain C state only between setjmp and the jump back.
bool writeGreyPngWithTexts(FILE* file, int width, int height, png_text* texts, int count,
                           const png_byte* row) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, escapeOnWriteError, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp is reached only when the info struct exists; either way png_destroy_write_struct gets
  // both pointers.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, texts, count);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_byte*>(row));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

bool writeTextLadenPng(const std::string& path, int width, int height, int texts, int textBytes) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  // Text that compresses poorly, so that the file holds about what it inflates to.
  std::vector<std::string> bodies(static_cast<size_t>(texts));
  uint32_t state = 12345;
  for (auto& body : bodies) {
    body.resize(static_cast<size_t>(textBytes));
    for (char& c : body) {
      // A fixed seed and fixed constants make every run write the same bytes. (state >> 16) % 90
      // picks one of 90 consecutive characters starting at '!'.
      state = state * 1103515245u + 12345u;
      c = static_cast<char>('!' + (state >> 16) % 90);
    }
  }
  std::vector<png_text> chunks(bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    chunks[i] = png_text{};
    chunks[i].compression = PNG_TEXT_COMPRESSION_zTXt;
    // Every chunk uses the same keyword. The text pointers point into bodies, which stays alive
    // through the write call below.
    chunks[i].key = const_cast<char*>("Comment");
    chunks[i].text = bodies[i].data();
    chunks[i].text_length = bodies[i].size();
  }
  std::vector<png_byte> row(static_cast<size_t>(width), 0x80);
  return writeGreyPngWithTexts(file.get(), width, height, chunks.data(),
                               static_cast<int>(chunks.size()), row.data());
}

}  // namespace appkit::testing
