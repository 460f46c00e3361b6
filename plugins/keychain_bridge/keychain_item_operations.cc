// The item operations of a keychain handle: reads, writes, removals and existence checks.
#include "platform/foundation/utf8.h"
#include "platform/security/keychain_transaction.h"
#include "platform/security/sec_access_control.h"
#include "platform/security/sec_item.h"
#include "platform/security/sec_item_constants.h"
#include "plugins/keychain_bridge/diagnostic_line.h"
#include "plugins/keychain_bridge/keychain.h"

namespace keychain_bridge {

namespace {

// The item of `key` that `query` finds, as the query asks it returned; none when there is none.
Result<std::optional<CFValue>> copyOneItem(CFDictionary query, const std::string& key) {
  // Limiting the match to one makes SecItemCopyMatching answer a single item rather than an array;
  // the account attribute then narrows the caller's query, which holds no account, to `key`.
  query.set(kSecMatchLimit, kSecMatchLimitOne);
  query.set(kSecAttrAccount, key);
  CFValue result;
  OSStatus status = SecItemCopyMatching(query, &result);
  // A missing item is an answer rather than an error: it becomes an empty optional, while every
  // other failing status is turned into an error through securityError.
  if (status == errSecItemNotFound) return std::optional<CFValue>();
  if (status != errSecSuccess) return securityError(status);
  return std::optional<CFValue>(std::move(result));
}

}  // namespace

// Builds the attributes that pick out this keychain's items, without any account, so that each
// operation can add its key and what it wants returned.
CFDictionary Keychain::itemQuery(bool ignoringAttributeSynchronizable) const {
  CFDictionary query{{kSecClass, options_.itemClass.rawValue()}};
  if (options_.accessGroup) query.set(kSecAttrAccessGroup, *options_.accessGroup);
  // kSecAttrSynchronizableAny matches synced and local items alike; otherwise only items whose
  // synchronizable flag equals the option are found.
  if (ignoringAttributeSynchronizable) {
    query.set(kSecAttrSynchronizable, kSecAttrSynchronizableAny);
  } else {
    query.set(kSecAttrSynchronizable, options_.synchronizable);
  }
  // Generic passwords are told apart by service; every other class is matched by server host,
  // port, protocol and authentication type, each host, port and protocol added only when the
  // options hold one.
  if (options_.itemClass == ItemClass::genericPassword) {
    query.set(kSecAttrService, options_.service);
  } else {
    if (options_.server && options_.server->host()) {
      query.set(kSecAttrServer, *options_.server->host());
    }
    if (options_.server && options_.server->port()) {
      query.set(kSecAttrPort, int64_t{*options_.server->port()});
    }
    if (options_.protocolType) query.set(kSecAttrProtocol, options_.protocolType->rawValue());
    query.set(kSecAttrAuthenticationType, options_.authenticationType.rawValue());
  }
  // The prompt and the authentication context only come into play when an item protected by access
  // control has to be read.
  if (options_.authenticationPrompt) {
    query.set(kSecUseOperationPrompt, *options_.authenticationPrompt);
  }
  if (options_.authenticationContext) {
    query.set(kSecUseAuthenticationContext, options_.authenticationContext);
  }
  return query;
}

// With a key, the attributes start from the full identifying query plus the account, as SecItemAdd
// needs for a new item; without one, they hold only the values to change, as SecItemUpdate takes
// its match separately. On failure the error comes with the partly built dictionary, so callers
// check the error first.
std::pair<CFDictionary, std::optional<KeychainError>> Keychain::itemAttributes(
    const std::optional<std::string>& key, const CFBytes& value) const {
  CFDictionary attributes;
  if (key) {
    attributes = itemQuery(true);
    attributes.set(kSecAttrAccount, *key);
  }
  attributes.set(kSecValueData, value);
  if (options_.label) attributes.set(kSecAttrLabel, *options_.label);
  if (options_.comment) attributes.set(kSecAttrComment, *options_.comment);
  // An authentication policy needs an access-control object that joins accessibility and policy
  // flags; it takes the place of kSecAttrAccessible, so only one of the two is ever set.
  if (options_.authenticationPolicy) {
    CFErrorRef error;
    SecAccessControlRef access_control = SecAccessControlCreateWithFlags(
        options_.accessibility.rawValue(), options_.authenticationPolicy->rawValue, &error);
    // The CFError, when there is one, carries the system's reason; without it the failure is
    // reported as unexpectedError.
    if (!access_control) {
      if (error) return {attributes, KeychainError(errorFromCFError(error))};
      return {attributes, KeychainError(Status::unexpectedError)};
    }
    attributes.set(kSecAttrAccessControl, access_control);
  } else {
    attributes.set(kSecAttrAccessible, options_.accessibility.rawValue());
  }
  // This replaces the match-only "any" value set by itemQuery(true) with the item's real flag,
  // since a stored item must be either synced or not.
  attributes.set(kSecAttrSynchronizable, options_.synchronizable);
  return {attributes, std::nullopt};
}

// With kSecReturnData the match result is the item's bytes; a result of any other type is reported
// as unexpectedError rather than as no item.
Result<std::optional<CFBytes>> Keychain::getData(const std::string& key,
                                                 bool ignoringAttributeSynchronizable) const {
  CFDictionary query = itemQuery(ignoringAttributeSynchronizable);
  query.set(kSecReturnData, true);
  auto item = copyOneItem(std::move(query), key);
  if (!item.ok()) return item.error();
  if (!item.value()) return std::optional<CFBytes>();
  if (item.value()->asData() == nullptr) return Status::unexpectedError;
  return std::optional<CFBytes>(*item.value()->asData());
}

// The stored bytes must be valid UTF-8: otherwise the read fails with conversionError instead of
// answering partial text. A missing item and any keychain error pass through unchanged.
Result<std::optional<std::string>> Keychain::getString(const std::string& key,
                                                       bool ignoringAttributeSynchronizable) const {
  auto data = getData(key, ignoringAttributeSynchronizable);
  if (!data.ok()) return data.error();
  if (!data.value()) return std::optional<std::string>();
  std::string text(data.value()->begin(), data.value()->end());
  if (!foundation::isValidUtf8(text)) {
    writeDiagnosticLine("failed to convert data to string");
    return Status::conversionError;
  }
  return std::optional<std::string>(std::move(text));
}

Result<std::optional<std::string>> Keychain::get(const std::string& key,
                                                 bool ignoringAttributeSynchronizable) const {
  return getString(key, ignoringAttributeSynchronizable);
}

// Asking for data, attributes, reference and persistent reference at once makes the match answer
// one dictionary holding all of them, which Attributes wraps.
Result<std::optional<Attributes>> Keychain::readAttributes(
    const std::string& key, bool ignoringAttributeSynchronizable) const {
  CFDictionary query = itemQuery(ignoringAttributeSynchronizable);
  query.set(kSecReturnData, true);
  query.set(kSecReturnAttributes, true);
  query.set(kSecReturnRef, true);
  query.set(kSecReturnPersistentRef, true);
  auto item = copyOneItem(std::move(query), key);
  if (!item.ok()) return item.error();
  if (!item.value()) return std::optional<Attributes>();
  if (item.value()->asDictionary() == nullptr) return Status::unexpectedError;
  return std::optional<Attributes>(Attributes(*item.value()->asDictionary()));
}

// Refusing invalid UTF-8 here keeps every stored string readable again through getString.
Result<void> Keychain::set(const std::string& value, const std::string& key,
                           bool ignoringAttributeSynchronizable) const {
  if (!foundation::isValidUtf8(value)) {
    writeDiagnosticLine("failed to convert string to data");
    return Status::conversionError;
  }
  return set(CFBytes(value.begin(), value.end()), key, ignoringAttributeSynchronizable);
}

// The write runs inside a keychain transaction. The closure records that it ran and what it
// answered, and answers errSecIO on failure so that the transaction is undone.
Result<void> Keychain::set(const CFBytes& value, const std::string& key,
                           bool ignoringAttributeSynchronizable) const {
  Result<void> outcome;
  bool ran = false;
  OSStatus status = security::performKeychainTransaction([&] {
    ran = true;
    outcome = setNow(value, key, ignoringAttributeSynchronizable);
    // Any failure undoes the transaction; its own status stays in `outcome`.
    return outcome.ok() ? errSecSuccess : errSecIO;
  });
  // The write's own error wins over the transaction's status, which after a failed write would
  // only carry the errSecIO used to undo it.
  if (ran && !outcome.ok()) return outcome;
  // The keychain could not be opened, or the transaction not begun or committed.
  if (status != errSecSuccess) return securityError(status);
  return outcome;
}

// Checks first whether an item with this key exists, then either updates it or adds a new one.
Result<void> Keychain::setNow(const CFBytes& value, const std::string& key,
                              bool ignoringAttributeSynchronizable) const {
  CFDictionary existence = itemQuery(ignoringAttributeSynchronizable);
  existence.set(kSecAttrAccount, key);
  existence.set(kSecReturnData, true);
  // Unless the options choose otherwise, the check is told to fail rather than prompt the user, so
  // the check itself never shows a prompt.
  existence.set(kSecUseAuthenticationUI, options_.authenticationUI
                                             ? options_.authenticationUI->rawValue()
                                             : kSecUseAuthenticationUIFail);
  OSStatus status = SecItemCopyMatching(existence, nullptr);
  // An item that would need the user to be read exists all the same: it is updated.
  const bool exists = status == errSecSuccess || status == errSecInteractionNotAllowed;
  // Any status other than found, needs-interaction or not-found ends the write before anything is
  // changed.
  if (!exists && status != errSecItemNotFound) return securityError(status);
  // For an existing item no key is passed, so the attributes hold only values to change; for a new
  // one they hold its full identity for SecItemAdd.
  auto [attributes, error] = itemAttributes(exists ? std::nullopt : std::optional(key), value);
  if (error) {
    writeDiagnosticLine(error->localizedDescription());
    return *error;
  }
  // Extra attributes from the options are applied last and override anything set above under the
  // same name.
  for (const auto& [attribute, entry] : options_.attributes) attributes.set(attribute, entry);
  if (exists) {
    // The update matches the account with any synchronizable flag, so a synced and a local item
    // under this key are both updated.
    CFDictionary match = itemQuery(true);
    match.set(kSecAttrAccount, key);
    status = SecItemUpdate(match, attributes);
  } else {
    status = SecItemAdd(attributes, nullptr);
  }
  if (status != errSecSuccess) return securityError(status);
  return {};
}

// A missing item counts as removed, so removing an absent key succeeds.
Result<void> Keychain::remove(const std::string& key, bool ignoringAttributeSynchronizable) const {
  CFDictionary query = itemQuery(ignoringAttributeSynchronizable);
  query.set(kSecAttrAccount, key);
  OSStatus status = SecItemDelete(query);
  if (status != errSecSuccess && status != errSecItemNotFound) return securityError(status);
  return {};
}

// Matches every item of this keychain's class and service or server, whatever its synchronizable
// flag; an empty keychain still succeeds.
Result<void> Keychain::removeAll() const {
  CFDictionary query = itemQuery(true);
  query.set(kSecMatchLimit, kSecMatchLimitAll);
  OSStatus status = SecItemDelete(query);
  if (status != errSecSuccess && status != errSecItemNotFound) return securityError(status);
  return {};
}

// The authenticationUI option wins; without it, withoutAuthenticationUI asks the check to fail
// rather than prompt.
Result<bool> Keychain::contains(const std::string& key, bool withoutAuthenticationUI) const {
  CFDictionary query = itemQuery(true);
  query.set(kSecAttrAccount, key);
  if (options_.authenticationUI) {
    query.set(kSecUseAuthenticationUI, options_.authenticationUI->rawValue());
  } else if (withoutAuthenticationUI) {
    query.set(kSecUseAuthenticationUI, kSecUseAuthenticationUIFail);
  }
  OSStatus status = SecItemCopyMatching(query, nullptr);
  if (status == errSecSuccess) return true;
  if (status == errSecItemNotFound) return false;
  // An item that needs the user is counted as present only when the caller asked not to prompt;
  // otherwise this status answers false.
  if (status == errSecInteractionNotAllowed) return withoutAuthenticationUI;
  return securityError(status);
}

// Reads ignore the synchronizable flag, and any error reads as no value.
std::optional<std::string> Keychain::StringSubscript::value() const {
  auto text = keychain_.getString(key_, true);
  return text.ok() ? text.value() : std::nullopt;
}

// Assigning a value stores it and assigning nullopt removes the item; the results are dropped, so
// a failed write or removal goes unnoticed here.
Keychain::StringSubscript& Keychain::StringSubscript::operator=(
    const std::optional<std::string>& value) {
  if (value) {
    keychain_.set(*value, key_, true);
  } else {
    keychain_.remove(key_, true);
  }
  return *this;
}

// As for strings: any error reads as no value.
std::optional<CFBytes> Keychain::DataSubscript::value() const {
  auto data = keychain_.getData(key_, true);
  return data.ok() ? data.value() : std::nullopt;
}

// Stores a value or removes the item on nullopt, dropping the result as the string form does.
Keychain::DataSubscript& Keychain::DataSubscript::operator=(const std::optional<CFBytes>& value) {
  if (value) {
    keychain_.set(*value, key_, true);
  } else {
    keychain_.remove(key_, true);
  }
  return *this;
}

// Any read error, including a missing item, answers no attributes.
std::optional<Attributes> Keychain::attributesSubscript(const std::string& key) const {
  auto attributes = readAttributes(key, true);
  return attributes.ok() ? attributes.value() : std::nullopt;
}

}  // namespace keychain_bridge
