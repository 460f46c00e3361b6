/*
 * Finds or makes one hardware-held P-256 key per service and uses it to keep per-value keys
 * wrapped. sealSecret seals a value under a fresh AES-GCM key and encrypts that key to the service
 * key with ECIES; openSecret unwraps the key first, then opens the box. enclaveKey runs the lookup
 * and any creation inside one keychain transaction. rewrapKey and openSecret hold unwrapped key
 * bytes only under a WipedOnExit guard, so they are cleared however those calls return.
 */
#include "plugins/secure_store_darwin/secure_enclave_sealing.h"

#include <openssl/crypto.h>

#include "platform/cryptokit/aes_gcm.h"
#include "platform/security/keychain_transaction.h"
#include "platform/security/sec_access_control.h"
#include "platform/security/sec_item.h"
#include "platform/security/sec_item_constants.h"

namespace secure_store_darwin {
namespace {

// A service's tag is this prefix plus its name, so service "mail" gives "sst.enclave.mail".
constexpr const char* kEnclaveKeyTagPrefix = "sst.enclave.";
constexpr const char* kNoServiceTag = "sst.enclave";
// Used only by earlierEnclaveKeyTag when no service is given; the result is
// "sst.enclave.secure_store_service".
constexpr const char* kEarlierDefaultService = "secure_store_service";

CFBytes bytesOf(const std::string& text) { return CFBytes(text.begin(), text.end()); }

const SecKeyAlgorithm& eciesAlgorithm() {
  return kSecKeyAlgorithmECIESEncryptionCofactorX963SHA256AESGCM;
}

// Matches on class, key type and tag only. With kSecReturnRef added it serves as a lookup; passed
// to SecItemDelete, it removes the keys with that tag.
CFDictionary enclaveKeyQuery(const CFBytes& tag) {
  return {{kSecClass, kSecClassKey},
          {kSecAttrKeyType, kSecAttrKeyTypeECSECPrimeRandom},
          {kSecAttrApplicationTag, tag}};
}

std::optional<std::string> descriptionOf(const CFErrorRef& error) {
  if (!error) return std::nullopt;
  return CFErrorCopyDescription(error);
}

// Called from within enclaveKey's transaction, so the lookup and the creation cannot interleave
// with another host's.
OSSecResult<SecKeyRef> findOrCreateEnclaveKey(const std::optional<std::string>& service) {
  CFDictionary lookup = enclaveKeyQuery(enclaveKeyTag(service));
  lookup.set(kSecReturnRef, true);
  CFValue found;
  OSStatus status = SecItemCopyMatching(lookup, &found);
  if (status == errSecSuccess && found.asKey()) return found.asKey();
  // Any answer but "not found" may hide an existing key: making another would leave two keys
  // under one tag, and values wrapped by the first unreadable.
  if (status != errSecItemNotFound) {
    // A success that yields no key reference becomes errSecParam rather than being read as "not
    // found".
    return OSSecError{status == errSecSuccess ? errSecParam : status,
                      "The hardware-held key could not be looked up."};
  }
  // Permanent, so the new private key is stored under the service's tag and found by later
  // lookups. Access control is added only when it can be created; otherwise the key is made
  // without it.
  CFDictionary private_attributes{{kSecAttrIsPermanent, true},
                                  {kSecAttrApplicationTag, enclaveKeyTag(service)}};
  if (auto access_control =
          SecAccessControlCreateWithFlags(kSecAttrAccessibleWhenUnlockedThisDeviceOnly,
                                          kSecAccessControlPrivateKeyUsage, nullptr)) {
    private_attributes.set(kSecAttrAccessControl, access_control);
  }
  CFDictionary parameters{{kSecAttrKeyType, kSecAttrKeyTypeECSECPrimeRandom},
                          {kSecAttrKeySizeInBits, int32_t{256}},
                          {kSecAttrTokenID, kSecAttrTokenIDSecureEnclave},
                          {kSecPrivateKeyAttrs, std::move(private_attributes)}};
  CFErrorRef error;
  SecKeyRef key = SecKeyCreateRandomKey(parameters, &error);
  if (!key) {
    // A key the keychain could not store (a full disk, a file-size limit) is a disk error, as
    // for any write, and its cause is logged with it; every other failure is the parameters'.
    const bool not_stored = error && CFErrorGetDomain(error) == kCFErrorDomainOSStatus &&
                            CFErrorGetCode(error) == errSecIO;
    // For example, a CFError in the OSStatus domain with code errSecIO gives errSecIO, while any
    // other domain or code gives errSecParam.
    return OSSecError{not_stored ? errSecIO : errSecParam, descriptionOf(error)};
  }
  return key;
}

// Wipes secret bytes when the scope ends, whichever way it ends.
class WipedOnExit {
 public:
  explicit WipedOnExit(CFBytes& bytes) : bytes_(bytes) {}
  ~WipedOnExit() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;

 private:
  // A reference, not a copy: the wiped bytes are the caller's and must outlive the guard. Copying
  // is deleted for that reason.
  CFBytes& bytes_;
};

}  // namespace

// A present but empty service gives "sst.enclave.", which differs from the no-service tag
// "sst.enclave".
CFBytes enclaveKeyTag(const std::optional<std::string>& service) {
  return bytesOf(service ? kEnclaveKeyTagPrefix + *service : kNoServiceTag);
}

// Without a service this equals the tag of service "secure_store_service".
CFBytes earlierEnclaveKeyTag(const std::optional<std::string>& service) {
  return bytesOf(kEnclaveKeyTagPrefix + service.value_or(kEarlierDefaultService));
}

std::optional<SecKeyRef> existingEnclaveKey(const CFBytes& tag) {
  CFDictionary lookup = enclaveKeyQuery(tag);
  lookup.set(kSecReturnRef, true);
  CFValue found;
  // A failed lookup reads the same as an absent key.
  if (SecItemCopyMatching(lookup, &found) != errSecSuccess || !found.asKey()) return std::nullopt;
  return found.asKey();
}

OSSecResult<SecKeyRef> enclaveKey(const std::optional<std::string>& service) {
  std::optional<OSSecResult<SecKeyRef>> answer;
  // The lookup and the creation it decides on, as one: two hosts racing for a service's first
  // key end with one key.
  OSStatus status = security::performKeychainTransaction([&] {
    answer = findOrCreateEnclaveKey(service);
    // The transaction is undone when this status is not errSecSuccess.
    return answer->ok() ? errSecSuccess : answer->error().status;
  });
  // A keychain that could not be opened, or a new key that was not kept, is no key.
  if (!answer || (answer->ok() && status != errSecSuccess)) {
    return OSSecError{status, "The hardware-held key could not be looked up."};
  }
  return std::move(*answer);
}

OSSecResult<CFBytes> eciesEncrypt(const SecKeyRef& publicKey, const CFBytes& plaintext) {
  // The capability check comes first, so an unsuitable key gives errSecUnimplemented and not an
  // encryption error.
  if (!SecKeyIsAlgorithmSupported(publicKey, kSecKeyOperationTypeEncrypt, eciesAlgorithm())) {
    return OSSecError{errSecUnimplemented, "ECIES not supported for encryption"};
  }
  CFErrorRef error;
  auto ciphertext = SecKeyCreateEncryptedData(publicKey, eciesAlgorithm(), plaintext, &error);
  if (!ciphertext) return OSSecError{errSecParam, descriptionOf(error)};
  return std::move(*ciphertext);
}

OSSecResult<CFBytes> eciesDecrypt(const SecKeyRef& privateKey, const CFBytes& ciphertext) {
  if (!SecKeyIsAlgorithmSupported(privateKey, kSecKeyOperationTypeDecrypt, eciesAlgorithm())) {
    return OSSecError{errSecUnimplemented, "ECIES not supported for decryption"};
  }
  CFErrorRef error;
  auto plaintext = SecKeyCreateDecryptedData(privateKey, eciesAlgorithm(), ciphertext, &error);
  // A decryption failure is errSecAuthFailed, unlike encryption's errSecParam.
  if (!plaintext) return OSSecError{errSecAuthFailed, descriptionOf(error)};
  return std::move(*plaintext);
}

void deleteEnclaveKey(const CFBytes& tag) { SecItemDelete(enclaveKeyQuery(tag)); }

OSSecResult<CFBytes> rewrapKey(const CFBytes& wrappedKey, const SecKeyRef& privateKey,
                               const SecKeyRef& publicKey) {
  auto unwrapped = eciesDecrypt(privateKey, wrappedKey);
  if (!unwrapped.ok()) return unwrapped.error();
  WipedOnExit wiped(unwrapped.value());
  return eciesEncrypt(publicKey, unwrapped.value());
}

OSSecResult<SealedSecret> sealSecret(const std::string& plaintext, const SecKeyRef& publicKey) {
  SymmetricKey key(SymmetricKeySize::bits256);
  auto box = AES::GCM::seal(CFBytes(plaintext.begin(), plaintext.end()), key, AES::GCM::Nonce());
  if (!box) return OSSecError{errSecParam, "The value could not be sealed."};
  auto wrapped = eciesEncrypt(publicKey, key.data());
  // Whatever status ECIES gave becomes errSecParam, but its message is kept.
  if (!wrapped.ok()) return OSSecError{errSecParam, wrapped.error().message};
  return SealedSecret{box.value().combined(), wrapped.value()};
}

OpenedSecret openSecret(const SealedSecret& secret, const SecKeyRef& privateKey) {
  auto unwrapped = eciesDecrypt(privateKey, secret.wrappedKey);
  if (!unwrapped.ok()) return {OpenedSecret::Outcome::unreadable, {}};
  // Beyond this call the key lives on only inside SymmetricKey, which wipes itself.
  WipedOnExit wiped(unwrapped.value());
  // Checked after unwrapping, so a value whose key will not unwrap is unreadable even if it is
  // short. With a 12-byte nonce and a 16-byte tag, any value under 28 bytes is tooShort.
  if (secret.sealedValue.size() < AES::GCM::kNonceByteCount + AES::GCM::kTagByteCount) {
    return {OpenedSecret::Outcome::tooShort, {}};
  }
  auto box = AES::GCM::SealedBox::withCombined(secret.sealedValue);
  if (!box) return {OpenedSecret::Outcome::unreadable, {}};
  // The key is built from the unwrapped bytes, which the guard wipes once this call returns.
  SymmetricKey key(unwrapped.value());
  auto opened = AES::GCM::open(box.value(), key);
  if (!opened) return {OpenedSecret::Outcome::unreadable, {}};
  return {OpenedSecret::Outcome::opened, std::move(opened).value()};
}

}  // namespace secure_store_darwin
