// Media times and ranges as the object model holds them, as key-value observers and other untyped
// holders see them: a time as {"value", "timescale", "flags", "epoch"} (integers), a range as
// {"start", "duration"} (times).
#pragma once

#include "platform/avfoundation/cm_time_range.h"
#include "platform/foundation/any_value.h"

AnyValue::Dictionary CMTimeCopyAsDictionary(CMTime time);
AnyValue::Dictionary CMTimeRangeCopyAsDictionary(CMTimeRange range);
