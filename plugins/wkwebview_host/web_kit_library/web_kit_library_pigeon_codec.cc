/*
 * Implements the enumeration hooks that the shared Pigeon reader and writer call, and the one
 * shared codec. Reading turns an enumeration's type byte and integer into a case through
 * enumerationValue. Writing turns an EnumerationValue back into its tag and raw value.
 */
#include "plugins/wkwebview_host/web_kit_library/web_kit_library_pigeon_codec.h"

#include "plugins/wkwebview_host/web_kit_library/pigeon_enumerations.h"

namespace wkwebview_host {

bool WebKitLibraryEnumerations::holds(uint8_t type) { return enumerationForTag(type) != nullptr; }

flutter::Value WebKitLibraryEnumerations::read(uint8_t type, const flutter::Value& raw) {
  // Null passes through as null, whatever the type byte.
  if (raw.isNull()) return flutter::Value();
  std::optional<int64_t> integer = raw.asInteger();
  if (!integer) {
    throw FlutterCodecError("The value of " + std::string(enumerationForTag(type)->name) +
                            " is not an integer");
  }
  return enumerationValue(type, *integer);
}

std::optional<std::pair<uint8_t, flutter::Value>> WebKitLibraryEnumerations::write(
    const flutter::Value& value) {
  auto enumeration = value.asCustom<EnumerationValue>();
  // A value that is not an enumeration case answers nothing, which leaves it to the writer's other
  // encodings.
  if (!enumeration) return std::nullopt;
  return std::pair{enumeration->tag(), flutter::Value(enumeration->raw())};
}

const std::shared_ptr<const FlutterStandardMessageCodec>&
WebKitLibraryPigeonCodec::sharedInstance() {
  // The function-local static is built once, under C++'s thread-safe initialisation, and never
  // deleted. The reference stays valid even while static objects are destroyed at exit.
  static const auto* const codec = new std::shared_ptr<const FlutterStandardMessageCodec>(
      std::make_shared<FlutterStandardMessageCodec>(
          std::make_shared<flutter::PigeonReaderWriter<WebKitLibraryPigeonCodecReader,
                                                       WebKitLibraryPigeonCodecWriter>>()));
  return *codec;
}

}  // namespace wkwebview_host
