// The plug-in level: ids, disposal of a player's channels, "initialize", bad URIs and messages,
// header options, platform views and asset URLs.
#include <any>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "plugins/movie_player_avfoundation/tests/video_player_fixture.h"

namespace movie_player_avfoundation::testing {
namespace {

using Headers = std::map<std::string, std::string>;

// createPlatformPlayer returns 1 and the texture player gets 2, so both create operations draw
// player ids from one counter, while the texture id comes from the engine's registry and only has
// to be at or above its first id.
TEST_F(VideoPlayerTest, IdsComeFromOneCounterAndTextureIdsFromTheRegistry) {
  EXPECT_EQ(createPlatformPlayer(), 1);
  auto ids = createTexturePlayer();
  EXPECT_EQ(ids.playerId, 2);
  EXPECT_GE(ids.textureId, flutter::EngineTextureRegistry::kFirstTextureId);
  EXPECT_TRUE(engine->textures().isRegistered(ids.textureId));

  // A successful "initialize" replies with a one-element list holding null, and it also
  // unregisters the texture player's texture.
  EXPECT_EQ(api("initialize"), ValueList{Value()});
  EXPECT_FALSE(engine->textures().isRegistered(ids.textureId));
  // Every per-player channel of both players is gone; ids are not reused.
  for (int64_t id : {1, 2}) EXPECT_TRUE(call(id, "play").empty());
  // The counter is not reset by "initialize": the next player gets 3, not 1.
  EXPECT_EQ(createPlatformPlayer(), 3);
}

TEST_F(VideoPlayerTest, DisposeRemovesAllThirteenChannelsAndStillReplies) {
  auto ids = createTexturePlayer();
  // Listening first shows the event channel had a handler, so the failed listen after dispose
  // shows that handler was removed.
  ASSERT_TRUE(dart.listen(events(ids.playerId)).isSuccess());
  EXPECT_EQ(call(ids.playerId, "dispose"), ValueList{Value()});
  for (const char* operation :
       {"setLooping", "setVolume", "setPlaybackSpeed", "play", "getPosition", "seekTo", "pause",
        "dispose", "getAudioTracks", "selectAudioTrack", "getVideoTracks", "selectVideoTrack",
        "setPreventsDisplaySleepDuringVideoPlayback"}) {
    // Each call carries one null argument; an installed handler would reply with a result or an
    // error list, so an empty reply means no handler is left, for "dispose" too.
    EXPECT_TRUE(call(ids.playerId, operation, {Value()}).empty()) << operation;
  }
  EXPECT_FALSE(engine->textures().isRegistered(ids.textureId));
  // The event channel lost its handler too.
  EXPECT_FALSE(dart.listen(events(ids.playerId)).isSuccess());
}

TEST_F(VideoPlayerTest, InvalidUriUsesNoIdAndHeadersBecomeAssetOptions) {
  // A string that does not parse as a URI fails before any player id or texture is taken.
  auto reply = api("createForTextureView", {options("not a uri")});
  // Error replies are three elements: code, message and null details.
  EXPECT_EQ(reply, (ValueList{Value("movie_player"), Value("Invalid URI"), Value()}));
  EXPECT_EQ(engine->textures().textureCount(), 0u);

  // Getting 1 here shows that the failed create used up no player id.
  EXPECT_EQ(createPlatformPlayer(), 1);
  // Without headers the asset gets no options at all, not even an empty headers entry.
  EXPECT_TRUE(item()->asset()->options().empty());
  api("createForPlatformView",
      {options("https://example.com/b.m3u8", ValueMap{{"Authorization", "Bearer x"}})});
  const auto& assetOptions = item()->asset()->options();
  ASSERT_EQ(assetOptions.size(), 1u);
  // The headers are stored as a std::map of strings; std::any_cast to any other type would throw
  // std::bad_any_cast.
  EXPECT_EQ(std::any_cast<Headers>(assetOptions.at(AVURLAssetHTTPHeaderFieldsKey)),
            (Headers{{"Authorization", "Bearer x"}}));
  EXPECT_EQ(item()->asset()->URL().absoluteString(), "https://example.com/b.m3u8");
}

TEST_F(VideoPlayerTest, MalformedMessagesAnswerErrors) {
  // A bare string where a creation record is expected is refused, with the invalid-argument code
  // as the first element.
  EXPECT_EQ(api("createForPlatformView", {Value("https://example.com")})[0], Value("invalid-argument"));
  EXPECT_EQ(api("createForTextureView", {})[0], Value("invalid-argument"));
  EXPECT_EQ(api("setMixWithOthers", {Value("yes")})[0], Value("invalid-argument"));
  EXPECT_EQ(api("getAssetUrl", {Value(int64_t{1}), Value()})[0], Value("invalid-argument"));
  // An extra argument is refused just like a missing one, so argument counts must match exactly.
  EXPECT_EQ(api("setMixWithOthers", {Value(true), Value(false)})[0], Value("invalid-argument"));
  // A message that is not a list at all, here a plain string, is answered with invalid-argument as
  // well.
  auto initialize = dart.sendMessage(kApi + "initialize", Value("all"),
                                     VideoPlayerPluginMessagesPigeonCodec());
  ASSERT_TRUE(initialize && initialize->asList());
  EXPECT_EQ(initialize->asList()->at(0), Value("invalid-argument"));
  // A record with a field of the wrong type cannot be decoded.
  auto raw = dart.sendMessage(kApi + "createForPlatformView",
                              Value(ValueList{Value(ValueList{})}));
  ASSERT_TRUE(raw && raw->asList());
  // Only the reply's size is checked: three elements mark an error reply, not a one-element
  // result.
  EXPECT_EQ(raw->asList()->size(), 3u);

  int64_t id = createPlatformPlayer();
  EXPECT_EQ(call(id, "setVolume", {Value("loud")})[0], Value("invalid-argument"));
  EXPECT_EQ(call(id, "seekTo", {})[0], Value("invalid-argument"));
  // NaN is refused as a playback speed, even though it is a double.
  EXPECT_EQ(call(id, "setPlaybackSpeed", {Value(std::nan(""))})[0], Value("invalid-argument"));
  // A well-formed call afterwards still succeeds, so the earlier failures left the plug-in usable.
  EXPECT_EQ(api("setMixWithOthers", {Value(true)}), ValueList{Value()});
}

TEST_F(VideoPlayerTest, PlatformViewsShowTheirPlayerOrNothing) {
  int64_t id = createPlatformPlayer();
  auto factoryCodec = VideoPlayerPluginMessagesPigeonCodec();
  // Builds a "create" call as the engine's platform-view channel would send it, with the creation
  // params encoded by the plug-in's pigeon codec.
  auto create = [&](int64_t viewId, int64_t playerId) {
    auto params = factoryCodec->encode(
        Value(std::make_shared<const PlatformVideoViewCreationParams>(playerId)));
    return dart.invokeMethod(flutter::kPlatformViewsChannel, "create",
                             ValueMap{{"id", viewId},
                                      {"viewType", "com.velmora.host/movie_player_view"},
                                      {"params", Value(std::move(params))}});
  };
  ASSERT_TRUE(create(1, id).isSuccess());
  auto view = engine->platformViews().viewForIdentifier(1);
  // The cast gives null both when the view is missing and when its layer is not an AVPlayerLayer,
  // so one ASSERT covers both cases.
  auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(view ? view->layer() : nullptr);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->player(), avPlayer());

  // Player 99 does not exist: creation still succeeds, but the view gets no layer.
  ASSERT_TRUE(create(2, 99).isSuccess());
  auto empty = engine->platformViews().viewForIdentifier(2);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->layer(), nullptr);
}

TEST_F(VideoPlayerTest, AssetUrlsResolveUnderTheBundle) {
  auto bundle = ::testing::TempDir() + "video_bundle";
  std::filesystem::create_directories(bundle + "/Contents/Resources/flutter_assets/packages/p");
  // Only clip.mp4 is written, so the first lookup finds a real file.
  std::ofstream(bundle + "/Contents/Resources/flutter_assets/clip.mp4") << "x";
  // The reset at the end is always reached, because the checks in between are EXPECTs, which do
  // not return early.
  foundation::testing::setMainBundlePath(bundle);
  auto found = api("getAssetUrl", {Value("clip.mp4"), Value()});
  EXPECT_EQ(found[0], Value("file://" + bundle + "/Contents/Resources/flutter_assets/clip.mp4"));
  // Not a resource: resolved against the bundle URL all the same.
  auto packaged = api("getAssetUrl", {Value("v.mp4"), Value("p")});
  // The missing packaged asset falls back to the bundle URL joined with
  // flutter_assets/packages/p/v.mp4, which has no Contents/Resources.
  EXPECT_EQ(packaged[0], Value("file://" + bundle + "/flutter_assets/packages/p/v.mp4"));
  foundation::testing::setMainBundlePath(std::nullopt);
}

TEST_F(VideoPlayerTest, UrisHoldingANulAreRefusedByBothCreateOperations) {
  // The explicit length of 19 keeps the NUL and the four characters after it; read as a C string,
  // the URI would end after its first 14 characters.
  const std::string uri = std::string("https://e.com/\0evil", 19);
  for (const char* operation : {"createForPlatformView", "createForTextureView"}) {
    EXPECT_EQ(api(operation, {options(uri)}),
              (ValueList{Value("movie_player"), Value("Invalid URI"), Value()}))
        << operation;
  }
  // Neither refused call left an AVPlayer or a texture behind.
  EXPECT_TRUE(av::players().empty());
  EXPECT_EQ(engine->textures().textureCount(), 0u);
}

TEST_F(VideoPlayerTest, AssetUrlsNeverLeaveTheBundleAssets) {
  auto bundle = ::testing::TempDir() + "video_bundle_confined";
  auto assets = bundle + "/Contents/Resources/flutter_assets";
  std::filesystem::create_directories(assets + "/packages/p");
  std::ofstream(assets + "/clip.mp4") << "x";
  std::ofstream(bundle + "/Contents/Resources/secret.txt") << "x";
  // Removing a leftover link first lets the test run again in the same TempDir, since
  // create_symlink fails when the link already exists.
  std::filesystem::remove(assets + "/outside");
  // The link leads from inside the assets to Resources, where secret.txt lies, so a path can look
  // inside the assets yet point outside them.
  std::filesystem::create_symlink(bundle + "/Contents/Resources", assets + "/outside");
  foundation::testing::setMainBundlePath(bundle);
  auto url = [&](const std::string& asset, Value package = Value()) {
    return api("getAssetUrl", {Value(asset), std::move(package)});
  };
  for (const std::string& escaping :
       {std::string("../../../../etc/passwd"), std::string(""), std::string("."),
        std::string("../secret.txt"), std::string("packages/../../secret.txt"),
        std::string("outside/secret.txt"),
        std::string("clip.mp4\0.txt", 13)}) {
    // Every case, whether it climbs with "..", is empty or ".", goes through the symlink, or holds
    // a NUL that the length 13 keeps, replies with a one-element list holding null instead of a
    // URL.
    EXPECT_EQ(url(escaping), ValueList{Value()}) << escaping;
  }
  // A package name that climbs out is refused as well.
  EXPECT_EQ(url("secret.txt", Value("../..")), ValueList{Value()});
  // An empty asset name is refused even inside a package.
  EXPECT_EQ(url("", Value("p")), ValueList{Value()});
  // What stays inside still resolves, found or not.
  EXPECT_EQ(url("packages/../clip.mp4")[0], Value("file://" + assets + "/clip.mp4"));
  // A missing asset that stays inside resolves through the same bundle-URL fallback as in
  // AssetUrlsResolveUnderTheBundle.
  EXPECT_EQ(url("v.mp4", Value("p"))[0],
            Value("file://" + bundle + "/flutter_assets/packages/p/v.mp4"));
  foundation::testing::setMainBundlePath(std::nullopt);
}

}  // namespace
}  // namespace movie_player_avfoundation::testing
