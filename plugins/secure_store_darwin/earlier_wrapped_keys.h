// Sealed values as earlier hosts stored them: the wrapped key in an item of its own beside the
// value, under the account "sst.wrapped." and the value's key, and for a value without a service
// wrapped under the hardware-held key that the service "secure_store_service" used too. Today a
// value's item carries its wrapped key itself (kSecAttrGeneric), and such items move there.
//
// A caller's key may name such an item, so an item is taken for an earlier wrapped key only when
// a value of its key and service stands beside it with no wrapped key of its own, and the
// earlier hardware-held key opens it. Runs inside the caller's keychain transaction.
#pragma once

#include <optional>
#include <string>

#include "platform/security/cf_value.h"
#include "plugins/secure_store_darwin/keychain_query_parameters.h"
#include "plugins/secure_store_darwin/os_sec_error.h"

namespace secure_store_darwin {

// The wrapped key a value's item carries, or null when it carries none.
const CFBytes* wrappedKeyOf(const CFDictionary& item);
// The item's service, or nullopt when it has none.
std::optional<std::string> serviceOf(const CFDictionary& item);

// Moves the earlier wrapped keys of `key` that `identity` reaches (by its service and keychain)
// into their values' items, re-wrapped under today's key where that differs, and removes their
// own items. Reading such an item may ask for the user, as reading its value would.
OSStatus adoptEarlierWrappedKeys(const KeychainQueryParameters& identity, const std::string& key);
// The same for a caller's key that begins with "sst.wrapped.": afterwards the key names the
// caller's item alone.
OSStatus adoptEarlierWrappedKeysNamedBy(const KeychainQueryParameters& identity,
                                        const std::string& callersKey);

// Whether `candidate`, one item of a listing that returned attributes and data, is the earlier
// wrapped key of a value in the same listing.
bool isEarlierWrappedKey(const CFDictionary& candidate, const CFArray& listing);

}  // namespace secure_store_darwin
