// Track lists and selection, the composition for a rotated track, a track set-up that ends after
// disposal, media times, and the codecs' bytes and record equality.
#include <cmath>

#include "plugins/movie_player_avfoundation/hvp_track_selection.h"
#include "plugins/movie_player_avfoundation/hvp_video_geometry.h"
#include "plugins/movie_player_avfoundation/tests/video_player_fixture.h"

namespace movie_player_avfoundation::testing {
namespace {

TEST_F(VideoPlayerTest, AudioTracksListAndSelect) {
  int64_t id = createPlatformPlayer();
  // The reply is a one-element list. Its element is the track list, which stays empty until the
  // asset has an audible selection group.
  EXPECT_EQ(call(id, "getAudioTracks"), ValueList{Value(ValueList{})});  // no audible group
  // The English option carries a common-metadata title item, and the track description reports its
  // value as commonMetadataTitle.
  auto english = std::make_shared<const AVMediaSelectionOption>(AVMediaSelectionOption{
      "English", "en", {AVMetadataItem{"common/title", std::string("Main"), "title", "comn"}}});
  auto plain = std::make_shared<const AVMediaSelectionOption>(AVMediaSelectionOption{"Other"});
  auto group = std::make_shared<AVMediaSelectionGroup>();
  group->options = {english, plain};
  // The group's default option is the one the listing marks as selected before any
  // selectAudioTrack call, as the isSelected: true in the first description shows.
  group->defaultOption = english;
  av::setMediaSelectionGroup(*item()->asset(), AVMediaCharacteristicAudible, group);

  // The track list sits in the reply's first element, so it is copied out of that list.
  auto tracks = *call(id, "getAudioTracks")[0].asList();
  ASSERT_EQ(tracks.size(), 2u);
  auto first = tracks[0].asCustom<HVPMediaSelectionAudioTrackData>();
  EXPECT_EQ(first->description(),
            "HVPMediaSelectionAudioTrackData(index: 0, displayName: English, languageCode: en, "
            "isSelected: true, commonMetadataTitle: Main)");
  // Indices below zero, or equal to the option count (2 here), still get a reply of one null value
  // rather than an error.
  for (int64_t bad : {int64_t{-1}, int64_t{2}}) {
    EXPECT_EQ(call(id, "selectAudioTrack", {Value(bad)}), ValueList{Value()});
  }
  // Choosing index 1 moves the selection off the default, so the next listing marks only the
  // second option.
  call(id, "selectAudioTrack", {Value(int64_t{1})});
  tracks = *call(id, "getAudioTracks")[0].asList();
  EXPECT_FALSE(tracks[0].asCustom<HVPMediaSelectionAudioTrackData>()->isSelected);
  EXPECT_TRUE(tracks[1].asCustom<HVPMediaSelectionAudioTrackData>()->isSelected);
}

// The only video variant has a bit rate of 5,000,000. A cap of 4,600,000 lies within ten percent
// of it and marks it selected. A cap of 4,500,000, exactly ten percent below, does not, and
// neither does a cap of 0.
TEST_F(VideoPlayerTest, VideoTracksFollowTheTenPercentRule) {
  int64_t id = createPlatformPlayer();
  av::setVariants(*item()->asset(),
                  {AVAssetVariant{5000000, AVAssetVariantVideoAttributes{{1280, 719.6}, 30, {0x68766331}}},
                   AVAssetVariant{128000, std::nullopt},
                   AVAssetVariant{std::nan(""), std::nullopt}});
  av::finishLoadingKey(*item()->asset(), "variants");
  // Each call first sends the cap through selectVideoTrack and then reads the variant tracks back
  // from getVideoTracks.
  auto tracksFor = [&](int64_t cap) {
    call(id, "selectVideoTrack", {Value(cap)});
    auto data = call(id, "getVideoTracks")[0].asCustom<HVPNativeVideoTrackData>();
    // Once the variants have loaded, the reply fills only the media-selection list and leaves
    // assetTracks empty.
    EXPECT_FALSE(data->assetTracks.has_value());
    return *data->mediaSelectionTracks;
  };
  EXPECT_FALSE(tracksFor(0)[0].isSelected);
  EXPECT_TRUE(tracksFor(4600000)[0].isSelected);
  auto tracks = tracksFor(4500000);
  EXPECT_FALSE(tracks[0].isSelected);
  // The presentation height of 719.6 gives the label "720p", while the height field truncates it
  // to 719.
  EXPECT_EQ(tracks[0].label, "720p");
  EXPECT_EQ(tracks[0].codec, "hevc");
  EXPECT_EQ(tracks[0].width, 1280);
  EXPECT_EQ(tracks[0].height, 719);
  EXPECT_EQ(tracks[1].bitrate, 128000);
  // A variant without video attributes keeps only its bit rate, with no label, size, frame rate or
  // codec.
  EXPECT_FALSE(tracks[1].label || tracks[1].width || tracks[1].frameRate || tracks[1].codec);
  EXPECT_FALSE(tracks[2].bitrate.has_value());  // a bit rate that is not a number is dropped

  // Under an emulated system version 11 the reply is a single null value instead of track data.
  foundation::testing::setEmulatedOperatingSystemVersion({11, 0, 0});
  EXPECT_EQ(call(id, "getVideoTracks"), ValueList{Value()});
}

// The expected list shows that only the first codec of a variant counts. An unknown first codec,
// or no codec at all, gives an empty codec name even when a known codec follows it.
TEST_F(VideoPlayerTest, VideoTracksNameTheirFirstCodecWhenItIsKnown) {
  int64_t id = createPlatformPlayer();
  auto variant = [](std::vector<uint32_t> codecs) {
    return AVAssetVariant{1e6, AVAssetVariantVideoAttributes{{640, 360}, 30, std::move(codecs)}};
  };
  const uint32_t avc1 = 0x61766331, hvc1 = 0x68766331, vp09 = 0x76703039, mp4v = 0x6d703476;
  av::setVariants(*item()->asset(), {variant({avc1}), variant({hvc1}), variant({vp09}),
                                     variant({mp4v}), variant({}), variant({vp09, avc1}),
                                     variant({mp4v, avc1})});
  av::finishLoadingKey(*item()->asset(), "variants");
  auto data = call(id, "getVideoTracks")[0].asCustom<HVPNativeVideoTrackData>();
  ASSERT_TRUE(data && data->mediaSelectionTracks);
  std::vector<std::optional<std::string>> codecs;
  for (const auto& track : *data->mediaSelectionTracks) codecs.push_back(track.codec);
  EXPECT_EQ(codecs, (std::vector<std::optional<std::string>>{
                        "avc1", "hevc", "vp9", std::nullopt, std::nullopt, "vp9", std::nullopt}));
}

// Saturation and truncation show in these cases: an indefinite time maps to -INT64_MAX rather than
// INT64_MIN, INT64_MAX seconds stays at INT64_MAX instead of overflowing, and -19999/10000 s,
// which is -1999.9 ms, truncates toward zero to -1999.
TEST(MediaTimes, MillisecondsTruncateTowardZeroAndSaturate) {
  EXPECT_EQ(HVPMillisFromTime(kCMTimeIndefinite), -9223372036854775807LL);
  EXPECT_EQ(HVPMillisFromTime(CMTimeMake(INT64_MAX, 1)), INT64_MAX);
  EXPECT_EQ(HVPMillisFromTime(CMTimeMake(-1999, 1000)), -1999);
  EXPECT_EQ(HVPMillisFromTime(CMTimeMake(-19999, 10000)), -1999);
}

TEST_F(VideoPlayerTest, RotatedTrackGetsAComposition) {
  foundation::testing::setLogCapture(true);
  createPlatformPlayer();
  auto asset = item()->asset();
  av::setAssetDuration(*asset, CMTimeMake(10, 1));
  // The transform turns the picture by a quarter turn, and the track's last property is an invalid
  // time.
  auto track = std::make_shared<AVAssetTrack>(AVAssetTrackProperties{
      7, AVMediaTypeVideo, {1920, 1080}, CGAffineTransform{0, 1, -1, 0, 0, 0}, kCMTimeInvalid});
  av::setAssetTracks(*asset, {track});
  av::finishLoadingKey(*asset, "tracks");
  av::finishLoadingKey(*track, "preferredTransform");
  // The track is set up asynchronously, so the test runs the loop until the item has a
  // composition.
  ASSERT_TRUE(dart.runUntil([&] { return item()->videoComposition().has_value(); }));
  auto composition = *item()->videoComposition();
  // The quarter turn swaps the natural size of 1920 by 1080 into a render size of 1080 by 1920.
  EXPECT_EQ(composition.renderSize.width, 1080);
  EXPECT_EQ(composition.renderSize.height, 1920);
  EXPECT_EQ(composition.sourceTrackIDForFrameTiming, 7);
  // With no valid minimum frame duration the composition falls back to 1/30 s and logs one
  // warning, which the count below checks.
  EXPECT_EQ(CMTimeCompare(composition.frameDuration, CMTimeMake(1, 30)), 0);
  const auto& layer = composition.instructions.at(0).layerInstructions.at(0);
  // The layer's translation is 1080, the track's natural height, which moves the turned picture
  // back into positive coordinates.
  EXPECT_EQ(layer.transforms().at(0).transform, (CGAffineTransform{0, 1, -1, 0, 1080, 0}));
  int warnings = 0;
  for (const auto& line : foundation::testing::takeLogLines()) {
    warnings += line.find("minFrameDuration for input video is invalid") != std::string::npos;
  }
  foundation::testing::setLogCapture(false);
  EXPECT_EQ(warnings, 1);
}

TEST_F(VideoPlayerTest, TrackSetUpFinishingAfterDisposeChangesNothing) {
  int64_t id = createPlatformPlayer();
  // Holding this shared pointer keeps the item reachable for the check after dispose.
  auto held = item();
  auto track = std::make_shared<AVAssetTrack>(AVAssetTrackProperties{
      1, AVMediaTypeVideo, {640, 480}, CGAffineTransform{-1, 0, 0, -1, 0, 0}});
  av::setAssetTracks(*held->asset(), {track});
  av::finishLoadingKey(*held->asset(), "tracks");
  // Dispose must come while the preferredTransform load is still pending, so the test waits until
  // that key reports loading.
  ASSERT_TRUE(dart.runUntil([&] { return track->statusOfValueForKey("preferredTransform", nullptr) ==
                                         AVKeyValueStatusLoading; }));
  call(id, "dispose");
  // Here the load finishes after disposal. The item must then be left without a composition.
  av::finishLoadingKey(*track, "preferredTransform");
  dart.drain();
  EXPECT_FALSE(held->videoComposition().has_value());
}

TEST(MessageCodecs, BytesMatchHandBuiltVectors) {
  auto pluginCodec = VideoPlayerPluginMessagesPigeonCodec();
  // 130, then the list [uri, {}].
  EXPECT_EQ(pluginCodec->encode(Value(std::make_shared<const CreationOptions>("a", std::map<std::string, std::string>{}))),
            (FlutterBytes{130, 12, 2, 7, 1, 'a', 13, 0}));
  EXPECT_EQ(pluginCodec->encode(Value(std::make_shared<const TexturePlayerIds>(1, 1000))),
            (FlutterBytes{131, 12, 2, 4, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0xe8, 3, 0, 0, 0, 0, 0, 0}));
  // A record decoded from its custom tag carries the player id 5.
  auto decoded = pluginCodec->decode(FlutterBytes{129, 12, 1, 3, 5, 0, 0, 0});
  EXPECT_EQ(decoded.asCustom<PlatformVideoViewCreationParams>()->playerId, 5);
  // Bytes without a custom record tag decode as a standard value, here an int32.
  EXPECT_EQ(pluginCodec->decode(FlutterBytes{3, 5, 0, 0, 0}), Value(int32_t{5}));

  HVPMediaSelectionVideoTrackData variant;
  variant.variantIndex = 2;
  variant.bitrate = 9;
  auto instanceCodec = HVPVideoPlayerInstanceMessagesPigeonCodec();
  // Only variantIndex and bitrate are set, so every other field travels as an empty value.
  auto bytes = instanceCodec->encode(Value(std::make_shared<const HVPMediaSelectionVideoTrackData>(variant)));
  EXPECT_EQ(bytes, (FlutterBytes{130, 12, 8, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 4, 9, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 2}));
  auto back = instanceCodec->decode(bytes).asCustom<HVPMediaSelectionVideoTrackData>();
  EXPECT_TRUE(back->equals(variant));
  // An optional field that was never set decodes as empty, not as zero.
  EXPECT_FALSE(back->width.has_value());

  HVPMediaSelectionAudioTrackData a, b;
  a.displayName = b.displayName = "x";
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.messageHash(), b.messageHash());
  HVPMediaSelectionVideoTrackData nanA, nanB;
  // NaN frame rates count as equal and hash alike, unlike plain floating-point comparison, where
  // NaN never equals itself.
  nanA.frameRate = nanB.frameRate = std::nan("");
  EXPECT_TRUE(nanA.equals(nanB));
  EXPECT_EQ(nanA.messageHash(), nanB.messageHash());
}

// Records equal only records of their own kind, and a copy off the wire, nested records
// included, equals and hashes like the original.
TEST(MessageCodecs, EqualRecordsHashAlikeInBothLayers) {
  // The lambda sends a record through the codec and casts it back to the same type. If the cast
  // fails, the expectation fails and a default record comes back so the test can go on.
  auto roundTrip = [](const auto& codec, auto record) {
    using Record = decltype(record);
    auto back = codec->decode(codec->encode(Value(std::make_shared<const Record>(record))));
    auto copy = back.template asCustom<Record>();
    EXPECT_NE(copy, nullptr);
    return copy ? *copy : Record();
  };
  CreationOptions options("https://e.com/a.mp4", {{"A", "1"}, {"B", "2"}});
  auto optionsBack = roundTrip(VideoPlayerPluginMessagesPigeonCodec(), options);
  EXPECT_TRUE(optionsBack.equals(options));
  EXPECT_EQ(optionsBack.messageHash(), options.messageHash());
  // Records of one kind that differ in one field are not equal.
  EXPECT_FALSE(TexturePlayerIds(1, 2).equals(TexturePlayerIds(1, 3)));
  // Records of different kinds with the same leading id are not equal either.
  EXPECT_FALSE(PlatformVideoViewCreationParams(1).equals(TexturePlayerIds(1, 0)));

  HVPAssetVideoTrackData track;
  track.trackId = 4;
  // The NaN in the nested track must survive the round trip without breaking equality or the hash.
  track.frameRate = std::nan("");
  HVPMediaSelectionVideoTrackData variant;
  variant.bitrate = 800000;
  HVPNativeVideoTrackData data;
  data.assetTracks = std::vector{track};
  data.mediaSelectionTracks = std::vector{variant};
  auto dataBack = roundTrip(HVPVideoPlayerInstanceMessagesPigeonCodec(), data);
  EXPECT_TRUE(dataBack.equals(data));
  EXPECT_EQ(dataBack.messageHash(), data.messageHash());
  // Changing a field inside a nested track breaks equality, so equals compares the nested records
  // too.
  dataBack.assetTracks->at(0).isSelected = true;
  EXPECT_FALSE(dataBack.equals(data));
}

// Both kinds of video track end with the same picture fields: each keeps its place on the wire
// and in the description, after the fields of the track's own kind.
TEST(MessageCodecs, VideoTracksKeepEveryFieldInItsPlace) {
  // The variant's wire order is variantIndex, label, bitrate, then the shared picture fields
  // width, height, frameRate, codec and isSelected.
  const ValueList variantFields{Value(int64_t{1}),    Value("HD"),         Value(int64_t{5000000}),
                                Value(int64_t{1280}), Value(int64_t{720}), Value(29.5),
                                Value("avc1"),        Value(true)};
  auto variant = HVPMediaSelectionVideoTrackData::fromList(variantFields);
  EXPECT_EQ(variant.bitrate, 5000000);
  EXPECT_EQ(variant.width, 1280);
  EXPECT_EQ(variant.toList(), variantFields);
  EXPECT_EQ(variant.description(),
            "HVPMediaSelectionVideoTrackData(variantIndex: 1, label: HD, bitrate: 5000000, "
            "width: 1280, height: 720, frameRate: 29.5, codec: avc1, isSelected: true)");

  // An asset track puts trackId and label before the same picture fields. Its null entries print
  // as "(null)" in the description.
  ValueList trackFields{Value(int64_t{3}), Value(), Value(), Value(int64_t{480}),
                        Value(),           Value("hvc1"), Value(false)};
  auto track = HVPAssetVideoTrackData::fromList(trackFields);
  EXPECT_EQ(track.height, 480);
  EXPECT_EQ(track.codec, "hvc1");
  EXPECT_EQ(track.toList(), trackFields);
  EXPECT_EQ(track.description(),
            "HVPAssetVideoTrackData(trackId: 3, label: (null), width: (null), height: 480, "
            "frameRate: (null), codec: hvc1, isSelected: false)");
  // The two kinds of track share picture fields, yet they never compare equal.
  EXPECT_FALSE(track.equals(variant));
  // A picture field of the wrong type is a codec error, not a record with that field dropped.
  trackFields[3] = Value("tall");
  // A string in the height slot throws a codec error rather than yielding a record with that field
  // left empty.
  EXPECT_THROW(HVPAssetVideoTrackData::fromList(trackFields), FlutterCodecError);
}

}  // namespace
}  // namespace movie_player_avfoundation::testing
