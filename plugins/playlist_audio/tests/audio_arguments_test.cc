// The shuffle orders and load configurations the Dart side sends: which shapes are taken, and
// which raise (to be answered with the generic error).
#include "plugins/playlist_audio/audio_arguments.h"

#include <gtest/gtest.h>

#include "plugins/playlist_audio/audio_player_exception.h"

namespace playlist_audio {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// What reading `value` as a shuffle order raises; empty when it reads.
std::string shuffleOrderProblem(const Value* value) {
  // Only AudioPlayerException is caught; any other exception escapes and fails the test.
  try {
    readShuffleOrder(value);
    return "";
  } catch (const AudioPlayerException& exception) {
    return exception.what();
  }
}

TEST(AudioArgumentsTest, ShuffleOrdersAreListsOfIntegersOrIntegerTypedData) {
  // A generic list may mix 32- and 64-bit integers, and 32- and 64-bit typed arrays read the same
  // way.
  const Value mixed(ValueList{int32_t{2}, int64_t{0}, int32_t{1}});
  EXPECT_EQ(readShuffleOrder(&mixed), (std::vector<int>{2, 0, 1}));
  const Value words(std::vector<int32_t>{1, 0});
  EXPECT_EQ(readShuffleOrder(&words), (std::vector<int>{1, 0}));
  const Value longs(std::vector<int64_t>{0, 1});
  EXPECT_EQ(readShuffleOrder(&longs), (std::vector<int>{0, 1}));
  const Value empty(ValueList{});
  EXPECT_TRUE(readShuffleOrder(&empty).empty());

  EXPECT_EQ(shuffleOrderProblem(nullptr), "missing shuffle order");
  // Values that look numeric, such as 1.0, true or "1", are not coerced: one bad element after a
  // good one refuses the whole order.
  for (const Value& element : {Value(1.0), Value(true), Value(), Value("1")}) {
    const Value order(ValueList{int32_t{0}, element});
    EXPECT_EQ(shuffleOrderProblem(&order), "shuffle order must hold integers")
        << element.debugString();
  }
  // Byte and double typed arrays count as not a list, like null, a string or a map.
  for (const Value& order : {Value(), Value("0,1"), Value(std::vector<uint8_t>{0, 1}),
                             Value(std::vector<double>{0, 1}), Value(ValueMap{})}) {
    EXPECT_EQ(shuffleOrderProblem(&order), "shuffle order must be a list") << order.debugString();
  }
  // Integers past the 32-bit range are refused, here 2^32 in a generic list and -2^40 in a 64-bit
  // array.
  for (const Value& order :
       {Value(ValueList{int64_t{1} << 32}), Value(std::vector<int64_t>{0, -(int64_t{1} << 40)})}) {
    EXPECT_EQ(shuffleOrderProblem(&order), "index out of range") << order.debugString();
  }
}

TEST(AudioArgumentsTest, LoadConfigurationsAreCheckedForTheTypesALoadControlTakes) {
  auto darwin = [](ValueMap control) {
    return Value(ValueMap{{"darwinLoadControl", Value(std::move(control))}});
  };
  // Null at either level is taken, as is null for the buffer duration; numeric keys take a bool or
  // a 64-bit integer such as 2^40, and flag keys take the integer 1.
  const Value taken[] = {Value(),
                         Value(ValueMap{}),
                         Value(ValueMap{{"darwinLoadControl", Value()}}),
                         darwin({}),
                         darwin({{"preferredForwardBufferDuration", Value()},
                                 {"preferredPeakBitRate", Value(true)},
                                 {"canUseNetworkResourcesForLiveStreamingWhilePaused", 1},
                                 {"automaticallyWaitsToMinimizeStalling", false}}),
                         darwin({{"preferredForwardBufferDuration", 2.5},
                                 {"preferredPeakBitRate", int64_t{1} << 40}})};
  // A missing configuration reads as none, whereas a missing shuffle order raises.
  EXPECT_NO_THROW(checkLoadConfiguration(nullptr));
  for (const Value& configuration : taken) {
    EXPECT_NO_THROW(checkLoadConfiguration(&configuration)) << configuration.debugString();
  }
  // Strings and lists are refused wherever a map, number or flag is expected, and null is refused
  // for automaticallyWaitsToMinimizeStalling though it is taken for
  // preferredForwardBufferDuration.
  const Value refused[] = {Value("config"),
                           Value(ValueList{}),
                           Value(ValueMap{{"darwinLoadControl", "x"}}),
                           darwin({{"preferredForwardBufferDuration", "2.5"}}),
                           darwin({{"preferredPeakBitRate", ValueList{}}}),
                           darwin({{"canUseNetworkResourcesForLiveStreamingWhilePaused", "yes"}}),
                           darwin({{"automaticallyWaitsToMinimizeStalling", Value()}})};
  for (const Value& configuration : refused) {
    // Only the exception type is checked, not its message.
    EXPECT_THROW(checkLoadConfiguration(&configuration), AudioPlayerException)
        << configuration.debugString();
  }
}

}  // namespace
}  // namespace playlist_audio
