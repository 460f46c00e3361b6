// Which hardware-held keys stored values still need. A key is shared by every value of its
// service, in both keychains and whatever else a value's attributes say, and once by the values
// of "secure_store_service" with those stored without a service; removing it for some of them
// would leave the others unreadable for good.
#pragma once

#include <optional>
#include <string>

namespace secure_store_darwin {

// Removes the hardware-held keys of the service (today's, and the one earlier hosts used for it)
// that no stored value needs any more; keeps them all when the keychain cannot tell.
void removeUnusedEnclaveKeys(const std::optional<std::string>& service);

}  // namespace secure_store_darwin
