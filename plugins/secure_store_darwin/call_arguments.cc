/*
 * Turns a method call's arguments into keychain query parameters plus the optional value to write.
 * The top level must be a map with string keys, or the call answers "Invalid Arguments". The
 * options sub-map is read field by field into the parameters, with text-valued switches kept as
 * three states (true, false, absent). When the result is sealed, a shared authentication context
 * is attached so that later keychain steps using these parameters can reuse one successful
 * authentication.
 */
#include "plugins/secure_store_darwin/call_arguments.h"

namespace secure_store_darwin {
namespace {

// How long, in seconds, one successful Touch ID authentication on the shared context may be reused
// without asking again.
constexpr double kAuthenticationReuseSeconds = 30;

// "true" and "false"; any other text counts as absent.
std::optional<bool> booleanOption(const flutter::ArgumentReader& options, const char* key) {
  auto text = options.string(key);
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// Values are copied unchecked; e.g. accessibility "bogus" later falls back to when-unlocked in
// accessibilityAttribute, and conflicting switches are rejected by validateQuery.
KeychainQueryParameters parametersFrom(const flutter::ArgumentReader& options) {
  KeychainQueryParameters parameters;
  parameters.accessGroup = options.string("groupId");
  parameters.service = options.string("accountName");
  parameters.isSynchronizable = booleanOption(options, "synchronizable");
  parameters.accessibilityLevel = options.string("accessibility");
  // Only an explicit "false" leaves the data-protection keychain.
  parameters.usesDataProtectionKeychain = options.string("usesDataProtectionKeychain") != "false";
  parameters.itemLabel = options.string("label");
  parameters.itemDescription = options.string("description");
  parameters.itemComment = options.string("comment");
  parameters.isHidden = booleanOption(options, "isHidden");
  parameters.isPlaceholder = booleanOption(options, "isPlaceholder");
  parameters.shouldReturnPersistentReference = booleanOption(options, "persistentReference");
  parameters.authenticationUIBehavior = options.string("authenticationUIBehavior");
  parameters.accessControlFlags = options.string("accessControlFlags");
  parameters.useSecureEnclave = booleanOption(options, "useSecureEnclave");
  return parameters;
}

}  // namespace

std::variant<CallArguments, FlutterError> parseCallArguments(const FlutterMethodCall& call) {
  const flutter::ArgumentReader arguments(call.arguments);
  if (!arguments.isMapWithStringKeys()) {
    return FlutterError{kInvalidArgumentsCode,
                        call.method + " requires its arguments as a map with string keys", nullptr};
  }
  // Options that are not a map with string keys count as none.
  const flutter::ValueMap* given = arguments.map(kOptionsArgument);
  // A null reader makes every option read as absent, so defaults apply: e.g.
  // usesDataProtectionKeychain then becomes true.
  const flutter::ArgumentReader options(
      flutter::ArgumentReader(given).isMapWithStringKeys() ? given : nullptr);
  CallArguments parsed{parametersFrom(options), arguments.string(kValueArgument)};
  parsed.parameters.key = arguments.string(kKeyArgument);
  // Data is always requested, so a call that also sets persistentReference to "true" is rejected
  // by validateQuery with errSecParam.
  parsed.parameters.shouldReturnData = true;
  if (parsed.parameters.sealed()) {
    auto context = std::make_shared<LAContext>();
    context->setTouchIDAuthenticationAllowableReuseDuration(kAuthenticationReuseSeconds);
    // Held by shared_ptr, so every copy of these parameters refers to the same context, and
    // baseQuery passes it as kSecUseAuthenticationContext.
    parsed.parameters.authenticationContext = std::move(context);
  }
  return parsed;
}

}  // namespace secure_store_darwin
