/*
 * Moves sealed values from the layout where their wrapped key sat in a separate keychain item into
 * the value's own kSecAttrGeneric attribute. adoptEarlierWrappedKeys lists the wrapped-key items
 * for a key, then the value items of that key, and pairs them by service. For each pair it finds
 * the adopted bytes with adoptedForm and writes them into every matching value through its
 * persistent reference. Only after that does it delete the old item. isEarlierWrappedKey applies
 * the same pairing and decryption tests to an existing listing without changing anything.
 */
#include "plugins/secure_store_darwin/earlier_wrapped_keys.h"

#include "platform/security/sec_item.h"
#include "platform/security/sec_item_constants.h"
#include "plugins/secure_store_darwin/keychain_query.h"
#include "plugins/secure_store_darwin/secure_enclave_sealing.h"

namespace secure_store_darwin {
namespace {

// Null both when the attribute is missing and when it holds something other than data.
const CFBytes* dataOf(const CFDictionary& item, const std::string& attribute) {
  const CFValue* value = item.find(attribute);
  return value != nullptr ? value->asData() : nullptr;
}

const std::string* accountOf(const CFDictionary& item) {
  const CFValue* account = item.find(kSecAttrAccount);
  return account != nullptr ? account->asString() : nullptr;
}

// Every item of `account` in the identity's scope, of either synchronizable kind, with their
// attributes, their persistent references and (when asked) their data.
OSSecResult<CFArray> itemsOf(const KeychainQueryParameters& identity, const std::string& account,
                             bool withData) {
  // Works on a copy so the caller's parameters keep their key and synchronizable choice.
  KeychainQueryParameters copy = identity;
  copy.key = account;
  // The synchronizable filter is dropped here and replaced by kSecAttrSynchronizableAny below, so
  // both synchronizable and local items match.
  copy.isSynchronizable.reset();
  copy.shouldReturnData = withData;
  auto query = baseQuery(copy);
  if (!query.ok()) return query.error();
  CFDictionary search = query.value();
  search.set(kSecAttrSynchronizable, kSecAttrSynchronizableAny);
  search.set(kSecMatchLimit, kSecMatchLimitAll);
  search.set(kSecReturnAttributes, true);
  search.set(kSecReturnPersistentRef, true);
  CFValue result;
  OSStatus status = SecItemCopyMatching(search, &result);
  // No matching item is an empty listing, not an error.
  if (status == errSecItemNotFound) return CFArray();
  if (status != errSecSuccess) return OSSecError{status, std::nullopt};
  if (const CFArray* items = result.asArray()) return *items;
  return CFArray();
}

// The earlier wrapped key `wrapped`, as today's key of `service` wraps it; nullopt when the
// earlier hardware-held key does not open it (then it is no wrapped key of ours).
std::optional<CFBytes> adoptedForm(const CFBytes& wrapped,
                                   const std::optional<std::string>& service) {
  // When the earlier tag equals today's tag, the key already matches, so the bytes are only
  // checked to decrypt and are kept unchanged. Otherwise they are re-wrapped from the earlier
  // private key to today's public key.
  const CFBytes earlier_tag = earlierEnclaveKeyTag(service);
  auto earlier = existingEnclaveKey(earlier_tag);
  // Without the earlier key nothing can be opened, so the item is not treated as one of ours.
  if (!earlier) return std::nullopt;
  if (earlier_tag == enclaveKeyTag(service)) {
    if (!eciesDecrypt(*earlier, wrapped).ok()) return std::nullopt;
    return wrapped;
  }
  auto today = enclaveKey(service);
  if (!today.ok()) return std::nullopt;
  auto rewrapped = rewrapKey(wrapped, *earlier, SecKeyCopyPublicKey(today.value()));
  if (!rewrapped.ok()) return std::nullopt;
  return std::move(rewrapped).value();
}

}  // namespace

// Empty data counts as none, so a value whose kSecAttrGeneric is empty is still a candidate owner
// for adoption.
const CFBytes* wrappedKeyOf(const CFDictionary& item) {
  const CFBytes* wrapped = dataOf(item, kSecAttrGeneric);
  return wrapped != nullptr && !wrapped->empty() ? wrapped : nullptr;
}

std::optional<std::string> serviceOf(const CFDictionary& item) {
  const CFValue* service = item.find(kSecAttrService);
  if (service == nullptr || service->asString() == nullptr) return std::nullopt;
  return *service->asString();
}

OSStatus adoptEarlierWrappedKeys(const KeychainQueryParameters& identity, const std::string& key) {
  // Data is requested because the wrapped key bytes are the item's data.
  auto wrapped_items = itemsOf(identity, kWrappedKeyAccountPrefix + key, true);
  if (!wrapped_items.ok()) return wrapped_items.error().status;
  // Nothing to adopt, so the value items are never listed.
  if (wrapped_items.value().empty()) return errSecSuccess;
  // Values are listed without data; only their attributes and persistent references are used.
  auto values = itemsOf(identity, key, false);
  if (!values.ok()) return values.error().status;
  for (const CFValue& candidate : wrapped_items.value()) {
    const CFDictionary* wrapped_item = candidate.asDictionary();
    const CFBytes* wrapped = wrapped_item ? dataOf(*wrapped_item, kSecValueData) : nullptr;
    if (wrapped == nullptr) continue;
    const std::optional<std::string> service = serviceOf(*wrapped_item);
    // Several values can own one wrapped key, e.g. a synchronizable and a local copy with the same
    // service; each gets the same adopted bytes.
    std::vector<const CFValue*> owners;
    for (const CFValue& value : values.value()) {
      const CFDictionary* item = value.asDictionary();
      if (item != nullptr && serviceOf(*item) == service && wrappedKeyOf(*item) == nullptr) {
        owners.push_back(item->find(kSecValuePersistentRef));
      }
    }
    // With no owner, the item stays, since it may be a caller's own item whose key happens to
    // carry the prefix.
    if (owners.empty()) continue;
    std::optional<CFBytes> adopted = adoptedForm(*wrapped, service);
    if (!adopted) continue;
    for (const CFValue* owner : owners) {
      // An owner listed without a persistent reference cannot be addressed, so it is skipped.
      if (owner == nullptr) continue;
      OSStatus moved = SecItemUpdate(itemNamed(identity, *owner), {{kSecAttrGeneric, *adopted}});
      // The first failed update ends the run and the old item is kept. On a later run, owners
      // already updated carry a wrapped key and are no longer owners.
      if (moved != errSecSuccess) return moved;
    }
    const CFValue* reference = wrapped_item->find(kSecValuePersistentRef);
    if (reference == nullptr) continue;
    // Deletion comes only after every owner is updated; an item that is already gone counts as
    // success.
    if (OSStatus removed = SecItemDelete(itemNamed(identity, *reference));
        removed != errSecSuccess && removed != errSecItemNotFound) {
      return removed;
    }
  }
  return errSecSuccess;
}

// E.g. "sst.wrapped.abc" adopts the wrapped keys of "abc", so the caller's key then names only the
// caller's own item; any other key does nothing.
OSStatus adoptEarlierWrappedKeysNamedBy(const KeychainQueryParameters& identity,
                                        const std::string& callersKey) {
  if (!callersKey.starts_with(kWrappedKeyAccountPrefix)) return errSecSuccess;
  return adoptEarlierWrappedKeys(identity,
                                 callersKey.substr(std::string(kWrappedKeyAccountPrefix).size()));
}

// Applies the same tests as adoption, in order: the prefix, then a keyless value of the same key
// and service in the listing, then data that the earlier hardware key decrypts.
bool isEarlierWrappedKey(const CFDictionary& candidate, const CFArray& listing) {
  const std::string* account = accountOf(candidate);
  if (account == nullptr || !account->starts_with(kWrappedKeyAccountPrefix)) return false;
  const std::string key = account->substr(std::string(kWrappedKeyAccountPrefix).size());
  const std::optional<std::string> service = serviceOf(candidate);
  bool beside_its_value = false;
  for (const CFValue& value : listing) {
    const CFDictionary* item = value.asDictionary();
    const std::string* other = item != nullptr ? accountOf(*item) : nullptr;
    if (other != nullptr && *other == key && serviceOf(*item) == service &&
        wrappedKeyOf(*item) == nullptr) {
      beside_its_value = true;
    }
  }
  const CFBytes* wrapped = dataOf(candidate, kSecValueData);
  if (!beside_its_value || wrapped == nullptr) return false;
  auto earlier = existingEnclaveKey(earlierEnclaveKeyTag(service));
  // Only the earlier key is tried, because a wrapped item already under today's distinct key was
  // not written by earlier hosts.
  return earlier && eciesDecrypt(*earlier, *wrapped).ok();
}

}  // namespace secure_store_darwin
