"""Dart sides one after another on one running host: each starts as against a fresh engine, and
what one leaves behind (views, players, web views, streams, WebRTC objects, database cursors)
neither reaches the next nor grows the host from one to the next."""

import os
import sqlite3
import tempfile
import time
import unittest

from dart_side import PlatformException, codec
from e2e_support import TIMEOUT, SharedHostTest
from test_real_media import API, CLIP, EVENTS, call, creation_options, texture_player
from test_web_view import CONFIGURATION, PREFIX, WEB_VIEW, Ref, WebKitSide, decode, encode

PLATFORM_VIEWS = "flutter/platform_views"
WEB_VIEW_TYPE = "com.velmora.host/webview"
VIDEO_VIEW_TYPE = "com.velmora.host/movie_player_view"
VIDEO_VIEW_PARAMS = 129  # the video player codec's PlatformVideoViewCreationParams
CONNECTIVITY = "dev.velmora.desktop/connectivity_status"
SCREEN_GEOMETRY = "dev.velmora.plugins/screen_geometry_event"
SECURE_STORE = "com.velmora.host/secure_store/events"
AUDIO = "com.quillmark.playlist_audio.methods"
WEBRTC = "WebRTCHost.Method"
RTC_VIEW_TYPE = "rtc_video_platform_view"
RTC_VIEW = 2
DATABASE = "com.velmora.litedb"
STREAMS = (CONNECTIVITY, SCREEN_GEOMETRY, SECURE_STORE)
SESSIONS = 3
LOOK_CONFIGURATION = 100


class SessionSide(WebKitSide):
    """A Dart side that drives web views and records the channel of every other message the host
    sends it, in order."""

    def __init__(self, sock):
        self.received = []
        super().__init__(sock)

    def _handle_host_messages(self):
        while (frame := self._inbox.get()) is not None:
            if not frame.channel.startswith(PREFIX):
                with self.called:
                    self.received.append(frame.channel)
                continue
            with self.called:
                self.calls.append((frame.channel.removeprefix(PREFIX), decode(frame.payload)))
                self.called.notify_all()
            self._answerer(frame.id)([])


def census(pid):
    """The host's threads, descriptors and child processes."""
    tasks = os.listdir(f"/proc/{pid}/task")
    children = 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as listed:
                children += len(listed.read().split())
        except FileNotFoundError:  # the thread has just ended
            pass
    return {"threads": len(tasks), "descriptors": len(os.listdir(f"/proc/{pid}/fd")),
            "children": children}


def census_within(pid, bound, timeout):
    """The census once nothing in it exceeds `bound`, or the last one taken by the deadline: pool
    threads leave after idling, and ended children are reaped after their end is heard."""
    deadline = time.monotonic() + timeout
    while True:
        taken = census(pid)
        if all(taken[key] <= bound[key] for key in bound) or time.monotonic() > deadline:
            return taken
        time.sleep(0.05)


def video_view_params(player_id):
    return bytes([VIDEO_VIEW_PARAMS]) + codec.encode_value([player_id])


def create_view(side, view_id, view_type, params):
    return side.invoke_method(PLATFORM_VIEWS, "create",
                              {"id": view_id, "viewType": view_type, "params": params})


def webrtc(side, method, arguments=None):
    return side.invoke_method(WEBRTC, method, arguments or {}, TIMEOUT)


class DartSideSessionsTest(SharedHostTest):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.database_path = os.path.join(folder.name, "sessions.db")

    def test_each_dart_side_starts_clean_and_the_host_does_not_grow(self):
        pid = self.host.process.pid
        left = baseline = None
        # The sides that use everything, then one that only looks.
        for number in range(SESSIONS + 1):
            side = SessionSide.connect(self.host.socket_path)
            self.addCleanup(side.close)
            if left is not None:
                self.assert_nothing_left_by_the_last_side(side, left)
            self.start_as_the_application_does(side)
            # No content process of the last side's web view is left.
            taken = census_within(pid, dict(baseline or {}, children=0), TIMEOUT)
            self.assertEqual(taken["children"], 0, taken)
            # The first side warmed up what lives as long as the host (the worker hub, the display
            # refresh): what the host holds as the second starts bounds what it holds later.
            if number == 1:
                baseline = taken
            for key, bound in (baseline or {}).items():
                self.assertLessEqual(taken[key], bound, f"{key} grew by session {number}: {taken}")
            if number < SESSIONS:
                left = self.use_everything(side, f"session-{number}")
            # Leaves without letting go of anything.
            side.close()

    def test_what_a_dart_side_makes_the_host_log_is_bounded(self):
        litedb, webrtc = "com.velmora.litedb", "WebRTCHost.Method"
        counted = "lines not written since the Dart side attached"
        before, summaries = len(self.host.log_lines()), self.host.count_log_lines(counted)
        with SessionSide.connect(self.host.socket_path) as side:
            database = side.invoke_method(litedb, "openDatabase", {"path": ":memory:"})["id"]
            for number in range(1000):
                # A failing query logs lines of its own, one holding the caller's text; the
                # desktop sources two more.
                with self.assertRaises(PlatformException):
                    side.invoke_method(litedb, "execute",
                                       {"id": database, "sql": f"SELEKT {number}\n" + "x" * 500})
                side.invoke_method(webrtc, "getDesktopSources", {"types": ["screen"]})
            side.invoke_method(litedb, "closeDatabase", {"id": database})
        # The end of the session counts what was left out, after every line of the session.
        summary = self.host.wait_for_log(counted, TIMEOUT, count=summaries + 1)
        self.assertRegex(summary, r'\d+ like "')
        # A few dozen lines of each kind, not one per call.
        self.assertLess(sum(len(line) for line in self.host.log_lines()[before:]), 100_000)

    def start_as_the_application_does(self, side):
        """What the application's Dart side does first: its web views' instance manager, its
        video players and its audio players start afresh."""
        side.call("PigeonInternalInstanceManager.clear")
        self.assertEqual(side.send_binary(API + "initialize", codec.encode_value([]), TIMEOUT),
                         codec.encode_value([None]))
        side.invoke_method(AUDIO, "disposeAllPlayers", {})

    def assert_nothing_left_by_the_last_side(self, side, left):
        # Its WebRTC objects went with it: none of their ids names anything any more.
        with self.assertRaises(PlatformException) as refused:
            webrtc(side, "getSignalingState", {"peerConnectionId": left["peer"]})
        self.assertEqual(refused.exception.code, "getSignalingStateFailed")
        self.assertIsNone(webrtc(side, "mediaStreamGetTracks", {"streamId": left["stream"]}))
        for method, key, renderer in (("videoRendererSetSrcObject", "textureId", left["texture"]),
                                      ("videoPlatformViewRendererSetSrcObject", "viewId",
                                       RTC_VIEW)):
            with self.assertRaises(PlatformException) as refused:
                webrtc(side, method, {key: renderer, "streamId": left["stream"],
                                      "ownerTag": "local"})
            self.assertEqual(refused.exception.code, "videoRendererSetSrcObject: render is nil")
        # Its cursor was closed, so another program may write the file; the database stays open.
        with self.assertRaises(PlatformException) as refused:
            side.invoke_method(DATABASE, "queryCursorNext",
                               {"id": left["database"], "cursorId": left["cursor"]}, TIMEOUT)
        self.assertEqual(refused.exception.message, "Cursor not found")
        with sqlite3.connect(self.database_path, timeout=0) as other:
            other.execute("INSERT INTO t VALUES (0)")
        # Its views were disposed: their ids are free again.
        for view_id in (0, 1):
            self.assertIsNone(create_view(side, view_id, VIDEO_VIEW_TYPE, video_view_params(0)))
            side.invoke_method(PLATFORM_VIEWS, "dispose", view_id)
        # Its streams were cancelled.
        for stream in STREAMS:
            with self.assertRaises(PlatformException) as refused:
                side.invoke_method(stream, "cancel")
            self.assertEqual(refused.exception.message, "No active stream to cancel")
        # Its video player lives until this side's own first call, but what it reports reaches
        # nobody: this side never listened to it.
        self.assertEqual(call(side, "pause", left["video_player"]), [None])
        # A call from the host, after which whatever the host sent before has been seen.
        side.call("WKWebViewConfiguration.pigeon_defaultConstructor", LOOK_CONFIGURATION)
        side.call("WKWebViewConfiguration.getUserContentController", Ref(LOOK_CONFIGURATION))
        side.wait_for_call("WKUserContentController.pigeon_newInstance")
        self.assertEqual(side.received, [])

    def use_everything(self, side, audio_id):
        """Views, players, a web view running a page's scripts, streams, WebRTC objects and a
        database cursor; answers the ids the next side checks."""
        side.call("WKWebViewConfiguration.pigeon_defaultConstructor", CONFIGURATION)
        side.call("NSViewWKWebView.pigeon_defaultConstructor", WEB_VIEW, Ref(CONFIGURATION))
        self.assertIsNone(side.call("NSViewWKWebView.loadHtmlString", Ref(WEB_VIEW),
                                    "<script>var answer = 6 * 7;</script>", "https://page.test/"))
        # Until the page has loaded, the name is not defined and the evaluation fails.
        deadline = time.monotonic() + TIMEOUT
        while decode(side.send_binary(PREFIX + "NSViewWKWebView.evaluateJavaScript",
                                      encode([Ref(WEB_VIEW), "answer"]), TIMEOUT)) != [42]:
            self.assertLess(time.monotonic(), deadline, "the page's script never ran")
            time.sleep(0.05)
        self.assertIsNone(create_view(side, 0, WEB_VIEW_TYPE, codec.encode_value(WEB_VIEW)))

        video_player, _ = texture_player(side, "file://" + CLIP)
        side.listen(f"{EVENTS}{video_player}")
        self.assertEqual(call(side, "setLooping", video_player, True), [None])
        self.assertEqual(call(side, "play", video_player), [None])
        reply = side.send_binary(API + "createForPlatformView", creation_options("file://" + CLIP),
                                 TIMEOUT)
        view_player = codec.decode_value(reply)[0]
        self.assertIsNone(create_view(side, 1, VIDEO_VIEW_TYPE, video_view_params(view_player)))

        side.invoke_method(AUDIO, "init", {"id": audio_id})
        side.listen(f"com.quillmark.playlist_audio.events.{audio_id}")
        side.invoke_method(f"{AUDIO}.{audio_id}", "load", {
            "audioSource": {"type": "progressive", "id": "clip", "uri": "file://" + CLIP,
                            "headers": None},
            "initialPosition": None, "initialIndex": None})
        for stream in STREAMS:
            side.listen(stream)
        return dict(self.use_webrtc(side), **self.use_database(side), video_player=video_player)

    def use_webrtc(self, side):
        """A connection with a data channel, a screen capture sent on it through a frame cryptor
        and shown in a texture and a platform view; answers their ids."""
        webrtc(side, "initialize", {"options": {}})
        peer = webrtc(side, "createPeerConnection",
                      {"configuration": {}, "constraints": {}})["peerConnectionId"]
        side.listen(f"WebRTCHost/peerConnectionEvent{peer}")
        webrtc(side, "createDataChannel",
               {"peerConnectionId": peer, "label": "chat", "dataChannelDict": {}})
        media = webrtc(side, "getDisplayMedia", {"constraints": {"video": True}})
        stream, track = media["streamId"], media["videoTracks"][0]["id"]
        sender = webrtc(side, "addTrack", {"peerConnectionId": peer, "trackId": track,
                                           "streamIds": [stream]})["senderId"]
        provider = webrtc(side, "frameCryptorFactoryCreateKeyProvider", {"keyProviderOptions": {
            "sharedKey": True, "ratchetSalt": b"salt", "ratchetWindowSize": 0}})["keyProviderId"]
        webrtc(side, "frameCryptorFactoryCreateFrameCryptor", {
            "peerConnectionId": peer, "algorithm": 0, "participantId": "me",
            "keyProviderId": provider, "type": "sender", "rtpSenderId": sender})
        texture = webrtc(side, "createVideoRenderer")["textureId"]
        side.listen(f"WebRTCHost/Texture{texture}")
        self.assertIsNone(create_view(side, RTC_VIEW, RTC_VIEW_TYPE, codec.encode_value(None)))
        source = {"streamId": stream, "ownerTag": "local", "trackId": track}
        webrtc(side, "videoRendererSetSrcObject", dict(source, textureId=texture))
        webrtc(side, "videoPlatformViewRendererSetSrcObject", dict(source, viewId=RTC_VIEW))
        return {"peer": peer, "stream": stream, "texture": texture}

    def use_database(self, side):
        """A database on a file, opened again by each side, and a cursor left open on it."""
        database = side.invoke_method(DATABASE, "openDatabase",
                                      {"path": self.database_path, "singleInstance": True},
                                      TIMEOUT)["id"]
        for sql in ("CREATE TABLE IF NOT EXISTS t (x)", "INSERT INTO t VALUES (1), (2), (3)"):
            side.invoke_method(DATABASE, "execute", {"id": database, "sql": sql}, TIMEOUT)
        page = side.invoke_method(DATABASE, "query", {"id": database, "sql": "SELECT x FROM t",
                                                      "cursorPageSize": 1}, TIMEOUT)
        return {"database": database, "cursor": page["cursorId"]}


if __name__ == "__main__":
    unittest.main()
