// Media times and ranges as the object model holds them: dictionaries of their fields, under the
// platform's keys, as key-value observers and other untyped holders see them.
#pragma once

#include "platform/avfoundation/cm_time_range.h"
#include "platform/foundation/any_value.h"

inline constexpr const char* kCMTimeValueKey = "value";
inline constexpr const char* kCMTimeScaleKey = "timescale";
inline constexpr const char* kCMTimeFlagsKey = "flags";
inline constexpr const char* kCMTimeEpochKey = "epoch";
inline constexpr const char* kCMTimeRangeStartKey = "start";
inline constexpr const char* kCMTimeRangeDurationKey = "duration";

AnyValue::Dictionary CMTimeCopyAsDictionary(CMTime time);
AnyValue::Dictionary CMTimeRangeCopyAsDictionary(CMTimeRange range);
