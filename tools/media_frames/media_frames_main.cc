// Prints every video frame of a media file as the host's one decode loop makes it (FFmpeg's
// decoder, then its scaler to tightly packed 32-bit BGRA of the same size, turned upright as the
// stream's display matrix says, as FFmpeg's own tool turns what it decodes), one line per frame in
// presentation order:
//
//   <time on the container's time line, in seconds> <width> <height> <SHA-256 of the BGRA bytes, hex>
//
// The reference the end-to-end tests compare a texture's frames with: it shares the decoding with
// the players and none of their following, pacing or handing out. Exit status 1, with a message,
// for a file it cannot decode.
#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/avfoundation/internal/bgra_converter.h"
#include "platform/avfoundation/internal/frame_composer.h"
#include "platform/avfoundation/internal/stream_decoder.h"

namespace {

using avfoundation::internal::BGRAConverter;
using avfoundation::internal::StreamDecoder;
using avfoundation::internal::StreamKind;

std::string sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// The picture turned upright by `turn`, its rows tightly packed; false when it cannot be made.
bool upright(const AVFrame& frame, CGAffineTransform turn, BGRAConverter& converter,
             std::vector<uint8_t>* pixels, int* width, int* height) {
  if (CGAffineTransformIsIdentity(turn)) {
    *width = frame.width;
    *height = frame.height;
    return converter.convert(frame, pixels);
  }
  auto picture = converter.convert(frame);
  if (!picture) return false;
  // Moved back into view once turned.
  CGRect box = CGRectApplyAffineTransform(
      CGRect{{0, 0}, {static_cast<double>(frame.width), static_cast<double>(frame.height)}}, turn);
  turn.tx -= box.origin.x;
  turn.ty -= box.origin.y;
  *width = static_cast<int>(std::lround(box.size.width));
  *height = static_cast<int>(std::lround(box.size.height));
  auto turned = avfoundation::internal::drawTransformed(*picture, turn, *width, *height);
  if (!turned) return false;
  const size_t row = static_cast<size_t>(*width) * 4;
  pixels->clear();
  for (int y = 0; y < *height; ++y) {
    const uint8_t* start = turned->baseAddress() + static_cast<size_t>(y) * turned->bytesPerRow();
    pixels->insert(pixels->end(), start, start + row);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <media file>\n", argv[0]);
    return 2;
  }
  auto decoder = StreamDecoder::open(argv[1], {StreamKind::kVideo, nullptr, 0});
  if (!decoder) {
    std::fprintf(stderr, "%s: no decodable video stream\n", argv[1]);
    return 1;
  }
  BGRAConverter converter;
  std::vector<uint8_t> pixels;
  const CGAffineTransform turn = decoder->preferredTransform();
  while (auto decoded = decoder->next()) {
    int width = 0;
    int height = 0;
    if (!upright(*decoded->frame, turn, converter, &pixels, &width, &height)) {
      std::fprintf(stderr, "%s: a frame could not be converted\n", argv[1]);
      return 1;
    }
    std::printf("%.6f %d %d %s\n", CMTimeGetSeconds(decoded->time), width, height,
                sha256Hex(pixels).c_str());
  }
  return 0;
}
