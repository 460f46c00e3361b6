// The codec of the enumerations: the standard codec plus type bytes 129 to 143. The instance
// manager's channels use its one shared instance; the proxy codec extends its reader and writer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/flutter/generated_message_support.h"

namespace wkwebview_host {

// The enumerations above the standard types, as flutter::PigeonCodecReader and Writer use them.
struct WebKitLibraryEnumerations {
  static bool holds(uint8_t type);
  // A case of an enumeration, or null for a raw value outside its cases. Anything but an
  // integer or null after an enumeration's type byte makes the message malformed.
  static flutter::Value read(uint8_t type, const flutter::Value& raw);
  // An enumeration case as its type byte and its raw value.
  static std::optional<std::pair<uint8_t, flutter::Value>> write(const flutter::Value& value);
};

using WebKitLibraryPigeonCodecReader = flutter::PigeonCodecReader<WebKitLibraryEnumerations>;
using WebKitLibraryPigeonCodecWriter = flutter::PigeonCodecWriter<WebKitLibraryEnumerations>;

class WebKitLibraryPigeonCodec {
 public:
  // Made on first use and kept for the life of the process.
  static const std::shared_ptr<const FlutterStandardMessageCodec>& sharedInstance();
};

}  // namespace wkwebview_host
