// The MediaPlayer stand-in: info values, remote commands and the now-playing centre.
#include "platform/mediaplayer/mediaplayer.h"

#include <gtest/gtest.h>

#include "platform/mediaplayer/testing/media_player_controls.h"

namespace {

using mediaplayer::testing::sendRemoteCommand;
using mediaplayer::testing::targetCount;

// Integers, doubles and booleans compare as numbers, so true equals 1 and 0.0 equals false, while
// 1.5 still differs from 1.
TEST(MPNowPlayingInfoValueTest, NumbersCompareByValueWhateverTheirKind) {
  EXPECT_EQ(MPNowPlayingInfoValue(int64_t{1}), MPNowPlayingInfoValue(1.0));
  EXPECT_EQ(MPNowPlayingInfoValue(true), MPNowPlayingInfoValue(int32_t{1}));
  EXPECT_EQ(MPNowPlayingInfoValue(0.0), MPNowPlayingInfoValue(false));
  EXPECT_NE(MPNowPlayingInfoValue(1.5), MPNowPlayingInfoValue(int64_t{1}));
  // Exact even where a double cannot hold the integer.
  EXPECT_NE(MPNowPlayingInfoValue(int64_t{9007199254740993}),
            MPNowPlayingInfoValue(9007199254740992.0));
  // A string never equals a number, even when its text reads the same. Two strings match whether
  // they were built from a literal or from a std::string.
  EXPECT_NE(MPNowPlayingInfoValue("1"), MPNowPlayingInfoValue(int64_t{1}));
  EXPECT_EQ(MPNowPlayingInfoValue("title"), MPNowPlayingInfoValue(std::string("title")));

  // Artwork compares by identity. The same shared pointer is equal to itself, while a second
  // object with the same size and no handler is not.
  auto artwork = std::make_shared<MPMediaItemArtwork>(CGSizeMake(1, 1), nullptr);
  auto same_looking = std::make_shared<MPMediaItemArtwork>(CGSizeMake(1, 1), nullptr);
  EXPECT_EQ(MPNowPlayingInfoValue(artwork), MPNowPlayingInfoValue(artwork));
  EXPECT_NE(MPNowPlayingInfoValue(artwork), MPNowPlayingInfoValue(same_looking));
}

// A new command starts enabled with no targets, so sending it returns no statuses.
TEST(MPRemoteCommandTest, EveryTargetIsCalledIncludingDuplicatesWhileEnabled) {
  MPRemoteCommand command;
  EXPECT_TRUE(command.isEnabled());
  EXPECT_TRUE(sendRemoteCommand(command).empty());

  int calls = 0;
  auto handler = [&](const MPRemoteCommandEvent&) {
    ++calls;
    return MPRemoteCommandHandlerStatusSuccess;
  };
  // The same lambda added twice becomes two targets. The token from the first add is kept so that
  // just that one can be removed later.
  auto first = command.addTargetWithHandler(handler);
  command.addTargetWithHandler(handler);
  command.addTargetWithHandler(
      [](const MPRemoteCommandEvent&) { return MPRemoteCommandHandlerStatusCommandFailed; });
  // Statuses come back in the order the targets were added, and only the two counting targets
  // raise calls, taking it to 2.
  EXPECT_EQ(sendRemoteCommand(command),
            (std::vector<MPRemoteCommandHandlerStatus>{MPRemoteCommandHandlerStatusSuccess,
                                                       MPRemoteCommandHandlerStatusSuccess,
                                                       MPRemoteCommandHandlerStatusCommandFailed}));
  EXPECT_EQ(calls, 2);

  // A disabled command calls no target and reports nothing, so calls stays at 2.
  command.setEnabled(false);
  EXPECT_TRUE(sendRemoteCommand(command).empty());
  EXPECT_EQ(calls, 2);

  command.setEnabled(true);
  command.removeTarget(first);
  EXPECT_EQ(targetCount(command), 2u);
  // Removing with nullopt drops all the remaining targets, taking the count from 2 to 0.
  command.removeTarget(std::nullopt);
  EXPECT_EQ(targetCount(command), 0u);
}

// The handler clears every target while it is being called. The send still returns that handler's
// one status and leaves no target behind.
TEST(MPRemoteCommandTest, ATargetMayRemoveTargetsWhileTheCommandIsGiven) {
  MPRemoteCommand command;
  command.addTargetWithHandler([&](const MPRemoteCommandEvent&) {
    command.removeTarget(std::nullopt);
    return MPRemoteCommandHandlerStatusSuccess;
  });
  EXPECT_EQ(sendRemoteCommand(command).size(), 1u);
  EXPECT_EQ(targetCount(command), 0u);
}

// The default centre is shared by the whole process, so the first take empties any publications
// recorded earlier.
TEST(MPNowPlayingInfoCenterTest, RecordsEveryPublicationInOrder) {
  auto center = MPNowPlayingInfoCenter::defaultCenter();
  mediaplayer::testing::takeNowPlayingInfoPublications();

  MPNowPlayingInfo info{{MPMediaItemPropertyTitle, "Song"},
                        {MPNowPlayingInfoPropertyPlaybackRate, 1.0}};
  // The same info set twice is published twice, and clearing it publishes nullopt. The playback
  // state change is not recorded, so exactly three entries are expected.
  center->setNowPlayingInfo(info);
  center->setNowPlayingInfo(info);
  center->setNowPlayingInfo(std::nullopt);
  center->setPlaybackState(MPNowPlayingPlaybackStatePaused);

  auto published = mediaplayer::testing::takeNowPlayingInfoPublications();
  ASSERT_EQ(published.size(), 3u);
  EXPECT_EQ(published[0], info);
  EXPECT_EQ(published[1], info);
  EXPECT_EQ(published[2], std::nullopt);
  EXPECT_EQ(center->nowPlayingInfo(), std::nullopt);
  EXPECT_EQ(center->playbackState(), MPNowPlayingPlaybackStatePaused);
  // Taking the publications empties the record, so a second take straight after finds nothing.
  EXPECT_TRUE(mediaplayer::testing::takeNowPlayingInfoPublications().empty());
}

}  // namespace
