/*
 * Decides which hardware-held keys may be deleted by scanning every generic-password item in both
 * keychains, of any service and either synchronizable kind, and collecting the tags those items
 * still need. A value carrying its own wrapped key needs today's tag for its service, and an item
 * of the earlier wrapped-key layout needs the earlier tag. removeUnusedEnclaveKeys deletes only
 * those of its service's two tags that no item needs.
 */
#include "plugins/secure_store_darwin/enclave_key_use.h"

#include <set>

#include "platform/security/sec_item.h"
#include "platform/security/sec_item_constants.h"
#include "plugins/secure_store_darwin/earlier_wrapped_keys.h"
#include "plugins/secure_store_darwin/keychain_query_parameters.h"
#include "plugins/secure_store_darwin/secure_enclave_sealing.h"

namespace secure_store_darwin {
namespace {

// The tags of the hardware-held keys that stored values still need, in either keychain and of
// any service; nullopt when the keychain cannot tell.
std::optional<std::set<CFBytes>> enclaveKeyTagsInUse() {
  std::set<CFBytes> tags;
  // Both keychains are read, since a service's values may live in either.
  for (bool data_protection : {true, false}) {
    CFDictionary query{{kSecClass, kSecClassGenericPassword},
                       {kSecMatchLimit, kSecMatchLimitAll},
                       {kSecReturnAttributes, true},
                       {kSecAttrSynchronizable, kSecAttrSynchronizableAny}};
    if (data_protection) query.set(kSecUseDataProtectionKeychain, true);
    CFValue result;
    OSStatus status = SecItemCopyMatching(query, &result);
    // No items in one keychain means it needs no tag, so the scan goes on.
    if (status == errSecItemNotFound) continue;
    // Any other failure gives nullopt, and then no key is deleted.
    if (status != errSecSuccess || result.asArray() == nullptr) return std::nullopt;
    for (const CFValue& item : *result.asArray()) {
      const CFDictionary* attributes = item.asDictionary();
      if (attributes == nullptr) continue;
      const std::optional<std::string> service = serviceOf(*attributes);
      if (wrappedKeyOf(*attributes) != nullptr) tags.insert(enclaveKeyTag(service));
      const CFValue* account = attributes->find(kSecAttrAccount);
      // Any item under the prefix keeps the earlier key, even one that is not really a wrapped
      // key, so the test errs toward keeping.
      if (account != nullptr && account->asString() != nullptr &&
          account->asString()->starts_with(kWrappedKeyAccountPrefix)) {
        tags.insert(earlierEnclaveKeyTag(service));
      }
    }
  }
  return tags;
}

}  // namespace

void removeUnusedEnclaveKeys(const std::optional<std::string>& service) {
  auto in_use = enclaveKeyTagsInUse();
  if (!in_use) return;
  for (const CFBytes& tag : {enclaveKeyTag(service), earlierEnclaveKeyTag(service)}) {
    if (!in_use->contains(tag)) deleteEnclaveKey(tag);
  }
}

}  // namespace secure_store_darwin
