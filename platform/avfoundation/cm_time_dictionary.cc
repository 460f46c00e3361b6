/*
 * Converts media times and ranges into untyped dictionaries, storing each time field as a 64-bit
 * integer and nesting a range's start and duration as time dictionaries.
 */
#include "platform/avfoundation/cm_time_dictionary.h"

AnyValue::Dictionary CMTimeCopyAsDictionary(CMTime time) {
  return {{"value", int64_t{time.value}},
          {"timescale", int64_t{time.timescale}},
          {"flags", int64_t{time.flags}},
          {"epoch", int64_t{time.epoch}}};
}

AnyValue::Dictionary CMTimeRangeCopyAsDictionary(CMTimeRange range) {
  return {{"start", CMTimeCopyAsDictionary(range.start)},
          {"duration", CMTimeCopyAsDictionary(range.duration)}};
}
