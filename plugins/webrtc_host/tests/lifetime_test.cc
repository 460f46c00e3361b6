// What outlives what: plug-ins replaced by a new registration, notifications racing the main
// thread's reads and closes, and statistics values of every kind.
#include <limits>

#include "platform/webrtc/testing/peer_connection_controls.h"
#include "plugins/webrtc_host/statistics_map.h"
#include "plugins/webrtc_host/tests/local_media_test.h"

namespace webrtc_host::testing {
namespace {

// Checks what survives and what ends when the plug-in or its Dart side goes away, and that
// statistics reports convert values of every kind. Tests on LifetimeTest start with an initialized
// plug-in, the Dart-side test uses LocalMediaTest for its cameras, and the statistics test needs
// no fixture. Each lifetime test builds objects through method calls and keeps framework objects
// from before. It then ends their owner, drains the main queue with dart.drain, and checks the
// plug-in's registries and the kept objects.
class LifetimeTest : public WebRTCHostTest {
 protected:
  LifetimeTest() { initialize(); }
};

TEST_F(LifetimeTest, AReplacedPluginClosesItsConnections) {
  const std::string id = createPeerConnection();
  auto connection = framework(id);
  // A weak pointer observes the old plug-in without keeping it alive, so expired() below shows
  // whether anything besides the fixture's pointer still held it.
  std::weak_ptr<WebRTCHostPlugin> old_plugin = plugin;
  plugin.reset();
  // Registering again after dropping the fixture's own pointer must let the old plug-in be
  // destroyed and close the connection it owned; drain runs the main-queue work that does so.
  WebRTCHostPlugin::registerWithRegistrar(dart.registrar("ReplacingWebRTC"));
  dart.drain();
  EXPECT_TRUE(old_plugin.expired());
  EXPECT_EQ(connection->signalingState(), RTCSignalingStateClosed);
  // The new plug-in does not know the old connection.
  EXPECT_EQ(call("getSignalingState", {{"peerConnectionId", id}}).error.code,
            "getSignalingStateFailed");
}

TEST_F(LifetimeTest, NotificationsRaceReadsAndCloseSafely) {
  const std::string id = createPeerConnection();
  auto connection = framework(id);
  ASSERT_TRUE(dart.listen(events(id)).isSuccess());
  // Fifty rounds: even rounds add a video receiver and odd rounds an audio one, each track
  // T<round> in stream S. The main thread keeps reading through trackForId, streamForId and
  // audioTrackIdForVideoTrackId between the additions.
  for (int round = 0; round < 50; ++round) {
    const std::string track = "T" + std::to_string(round);
    webrtc::testing::addRemoteReceiver(*connection, round % 2 ? "audio" : "video", track, {"S"});
    webrtc::testing::addRemoteStream(
        *connection, plugin->peerConnectionFactory()->mediaStreamWithStreamId(track));
    plugin->trackForId(track, std::nullopt);
    plugin->streamForId("S", "");
    plugin->peerConnections().audioTrackIdForVideoTrackId("T0");
  }
  // Closing and then waiting for the signaling thread means every queued notification has run
  // before stream S is looked up, so it must already be gone.
  ok("peerConnectionClose", {{"peerConnectionId", id}});
  webrtc::testing::waitForSignalingThread(*connection);
  EXPECT_EQ(plugin->streamForId("S", ""), nullptr);
  // Fifty events through the main queue: generous on a loaded machine.
  EXPECT_TRUE(dart.runUntil([&] { return eventsNamed(events(id), "onTrack").size() == 50; },
                            std::chrono::seconds(60)));
}

// Nothing a Dart side made can be named by the next one: it all ends as that side leaves, the
// factory "initialize" made staying.
TEST_F(LocalMediaTest, ADartSideThatLeavesTakesEverythingItMadeWithIt) {
  const std::string peer = createPeerConnection();
  auto connection = framework(peer);
  ok("createDataChannel", {{"peerConnectionId", peer}, {"label", "chat"}});
  auto [camera_stream, camera_track] = camera();
  auto camera_capturer = plugin->localMediaMethods().videoCapturer();
  ok("getDisplayMedia", {{"constraints", ValueMap{{"video", true}}}});
  ASSERT_TRUE(
      dart.runUntil([] { return screencapturekit::testing::runningStreams().size() == 1; }));
  const int64_t texture = *ok("createVideoRenderer").find("textureId")->asInteger();
  ok("videoRendererSetSrcObject",
     {{"textureId", texture}, {"streamId", camera_stream}, {"ownerTag", "local"}});
  const std::string provider =
      *ok("frameCryptorFactoryCreateKeyProvider",
          {{"keyProviderOptions", ValueMap{{"sharedKey", true},
                                           {"ratchetSalt", std::vector<uint8_t>{1, 2}},
                                           {"ratchetWindowSize", int32_t{0}}}}})
           .find("keyProviderId")
           ->asString();
  const auto sender = framework(peer)->addTransceiverOfType(RTCRtpMediaTypeVideo)->sender();
  ok("frameCryptorFactoryCreateFrameCryptor", {{"peerConnectionId", peer},
                                               {"algorithm", int32_t{0}},
                                               {"participantId", "alice"},
                                               {"keyProviderId", provider},
                                               {"type", "sender"},
                                               {"rtpSenderId", sender->senderId()}});
  ok("createDataPacketCryptor", {{"algorithm", int32_t{5}}, {"keyProviderId", provider}});
  auto factory = plugin->peerConnectionFactory();

  // Ending the Dart side must tear down everything made above: the connection, local media, camera
  // and screen capture, the renderer texture, and every cryptor and key provider. Drain lets the
  // queued teardown finish.
  engine->endDartSideSession();
  dart.drain();
  EXPECT_EQ(connection->signalingState(), RTCSignalingStateClosed);
  EXPECT_TRUE(plugin->peerConnections().empty());
  EXPECT_EQ(plugin->localMedia().streams().size(), 0u);
  EXPECT_EQ(plugin->localMedia().tracks().size(), 0u);
  EXPECT_EQ(plugin->localMedia().captureCount(), 0u);
  EXPECT_EQ(plugin->localMediaMethods().videoCapturer(), nullptr);
  EXPECT_FALSE(webrtc::testing::cameraCaptureState(*camera_capturer).running);
  // Screen capture stops asynchronously, so this waits instead of checking once.
  ASSERT_TRUE(dart.runUntil([] { return screencapturekit::testing::runningStreams().empty(); }));
  EXPECT_TRUE(plugin->videoRenderers().renderers().empty());
  EXPECT_FALSE(engine->textures().isRegistered(texture));
  EXPECT_TRUE(plugin->frameCryptors().empty());
  EXPECT_TRUE(plugin->keyProviders().empty());
  EXPECT_TRUE(plugin->dataCryptors().empty());

  // The next Dart side finds the factory as "initialize" left it, and none of those ids.
  EXPECT_EQ(plugin->peerConnectionFactory(), factory);
  EXPECT_EQ(call("getSignalingState", {{"peerConnectionId", peer}}).error.code,
            "getSignalingStateFailed");
  // A fresh connection still works on the kept factory, and a count of one shows the closed
  // connection was not kept alongside it.
  EXPECT_FALSE(createPeerConnection().empty());
  EXPECT_EQ(plugin->peerConnections().size(), 1u);
}

TEST(StatisticsMapTest, ValuesOfEveryKindAndTimesThatAreNotFinite) {
  RTCStatisticsReport report;
  RTCStatistics entry;
  entry.id = "x";
  entry.type = "codec";
  // An infinite timestamp is expected to come out as 0.0. The uint64 maximum is expected to
  // saturate to the int64 maximum rather than wrap.
  entry.timestamp_us = std::numeric_limits<double>::infinity();
  entry.values = {{"big", std::numeric_limits<uint64_t>::max()},
                  {"names", std::vector<std::string>{"a", "b"}},
                  {"flag", true},
                  {"rate", 0.5}};
  report.statistics["x"] = entry;
  auto map = statisticsReportToMap(report);
  const auto& stat = map.find("stats")->asList()->at(0);
  EXPECT_EQ(*stat.find("timestamp"), Value(0.0));
  const Value* values = stat.find("values");
  EXPECT_EQ(*values->find("big"), Value(std::numeric_limits<int64_t>::max()));
  EXPECT_EQ(*values->find("names"), Value(ValueList{"a", "b"}));
  EXPECT_EQ(*values->find("flag"), Value(true));
  EXPECT_EQ(*values->find("rate"), Value(0.5));
}

}  // namespace
}  // namespace webrtc_host::testing
