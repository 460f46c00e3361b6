// What the generated message-channel layers of the plug-ins share: the API error and its reply
// list, the channel name of an operation, record equality and hashing, the reply list of an
// outcome, and the codec plumbing around a plug-in's own reader and writer.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "platform/flutter/flutter_codec.h"
#include "platform/flutter/flutter_message_envelope.h"
#include "platform/flutter/flutter_standard_codec.h"
#include "platform/flutter/value_deep_equality.h"

namespace flutter {

// An error an API answers, sent back as it is: to the Dart side as the reply list of a failure,
// or from the Dart side as the outcome of a call to it. A host handler may throw it.
class PigeonError : public std::exception {
 public:
  PigeonError(std::string code, std::optional<std::string> message, Value details)
      : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {}

  // The errors of calls to the Dart side that the layer answers itself: calls made while such
  // calls are ignored; a callback about an object the instance manager does not hold (`method`
  // is "<API>.<operation>"); a reply of null where a value is required; no usable reply.
  static PigeonError ignoreCallsError() {
    return PigeonError("ignore-calls-error", "Calls to Dart are being ignored.", "");
  }
  static PigeonError missingInstanceError(const std::string& method) {
    return PigeonError("missing-instance-error",
                       "Callback to `" + method +
                           "` failed because native instance was not in the instance manager.",
                       "");
  }
  static PigeonError nullError() {
    return PigeonError("null-error", "Flutter api returned null value for non-null return value.",
                       "");
  }
  static PigeonError connectionError(const std::string& channelName) {
    FlutterError error = createConnectionError(channelName);
    return PigeonError(error.code, error.message, "");
  }

  const std::string& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  const Value& details() const { return details_; }
  const char* what() const noexcept override { return code_.c_str(); }

  FlutterError toFlutterError() const { return FlutterError{code_, message_, details_}; }
  friend bool operator==(const PigeonError& a, const PigeonError& b) {
    return a.code_ == b.code_ && a.message_ == b.message_ && a.details_ == b.details_;
  }

 private:
  std::string code_;
  std::optional<std::string> message_;
  Value details_;
};

// The reply list of a failure: [code, message, details].
inline ValueList wrapError(const PigeonError& error) { return wrapError(error.toFlutterError()); }

// What an operation answers: its result, or the error to send back.
template <typename T>
using PigeonOutcome = std::variant<T, PigeonError, FlutterError>;

// The reply list of an outcome: the error's, or the converted result wrapped.
template <typename T, typename Convert>
ValueList wrapOutcome(PigeonOutcome<T> outcome, const Convert& convert) {
  if (auto* error = std::get_if<PigeonError>(&outcome)) return wrapError(*error);
  if (auto* error = std::get_if<FlutterError>(&outcome)) return wrapError(*error);
  return wrapResult(convert(std::move(std::get<T>(outcome))));
}

// "dev.flutter.pigeon.<package>.<api>.<operation>", then ".<suffix>" when there is one.
inline std::string pigeonChannelName(const std::string& package, const std::string& api,
                                     const std::string& operation, const std::string& suffix) {
  return "dev.flutter.pigeon." + package + "." + api + "." + operation +
         (suffix.empty() ? "" : "." + suffix);
}

inline uint64_t hashOfString(const std::string& text) { return std::hash<std::string>()(text); }

// A record's hash: its type name, then each field deeply, so that equal records hash alike.
inline uint64_t recordHash(const std::string& typeName, const ValueList& fields) {
  ValueHasher hasher;
  hasher.combine(hashOfString(typeName));
  for (const auto& field : fields) deepHash(field, hasher);
  return hasher.finalize();
}

// Whether `other` is a record of the same kind as `self` with deeply equal fields; the pair to
// recordHash for records that list their fields with `toList()`.
template <typename Record>
bool recordEquals(const Record& self, const CustomValue& other) {
  const auto* record = dynamic_cast<const Record*>(&other);
  return record != nullptr &&
         (record == &self || deepEquals(Value(self.toList()), Value(record->toList())));
}

// A plug-in's records and enumerations above the standard types, as `Records` describes them:
//   static bool holds(uint8_t type);
//   static Value read(uint8_t type, const Value& fields);  // raises FlutterCodecError
//   static std::optional<std::pair<uint8_t, ValueList or Value>> write(const Value& value);
// `fields` is the value after the type byte, and write answers the type byte and that value: a
// record's field list, an enumeration's raw value.
template <typename Records>
class PigeonCodecReader : public FlutterStandardReader {
 public:
  using FlutterStandardReader::FlutterStandardReader;
  Value readValueOfType(uint8_t type) override {
    if (!Records::holds(type)) return FlutterStandardReader::readValueOfType(type);
    return Records::read(type, readValue());
  }
};

template <typename Records>
class PigeonCodecWriter : public FlutterStandardWriter {
 public:
  using FlutterStandardWriter::FlutterStandardWriter;
  void writeValue(const Value& value) override {
    auto record = Records::write(value);
    if (!record) {
      FlutterStandardWriter::writeValue(value);
      return;
    }
    writeByte(record->first);
    // Through this writer, so that a record nested in a record is written as a record too.
    writeValue(Value(std::move(record->second)));
  }
};

// Makes the plug-in's reader and writer for the standard codec.
template <typename Reader, typename Writer>
class PigeonReaderWriter : public FlutterStandardReaderWriter {
 public:
  std::unique_ptr<FlutterStandardWriter> writerWithData(FlutterBytes& data) const override {
    return std::make_unique<Writer>(data);
  }
  std::unique_ptr<FlutterStandardReader> readerWithData(
      std::span<const uint8_t> data) const override {
    return std::make_unique<Reader>(data);
  }
};

// The one codec of a plug-in's reader and writer, made on first use.
template <typename Reader, typename Writer>
const std::shared_ptr<const FlutterStandardMessageCodec>& sharedPigeonCodec() {
  static const std::shared_ptr<const FlutterStandardMessageCodec> codec =
      std::make_shared<FlutterStandardMessageCodec>(
          std::make_shared<PigeonReaderWriter<Reader, Writer>>());
  return codec;
}

// The one codec of a plug-in's `Records` through the shared reader and writer.
template <typename Records>
const std::shared_ptr<const FlutterStandardMessageCodec>& sharedPigeonCodec() {
  return sharedPigeonCodec<PigeonCodecReader<Records>, PigeonCodecWriter<Records>>();
}

}  // namespace flutter
