/*
 * Turns the three option records into and out of the positional lists the standard codec carries,
 * gives them text, equality and hashing built on those lists, and wires the two panel operations
 * onto message channels. Decoding goes through MessagesRecords, which maps type codes 129 to 131
 * to each record's fromList; encoding goes back through toList. Each record's equality and hash
 * work on its toList form, so a field added to toList changes both at once. setUp builds one
 * channel per operation, reads element 0 of each message as the expected record, and hands the API
 * a completion that wraps its outcome into the reply.
 */
#include "plugins/file_panels_macos/messages.g.h"

#include <cstring>
#include <functional>
#include <typeinfo>

#include "platform/flutter/argument_reader.h"
#include "platform/flutter/flutter_basic_message_channel.h"
#include "platform/flutter/flutter_message_envelope.h"

namespace file_panels_macos {
namespace {

using flutter::Value;
using flutter::ValueList;

// Custom type codes for the codec; holds() treats 129 to 131 as one contiguous range and read()
// sends every code past 130 to OpenPanelOptions, so a new record has to take the next code after
// 131 and widen that check.
constexpr uint8_t kAllowedTypesType = 129;
constexpr uint8_t kSavePanelOptionsType = 130;
constexpr uint8_t kOpenPanelOptionsType = 131;

// Reads a record field by position; a wrong type is a malformed record.
[[noreturn]] void malformed(const std::string& record, const std::string& why) {
  // Every decoding failure in this file ends here as a FlutterCodecError prefixed with the record
  // name, for example "AllowedTypes: expected 3 fields".
  throw FlutterCodecError(record + ": " + why);
}

void requireSize(const ValueList& list, size_t fields, const char* record) {
  // Only a short list is refused; extra trailing fields pass and are ignored, since each fromList
  // reads fixed positions.
  if (list.size() < fields) malformed(record, "expected " + std::to_string(fields) + " fields");
}

// One non-string element refuses the whole field, so ["a", 1] fails rather than yielding ["a"]; an
// empty list gives an empty vector.
std::vector<std::string> stringsField(const Value& value, const char* record) {
  const ValueList* list = value.asList();
  if (list == nullptr) malformed(record, "expected a list of strings");
  std::vector<std::string> strings;
  for (const auto& element : *list) {
    if (element.asString() == nullptr) malformed(record, "expected a list of strings");
    strings.push_back(*element.asString());
  }
  return strings;
}

// Only a Boolean passes and nil is refused, so an optional Boolean field has to be nil-checked
// before this is called.
bool boolField(const Value& value, const char* record) {
  if (!value.is<bool>()) malformed(record, "expected a Boolean");
  return value.get<bool>();
}

// Nil, as nilOrValue judges it, maps to nullopt, a string to its text, and anything else is
// malformed.
std::optional<std::string> optionalString(const Value& value, const char* record) {
  if (nilOrValue(&value) == nullptr) return std::nullopt;
  if (value.asString() == nullptr) malformed(record, "expected a string or nil");
  return *value.asString();
}

// The inverse of optionalString: nullopt becomes the nil Value, so the field keeps its position in
// the list.
Value optionalValue(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

ValueList stringList(const std::vector<std::string>& strings) {
  return ValueList(strings.begin(), strings.end());
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Wraps each element in quotes and joins them with ", ", so {"a", "b"} gives ["a", "b"] and an
// empty vector gives [].
std::string describe(const std::vector<std::string>& strings) {
  std::string text = "[";
  for (size_t i = 0; i < strings.size(); ++i) text += (i ? ", " : "") + quoted(strings[i]);
  return text + "]";
}

// A present value prints as Optional(...) around the given formatter, and an absent one as nil.
template <typename T, typename Describe>
std::string describeOptional(const std::optional<T>& value, Describe describeValue) {
  return value ? "Optional(" + describeValue(*value) + ")" : "nil";
}

std::string describeBool(bool value) { return value ? "true" : "false"; }

}  // namespace

// These names appear in readRecordArgument's error text, for example "displayOpenPanel expects a
// list whose first element is OpenPanelOptions".
template <>
std::string RecordValue<AllowedTypes>::typeName() const { return "AllowedTypes"; }
template <>
std::string RecordValue<SavePanelOptions>::typeName() const { return "SavePanelOptions"; }
template <>
std::string RecordValue<OpenPanelOptions>::typeName() const { return "OpenPanelOptions"; }

// AllowedTypes.

ValueList AllowedTypes::toList() const {
  // Field order here is the wire order, extensions, mimeTypes, utis, and fromList reads the same
  // three positions.
  return ValueList{stringList(extensions), stringList(mimeTypes), stringList(utis)};
}

AllowedTypes AllowedTypes::fromList(const ValueList& list) {
  requireSize(list, 3, "AllowedTypes");
  return AllowedTypes{stringsField(list[0], "AllowedTypes"), stringsField(list[1], "AllowedTypes"),
                      stringsField(list[2], "AllowedTypes")};
}

std::string AllowedTypes::description() const {
  return "AllowedTypes(extensions: " + describe(extensions) + ", mimeTypes: " +
         describe(mimeTypes) + ", utis: " + describe(utis) + ")";
}

// Hashes the record name together with the list form, so the hash covers the same fields
// operator== compares.
uint64_t AllowedTypes::hash() const { return flutter::recordHash("AllowedTypes", toList()); }

bool operator==(const AllowedTypes& a, const AllowedTypes& b) {
  // Compares whole list forms, so order inside each vector matters: {"a", "b"} and {"b", "a"} are
  // unequal.
  return deepEquals(Value(a.toList()), Value(b.toList()));
}

// SavePanelOptions.

ValueList SavePanelOptions::toList() const {
  // An absent allowedFileTypes or canCreateDirectories is written as nil rather than dropped, so
  // the list always has five entries in fromList's order.
  return ValueList{allowedFileTypes ? wrapRecord(*allowedFileTypes) : Value(),
                   optionalValue(directoryPath), optionalValue(nameFieldStringValue),
                   optionalValue(prompt),
                   canCreateDirectories ? Value(*canCreateDirectories) : Value()};
}

SavePanelOptions SavePanelOptions::fromList(const ValueList& list) {
  constexpr const char* kRecord = "SavePanelOptions";
  requireSize(list, 5, kRecord);
  SavePanelOptions options;
  // A present allowedFileTypes must already be a decoded AllowedTypes record, since the codec
  // reads the nested type 129 first; a plain list or a different record here is malformed.
  if (nilOrValue(&list[0]) != nullptr) {
    auto types = list[0].asCustom<RecordValue<AllowedTypes>>();
    if (!types) malformed(kRecord, "expected AllowedTypes or nil");
    options.allowedFileTypes = types->record();
  }
  options.directoryPath = optionalString(list[1], kRecord);
  options.nameFieldStringValue = optionalString(list[2], kRecord);
  options.prompt = optionalString(list[3], kRecord);
  // canCreateDirectories is checked for nil first because boolField would refuse nil.
  if (nilOrValue(&list[4]) != nullptr) options.canCreateDirectories = boolField(list[4], kRecord);
  return options;
}

std::string SavePanelOptions::description() const {
  // Strings print quoted inside Optional(...), so prompt "p" shows as Optional("p").
  auto text = [](const std::string& value) { return quoted(value); };
  return "SavePanelOptions(allowedFileTypes: " +
         describeOptional(allowedFileTypes,
                          [](const AllowedTypes& types) { return types.description(); }) +
         ", directoryPath: " + describeOptional(directoryPath, text) +
         ", nameFieldStringValue: " + describeOptional(nameFieldStringValue, text) +
         ", prompt: " + describeOptional(prompt, text) +
         ", canCreateDirectories: " + describeOptional(canCreateDirectories, describeBool) + ")";
}

uint64_t SavePanelOptions::hash() const { return flutter::recordHash("SavePanelOptions", toList()); }

bool operator==(const SavePanelOptions& a, const SavePanelOptions& b) {
  // Both lists come from toList, which always builds five entries, so indexing right by left's
  // size stays in range.
  const ValueList left = a.toList(), right = b.toList();
  for (size_t i = 0; i < left.size(); ++i) {
    if (!deepEquals(left[i], right[i])) return false;
  }
  return true;
}

// OpenPanelOptions.

ValueList OpenPanelOptions::toList() const {
  // The three Booleans go first and baseOptions last as a nested SavePanelOptions record, which
  // the codec writes under its own code 130.
  return ValueList{allowsMultipleSelection, canChooseDirectories, canChooseFiles,
                   wrapRecord(baseOptions)};
}

OpenPanelOptions OpenPanelOptions::fromList(const ValueList& list) {
  constexpr const char* kRecord = "OpenPanelOptions";
  requireSize(list, 4, kRecord);
  // Position 3 has to hold a decoded SavePanelOptions record; any other record, or a bare list, is
  // refused.
  auto base = list[3].asCustom<RecordValue<SavePanelOptions>>();
  if (!base) malformed(kRecord, "expected SavePanelOptions");
  // All three Booleans are required, and nil in any of them is malformed, unlike the optional
  // fields of SavePanelOptions.
  return OpenPanelOptions{boolField(list[0], kRecord), boolField(list[1], kRecord),
                          boolField(list[2], kRecord), base->record()};
}

std::string OpenPanelOptions::description() const {
  return "OpenPanelOptions(allowsMultipleSelection: " + describeBool(allowsMultipleSelection) +
         ", canChooseDirectories: " + describeBool(canChooseDirectories) +
         ", canChooseFiles: " + describeBool(canChooseFiles) +
         ", baseOptions: " + baseOptions.description() + ")";
}

uint64_t OpenPanelOptions::hash() const { return flutter::recordHash("OpenPanelOptions", toList()); }

bool operator==(const OpenPanelOptions& a, const OpenPanelOptions& b) {
  const ValueList left = a.toList(), right = b.toList();
  for (size_t i = 0; i < left.size(); ++i) {
    if (!deepEquals(left[i], right[i])) return false;
  }
  return true;
}

// The codec.

namespace {

// The records the codec carries (types 129 to 131), in their list form.
struct MessagesRecords {
  static bool holds(uint8_t type) {
    // This range check holds only while the three codes stay consecutive.
    return type >= kAllowedTypesType && type <= kOpenPanelOptionsType;
  }
  // Every record travels as a list of its fields; because holds() gates this call, any code other
  // than 129 or 130 reaches the default branch as 131.
  static Value read(uint8_t type, const Value& fields) {
    const ValueList* list = fields.asList();
    if (list == nullptr) throw FlutterCodecError("a record must be written as a list");
    switch (type) {
      case kAllowedTypesType:
        return wrapRecord(AllowedTypes::fromList(*list));
      case kSavePanelOptionsType:
        return wrapRecord(SavePanelOptions::fromList(*list));
      default:
        return wrapRecord(OpenPanelOptions::fromList(*list));
    }
  }
  static std::optional<std::pair<uint8_t, ValueList>> write(const Value& value) {
    // Tries each record type in turn; a value that is none of them returns nullopt and is left to
    // the standard encoding.
    if (auto types = value.asCustom<RecordValue<AllowedTypes>>()) {
      return std::pair{kAllowedTypesType, types->record().toList()};
    }
    if (auto save = value.asCustom<RecordValue<SavePanelOptions>>()) {
      return std::pair{kSavePanelOptionsType, save->record().toList()};
    }
    if (auto open = value.asCustom<RecordValue<OpenPanelOptions>>()) {
      return std::pair{kOpenPanelOptionsType, open->record().toList()};
    }
    return std::nullopt;
  }
};

}  // namespace

const std::shared_ptr<const FlutterStandardMessageCodec>& MessagesPigeonCodec() {
  return flutter::sharedPigeonCodec<MessagesRecords>();
}

// Set-up.

namespace {

using MessageHandler = std::function<void(const Value& message, FlutterReply reply)>;

// Element 0 of the message as a record of the wanted type, or the error reply already sent.
template <typename Record>
std::optional<Record> readRecordArgument(const Value& message, const FlutterReply& reply,
                                         const char* operation) {
  // lenient reads position 0 through the given test, so a non-list message, an empty list, or a
  // first element that is not this record all end with no record.
  auto record = flutter::ArgumentList(message).lenient(
      0, [](const Value& value) { return value.asCustom<RecordValue<Record>>(); });
  if (!record) {
    // The error reply is sent here, before nullopt is returned, so the caller must return without
    // calling the API; the text names both the operation and the record.
    reply(Value(wrapError(FlutterError{
        "invalid-argument",
        std::string(operation) + " expects a list whose first element is " +
            RecordValue<Record>(Record{}).typeName(),
        nullptr})));
    return std::nullopt;
  }
  return record->record();
}

template <typename T, typename Convert>
Completion<T> replyWith(FlutterReply reply, Convert convert) {
  // The reply callback moves into the completion, so only the API's completion can answer;
  // wrapOutcome converts a success through convert and turns a failure into the error list.
  return [reply = std::move(reply), convert](flutter::PigeonOutcome<T> outcome) {
    reply(Value(flutter::wrapOutcome(std::move(outcome), convert)));
  };
}

void install(const std::shared_ptr<FlutterBinaryMessenger>& messenger, const std::string& name,
             MessageHandler handler) {
  // The channel object is a temporary: the handler set through it stays registered with the
  // messenger under that name, and a null handler removes it.
  FlutterBasicMessageChannel channel(name, messenger, MessagesPigeonCodec());
  channel.setMessageHandler(std::move(handler));
}

}  // namespace

void FilePanelsApiSetup::setUp(const std::shared_ptr<FlutterBinaryMessenger>& messenger,
                               std::shared_ptr<FilePanelsApi> api,
                               const std::string& messageChannelSuffix) {
  // Builds dev.flutter.pigeon.file_panels_macos.FilePanelsApi.<operation>, with .<suffix> appended
  // for a non-empty suffix; an empty suffix gives the plain name.
  auto channel = [&](const std::string& operation) {
    return flutter::pigeonChannelName("file_panels_macos", "FilePanelsApi", operation,
                                      messageChannelSuffix);
  };
  // A null api clears the handlers on this suffix only; handlers under other suffixes keep
  // answering.
  if (!api) {
    install(messenger, channel("displayOpenPanel"), nullptr);
    install(messenger, channel("displaySavePanel"), nullptr);
    return;
  }
  install(messenger, channel("displayOpenPanel"),
          [api](const Value& message, FlutterReply reply) {
            auto options = readRecordArgument<OpenPanelOptions>(message, reply, "displayOpenPanel");
            if (!options) return;
            api->displayOpenPanel(
                *options, replyWith<std::vector<std::string>>(
                              std::move(reply), [](const std::vector<std::string>& paths) {
                                // The paths go out in the order the API returned them.
                                return Value(stringList(paths));
                              }));
          });
  install(messenger, channel("displaySavePanel"),
          [api](const Value& message, FlutterReply reply) {
            auto options = readRecordArgument<SavePanelOptions>(message, reply, "displaySavePanel");
            if (!options) return;
            api->displaySavePanel(*options, replyWith<std::optional<std::string>>(
                                                std::move(reply),
                                                [](const std::optional<std::string>& path) {
                                                  // A save answers a single path, or the nil Value
                                                  // when no path came back.
                                                  return optionalValue(path);
                                                }));
          });
}

}  // namespace file_panels_macos
