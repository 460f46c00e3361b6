#include "platform/avfoundation/cm_time_dictionary.h"

AnyValue::Dictionary CMTimeCopyAsDictionary(CMTime time) {
  return {{kCMTimeValueKey, int64_t{time.value}},
          {kCMTimeScaleKey, int64_t{time.timescale}},
          {kCMTimeFlagsKey, int64_t{time.flags}},
          {kCMTimeEpochKey, int64_t{time.epoch}}};
}

AnyValue::Dictionary CMTimeRangeCopyAsDictionary(CMTimeRange range) {
  return {{kCMTimeRangeStartKey, CMTimeCopyAsDictionary(range.start)},
          {kCMTimeRangeDurationKey, CMTimeCopyAsDictionary(range.duration)}};
}
