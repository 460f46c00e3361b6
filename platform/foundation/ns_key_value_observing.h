// Key-value observing's options, change kinds and change-dictionary keys. The observing itself
// is NSObject's (ns_object.h).
#pragma once

#include <cstdint>

// Bit flags that are OR-ed together; New and Old choose which values a change dictionary carries,
// Initial sends one notification as the observer is added, and Prior adds one before each change.
enum NSKeyValueObservingOptions : uint64_t {
  NSKeyValueObservingOptionNew = 0x01,
  NSKeyValueObservingOptionOld = 0x02,
  NSKeyValueObservingOptionInitial = 0x04,
  NSKeyValueObservingOptionPrior = 0x08,
};

// Without this operator, OR-ing two flags yields a plain uint64_t that no longer converts to the
// enum; with it, New | Old is the option value 0x03.
inline NSKeyValueObservingOptions operator|(NSKeyValueObservingOptions a,
                                            NSKeyValueObservingOptions b) {
  return static_cast<NSKeyValueObservingOptions>(static_cast<uint64_t>(a) |
                                                 static_cast<uint64_t>(b));
}

inline NSKeyValueObservingOptions& operator|=(NSKeyValueObservingOptions& a,
                                              NSKeyValueObservingOptions b) {
  return a = a | b;
}

enum NSKeyValueChange : int64_t {
  NSKeyValueChangeSetting = 1,
  NSKeyValueChangeInsertion = 2,
  NSKeyValueChangeRemoval = 3,
  NSKeyValueChangeReplacement = 4,
};

// The keys of the change dictionaries an object's observers get.
inline constexpr const char* NSKeyValueChangeKindKey = "kind";
// The prior notification sent before a change carries the NotificationIsPrior key set to true; the
// notification after the change does not carry it.
inline constexpr const char* NSKeyValueChangeNewKey = "new";
inline constexpr const char* NSKeyValueChangeOldKey = "old";
inline constexpr const char* NSKeyValueChangeIndexesKey = "indexes";
inline constexpr const char* NSKeyValueChangeNotificationIsPriorKey = "notificationIsPrior";
