/*
 * Serves the preferences plug-in's two host APIs over message channels: each operation gets its
 * own channel, whose handler reads the positional arguments, calls the API and turns the outcome
 * into a reply list. MessageArguments collects argument problems in errors, and a handler
 * dereferences its arguments only after errors.ok(). An exception thrown inside an operation
 * becomes a three-element reply of its text, its plain type name and the call stack. The options
 * record travels through the codec as type 129 in its list form, and with a work queue each
 * operation runs there while its reply is posted on the main queue.
 */
#include "plugins/preferences_foundation/messages.g.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <typeinfo>
#include <utility>

#include "platform/flutter/argument_errors.h"
#include "platform/flutter/argument_reader.h"
#include "platform/flutter/flutter_basic_message_channel.h"
#include "platform/flutter/flutter_message_envelope.h"
#include "platform/flutter/value_deep_equality.h"

namespace preferences_foundation {
namespace {

using flutter::Value;
using flutter::ValueList;

// The codec's type byte for PreferencesPigeonOptions; read and write below use only this one.
constexpr uint8_t kOptionsType = 129;
constexpr const char* kInvalidArgumentCode = "invalid-argument";

// A message's arguments, read by position through the one argument reader and worded as this
// channel words its errors: "Invalid arguments to <operation>: ...".
struct MessageArguments {
  // The holds call words a message that is not a list of count arguments; each later failing
  // argument is worded by wrong, for example "Invalid arguments to setBool: argument <position>
  // must be a boolean".
  MessageArguments(const Value& message, size_t count, const std::string& operation)
      : list(message),
        errors(flutter::ArgumentErrorStyle{
            .code = kInvalidArgumentCode,
            .wrong = [prefix = "Invalid arguments to " + operation + ": "](
                         std::string_view position, std::string_view requirement) {
              std::string text = prefix;
              text.append("argument ").append(position).append(" must be ").append(requirement);
              return text;
            }}) {
    list.holds(count, errors,
               "Invalid arguments to " + operation + ": expected a list of " +
                   std::to_string(count) + " arguments");
  }

  // Any value but null; the value stays in the message.
  const Value* present(size_t index) {
    // Returns a pointer into the message, so the result is valid only while the message is alive;
    // in the handlers that is the whole handler call.
    return list.required(index, errors, "a value", [](const Value& value) { return &value; });
  }
  // Null means no allow list; otherwise every element must be a string.
  std::optional<ValueList> allowList(size_t index) {
    // An empty list passes all_of and yields an empty allow list, which differs from null; a list
    // with any non-string element is an error, never a partial list.
    if (!list.has(index)) return std::nullopt;
    return list.required(
        index, errors, "a list of strings or null",
        [](const Value& value) -> std::optional<ValueList> {
          const ValueList* strings = value.asList();
          if (strings == nullptr || !std::all_of(strings->begin(), strings->end(),
                                                 [](const Value& e) { return e.asString(); })) {
            return std::nullopt;
          }
          return *strings;
        });
  }
  std::shared_ptr<const PreferencesPigeonOptions> options(size_t index) {
    // A value that asCustom cannot read as PreferencesPigeonOptions is an error worded with that
    // name.
    return list.required(index, errors, "PreferencesPigeonOptions", [](const Value& value) {
      return value.asCustom<PreferencesPigeonOptions>();
    });
  }

  const flutter::ArgumentList list;
  flutter::ArgumentErrors errors;
};

// The name of the exception's type without its namespaces or enclosing classes.
std::string plainTypeName(const std::exception& exception) {
  const char* mangled = typeid(exception).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  // A failed demangle keeps the mangled name as it is.
  const std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // The last "::" outside template arguments and "(anonymous namespace)" ends the qualifier.
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    // Only a "::" at depth 0 moves the start: "ns::Box<std::string>" keeps "Box<std::string>", and
    // "a::(anonymous namespace)::Err" keeps "Err".
    if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

// A symbol as a quoted string literal: quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
  static constexpr std::pair<char, const char*> kEscapes[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\0', "\\0"}};
  std::string out = "\"";
  // Bytes are compared unsigned so 0x80 and above pass through unchanged instead of counting as
  // control characters.
  for (unsigned char c : text) {
    const auto* escape =
        std::find_if(std::begin(kEscapes), std::end(kEscapes),
                     [c](const auto& entry) { return entry.first == static_cast<char>(c); });
    if (escape != std::end(kEscapes)) {
      out += escape->second;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
      out += escaped;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// The current thread's call stack printed as a list: ["symbol", "symbol", ...].
std::string printedCallStack() {
  void* frames[64];
  // At most 64 frames, starting with this function's own; if backtrace_symbols fails the list is
  // just "[]".
  int count = backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                       &std::free);
  std::string list = "[";
  for (int i = 0; symbols && i < count; ++i) {
    if (i > 0) list += ", ";
    list += quoted(symbols.get()[i]);
  }
  return list + "]";
}

// The reply list of any other failure: its text, its type's plain name and the call stack.
ValueList wrapException(const std::exception& exception) {
  // Reply order is [message, type name, "Stacktrace: [...]"].
  return ValueList{Value(exception.what()), Value(plainTypeName(exception)),
                   Value("Stacktrace: " + printedCallStack())};
}

using flutter::wrapOutcome;

// Maps an operation's empty result to a null reply value.
Value none(Void) { return Value(); }

using OperationHandler = std::function<ValueList(const Value& message)>;

// The reply list of one message: the operation's answer, or its failure wrapped.
Value answer(const OperationHandler& handler, const Value& message) {
  // Only std::exception and its subclasses are caught and replied to; any other thrown type leaves
  // this function.
  try {
    return Value(handler(message));
  } catch (const std::exception& exception) {
    return Value(wrapException(exception));
  }
}

// Installs `handler` (or removes the handler when null) on the operation's channel; with a work
// queue the handler runs there and its answer goes back through the main queue.
void installHandler(const std::shared_ptr<FlutterBinaryMessenger>& messenger,
                    const std::string& api, const std::string& operation, const std::string& suffix,
                    OperationHandler handler, const dispatch_queue_t& workQueue) {
  const std::string name =
      flutter::pigeonChannelName("preferences_foundation", api, operation, suffix);
  FlutterBasicMessageChannel channel(name, messenger, GetMessagesCodec());
  // A null handler clears the channel, so the operation stops answering.
  if (!handler) {
    channel.setMessageHandler(nullptr);
    return;
  }
  channel.setMessageHandler(
      [handler = std::move(handler), workQueue](Value message, FlutterReply reply) {
        // Without a work queue the handler runs inside the channel callback and replies there.
        if (!workQueue) {
          reply(answer(handler, message));
          return;
        }
        // The handler and message are copied into the block. result is computed by answer while
        // the inner block is being created, which happens on the work queue; only reply() itself
        // runs on the main queue.
        dispatch_async(workQueue, [handler, message = std::move(message), reply = std::move(reply)] {
          dispatch_async(dispatch_get_main_queue(),
                         [reply, result = answer(handler, message)] { reply(result); });
        });
      });
}

}  // namespace

// The options record.

ValueList PreferencesPigeonOptions::toList() const {
  return ValueList{suite_name_ ? Value(*suite_name_) : Value()};
}

std::optional<PreferencesPigeonOptions> PreferencesPigeonOptions::fromList(const Value& list) {
  const ValueList* items = list.asList();
  // A non-list or empty list is rejected; elements past the first are ignored, so ["suite", 1]
  // reads as suite "suite".
  if (items == nullptr || items->empty()) return std::nullopt;
  const Value& name = (*items)[0];
  if (name.isNull()) return PreferencesPigeonOptions();
  if (name.asString() == nullptr) return std::nullopt;
  return PreferencesPigeonOptions(*name.asString());
}

bool PreferencesPigeonOptions::equals(const flutter::CustomValue& other) const {
  const auto* options = dynamic_cast<const PreferencesPigeonOptions*>(&other);
  // Equal exactly when the other value is also options and both list forms are deeply equal, so
  // two options with the same suite name compare equal.
  return options != nullptr && flutter::deepEquals(Value(toList()), Value(options->toList()));
}

size_t PreferencesPigeonOptions::hash() const {
  // Hashes the same list form that equals compares, so equal options hash alike.
  return flutter::recordHash("PreferencesPigeonOptions", toList());
}

std::string PreferencesPigeonOptions::description() const {
  // No name prints as "nil": PreferencesPigeonOptions(suiteName: nil).
  return "PreferencesPigeonOptions(suiteName: " + (suite_name_ ? *suite_name_ : "nil") + ")";
}

// The codec.

namespace {

// The records the codec carries (type 129), in their list form.
struct MessagesRecords {
  // Only type 129 is read back as a record by this table.
  static bool holds(uint8_t type) { return type == kOptionsType; }
  static Value read(uint8_t, const Value& fields) {
    auto options = PreferencesPigeonOptions::fromList(fields);
    // Fields that fromList refuses, such as [42], fail decoding with a codec error instead of
    // yielding an empty record.
    if (!options) throw FlutterCodecError("PreferencesPigeonOptions must be a list [suiteName]");
    return Value(std::make_shared<const PreferencesPigeonOptions>(std::move(*options)));
  }
  // Any value other than the options record returns nullopt from here.
  static std::optional<std::pair<uint8_t, ValueList>> write(const Value& value) {
    if (auto options = value.asCustom<PreferencesPigeonOptions>()) {
      return std::pair{kOptionsType, options->toList()};
    }
    return std::nullopt;
  }
};

}  // namespace

const std::shared_ptr<const FlutterStandardMessageCodec>& GetMessagesCodec() {
  // installHandler builds each channel with this codec.
  return flutter::sharedPigeonCodec<MessagesRecords>();
}

// Set-up.

void UserDefaultsApiSetup::setUpUserDefaultsApi(
    const std::shared_ptr<FlutterBinaryMessenger>& messenger, std::shared_ptr<UserDefaultsApi> api,
    const std::string& messageChannelSuffix, dispatch_queue_t workQueue) {
  const std::string kApi = "UserDefaultsApi";
  // A null api installs an empty handler for every operation, which removes each one; otherwise
  // each handler holds its own copy of api, keeping the API object alive while installed.
  auto install = [&](const std::string& operation, OperationHandler run) {
    installHandler(messenger, kApi, operation, messageChannelSuffix,
                   api ? std::move(run) : OperationHandler(), workQueue);
  };
  // Every argument is read before the one errors check, and none is dereferenced until it passes;
  // set expects [key, any non-null value, options].
  install("set", [api](const Value& message) {
    MessageArguments arguments(message, 3, "set");
    auto key = arguments.list.string(0, arguments.errors);
    const Value* value = arguments.present(1);
    auto options = arguments.options(2);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->set(*key, *value, *options), none);
  });
  install("clear", [api](const Value& message) {
    MessageArguments arguments(message, 2, "clear");
    // clear, getAll and getKeys share the shape [allow list or null, options].
    auto allow_list = arguments.allowList(0);
    auto options = arguments.options(1);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->clear(allow_list, *options), none);
  });
  install("getAll", [api](const Value& message) {
    MessageArguments arguments(message, 2, "getAll");
    auto allow_list = arguments.allowList(0);
    auto options = arguments.options(1);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->getAll(allow_list, *options),
                       [](flutter::ValueMap map) { return Value(std::move(map)); });
  });
  install("getValue", [api](const Value& message) {
    MessageArguments arguments(message, 2, "getValue");
    auto key = arguments.list.string(0, arguments.errors);
    auto options = arguments.options(1);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    // The value returned by getValue is replied unchanged.
    return wrapOutcome(api->getValue(*key, *options), [](Value value) { return value; });
  });
  install("getKeys", [api](const Value& message) {
    MessageArguments arguments(message, 2, "getKeys");
    auto allow_list = arguments.allowList(0);
    auto options = arguments.options(1);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->getKeys(allow_list, *options),
                       [](ValueList keys) { return Value(std::move(keys)); });
  });
}

void LegacyUserDefaultsApiSetup::setUpLegacyUserDefaultsApi(
    const std::shared_ptr<FlutterBinaryMessenger>& messenger,
    std::shared_ptr<LegacyUserDefaultsApi> api, const std::string& messageChannelSuffix,
    dispatch_queue_t workQueue) {
  const std::string kApi = "LegacyUserDefaultsApi";
  auto install = [&](const std::string& operation, OperationHandler run) {
    installHandler(messenger, kApi, operation, messageChannelSuffix,
                   api ? std::move(run) : OperationHandler(), workQueue);
  };
  // The legacy operations take no options record; remove expects just [key].
  install("remove", [api](const Value& message) {
    MessageArguments arguments(message, 1, "remove");
    auto key = arguments.list.string(0, arguments.errors);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->remove(*key), none);
  });
  install("setBool", [api](const Value& message) {
    MessageArguments arguments(message, 2, "setBool");
    auto key = arguments.list.string(0, arguments.errors);
    // Values are type-checked here: setBool needs a boolean and setDouble a floating-point number,
    // each failing with its own wording.
    auto value = arguments.list.boolean(1, arguments.errors, "a boolean");
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->setBool(*key, *value), none);
  });
  install("setDouble", [api](const Value& message) {
    MessageArguments arguments(message, 2, "setDouble");
    auto key = arguments.list.string(0, arguments.errors);
    auto value = arguments.list.floatingPoint(1, arguments.errors, "a floating-point number");
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->setDouble(*key, *value), none);
  });
  install("setValue", [api](const Value& message) {
    MessageArguments arguments(message, 2, "setValue");
    auto key = arguments.list.string(0, arguments.errors);
    // setValue takes any non-null value, like set.
    const Value* value = arguments.present(1);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->setValue(*key, *value), none);
  });
  install("getAll", [api](const Value& message) {
    MessageArguments arguments(message, 2, "getAll");
    // The legacy getAll and clear take [prefix string, allow list or null]; clear replies with the
    // bool the API returns.
    auto prefix = arguments.list.string(0, arguments.errors);
    auto allow_list = arguments.allowList(1);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->getAll(*prefix, allow_list),
                       [](flutter::ValueMap map) { return Value(std::move(map)); });
  });
  install("clear", [api](const Value& message) {
    MessageArguments arguments(message, 2, "clear");
    auto prefix = arguments.list.string(0, arguments.errors);
    auto allow_list = arguments.allowList(1);
    if (!arguments.errors.ok()) return wrapError(arguments.errors.error());
    return wrapOutcome(api->clear(*prefix, allow_list), [](bool value) { return Value(value); });
  });
}

}  // namespace preferences_foundation
