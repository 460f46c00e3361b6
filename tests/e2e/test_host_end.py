"""The host's end and its doorway, tried from outside: every call a Dart side made is answered
before the connection closes, whatever ends the host (a call that closes the window or ends the
application, a termination signal); a Dart side that finds the host busy waits in its backlog;
and a host stopped after minutes of mixed calls from several Dart sides ends every thread it
started and exits 0 under the sanitizers, with nothing to report."""

import os
import random
import signal
import socket
import struct
import tempfile
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from dart_side import ConnectionClosed, DartSide, PlatformException, connect_socket
from dart_side.codec import decode_envelope, encode_method_call
from dart_side.frames import MESSAGE_FROM_DART_SIDE, REPLY_FROM_HOST, FrameReader, encode_frame
from e2e_support import TIMEOUT, start_host
from life_support import wait_for_exit

WINDOW = "window_control"
DISPLAY_WAKE = "display_wake_macos"
DEVICE_INFO = "dev.velmora.desktop/device_info"
DATABASE = "com.velmora.litedb"
PREFERENCES = "dev.flutter.pigeon.preferences_foundation.LegacyUserDefaultsApi."
PLATFORM_VIEWS = "flutter/platform_views"
HOST_ENDING = "host_ending"
# Past the host's own close deadline (10 s): only against a hang.
EXIT_SECONDS = 10.0 + TIMEOUT


def fill_backlog(path):
    """Connections queued in the host's listen backlog until it has no room; closed by the
    caller."""
    queued = []
    while True:
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.setblocking(False)
        try:
            sock.connect(path)
        except BlockingIOError:
            sock.close()
            return queued
        queued.append(sock)


def pipelined(path, calls):
    """Sends the (channel, method, arguments) calls in one write, then reads until the host
    closes the connection: the answers by id (1, 2, ...) as (outcome, value) pairs, and the names
    of the window events that came."""
    sock = connect_socket(path, TIMEOUT)
    sock.settimeout(EXIT_SECONDS)
    try:
        sock.sendall(b"".join(encode_frame(MESSAGE_FROM_DART_SIDE, index, channel,
                                           encode_method_call(method, arguments))
                              for index, (channel, method, arguments) in enumerate(calls, 1)))
        return read_until_closed(sock)
    finally:
        sock.close()


def read_until_closed(sock):
    reader = FrameReader()
    answers, events = {}, []
    while data := sock.recv(65536):
        reader.feed(data)
        for frame in reader.frames():
            if frame.kind == REPLY_FROM_HOST:
                answers[frame.id] = decode_envelope(frame.payload) if frame.payload else None
            elif frame.channel == WINDOW:
                events.append(frame.payload)
    return answers, events


class HostEndTest(unittest.TestCase):
    """Whatever ends the host, each call it was sent is answered once before the connection
    closes, and the host exits 0: the call that ends it answers true, calls being worked on are
    answered, and calls that come after it answer the error host_ending."""

    def setUp(self):
        self.host = start_host("DESKTOP_HOST")
        self.addCleanup(self.host.close)
        with self.host.connect() as side:
            self.assertTrue(side.invoke_method(WINDOW, "ensureInitialized"))

    def assert_ended(self):
        self.assertEqual(wait_for_exit(self.host.process, EXIT_SECONDS), 0,
                         "\n".join(self.host.log_lines()))
        self.assertFalse(os.path.exists(self.host.socket_path))

    def assert_answers(self, answers, ending_from):
        """Every call answered; those from `ending_from` on with host_ending."""
        for index in range(1, len(answers) + 1):
            self.assertIn(index, answers)
        for index, (outcome, value) in sorted(answers.items()):
            if index < ending_from:
                self.assertEqual(outcome, "success", (index, value))
            else:
                self.assertEqual((outcome, value[0]), ("error", HOST_ENDING), (index, value))

    def test_close_and_destroy_answer_true_before_the_connection_closes(self):
        for method in ("close", "destroy"):
            with self.subTest(method=method):
                if method == "destroy":
                    self.host = start_host("DESKTOP_HOST")
                    self.addCleanup(self.host.close)
                with self.host.connect() as side:
                    self.assertTrue(side.invoke_method(WINDOW, "ensureInitialized"))
                    self.assertTrue(side.invoke_method(WINDOW, "setPreventClose",
                                                       {"isPreventClose": False}))
                    self.assertIs(side.invoke_method(WINDOW, method), True)
                self.assert_ended()

    def test_calls_sent_with_the_one_that_ends_the_host_are_all_answered(self):
        calls = [(WINDOW, "ensureInitialized", None), (DATABASE, "getDatabasesPath", None),
                 (WINDOW, "close", None)] + [(WINDOW, "getBounds", None)] * 20
        answers, events = pipelined(self.host.socket_path, calls)
        self.assertEqual(len(answers), len(calls))
        self.assert_answers(answers, ending_from=4)
        self.assertIs(answers[3][1], True)
        self.assertTrue(events, "no window event came before the end")
        self.assert_ended()

    def test_a_termination_signal_answers_every_call_already_sent(self):
        sock = connect_socket(self.host.socket_path, TIMEOUT)
        sock.settimeout(EXIT_SECONDS)
        self.addCleanup(sock.close)
        # Served (a connection still in the backlog when the host ends is refused, unread).
        sock.sendall(encode_frame(MESSAGE_FROM_DART_SIDE, 1, WINDOW,
                                  encode_method_call("isVisible", None)))
        reader = FrameReader()
        while not list(reader.frames()):
            reader.feed(sock.recv(65536))
        count = 300
        sock.sendall(b"".join(encode_frame(MESSAGE_FROM_DART_SIDE, index, WINDOW,
                                           encode_method_call("getBounds", None))
                              for index in range(2, count + 2)))
        self.host.process.send_signal(signal.SIGTERM)
        answers, _ = read_until_closed(sock)
        self.assertEqual(sorted(answers), list(range(2, count + 2)))
        for outcome, value in answers.values():
            self.assertTrue(outcome == "success" or value[0] == HOST_ENDING, value)
        self.assert_ended()


class BacklogTest(unittest.TestCase):
    """A Dart side that connects while the host serves another waits in the backlog, also when
    the backlog is full, and is served in its turn."""

    def setUp(self):
        self.host = start_host("DESKTOP_HOST")
        self.addCleanup(self.host.close)

    def test_a_connect_to_a_full_backlog_waits_for_room_and_is_served(self):
        served = self.host.connect()
        # Served now: the connections after it wait.
        served.invoke_method(DISPLAY_WAKE, "enabled", None, TIMEOUT)
        queued = fill_backlog(self.host.socket_path)
        self.addCleanup(lambda: [sock.close() for sock in queued])
        self.assertTrue(queued, "the backlog took no connection")
        outcome = {}

        def connect_and_call():
            try:
                with DartSide.connect(self.host.socket_path, TIMEOUT) as side:
                    outcome["answer"] = side.invoke_method(DISPLAY_WAKE, "enabled", None, TIMEOUT)
            except Exception as error:  # reported by the test thread
                outcome["error"] = error

        waiting = threading.Thread(target=connect_and_call)
        waiting.start()
        # It waits: the host is still serving the first Dart side, and the backlog is full.
        time.sleep(0.5)
        self.assertNotIn("error", outcome, outcome.get("error"))
        served.close()
        for sock in queued:
            sock.close()
        waiting.join(EXIT_SECONDS)
        self.assertFalse(waiting.is_alive())
        self.assertNotIn("error", outcome, outcome.get("error"))
        self.assertIn(outcome.get("answer"), (True, False))

    def test_dart_sides_connecting_from_many_threads_at_once_are_all_served(self):
        def session(_):
            with DartSide.connect(self.host.socket_path, EXIT_SECONDS) as side:
                return side.invoke_method(DISPLAY_WAKE, "enabled", None, EXIT_SECONDS)

        with ThreadPoolExecutor(max_workers=8) as pool:
            answers = list(pool.map(session, range(160)))
        self.assertEqual(len(answers), 160)
        self.assertTrue(all(answer in (True, False) for answer in answers))


# Lines a sanitizer writes when it reports.
SANITIZER_REPORTS = ("ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "runtime error:",
                     "WARNING: ThreadSanitizer", "SUMMARY: ")


class SanitizerStopTest(unittest.TestCase):
    """A host stopped after minutes of mixed calls from several Dart sides, one after another on
    its socket, ends every thread it started and exits 0, with nothing for the sanitizers to
    report (a pool worker still alive at exit with its thread-local destructors was reported as
    a leak once thread ids had wrapped around)."""

    SECONDS = float(os.environ.get("HOST_STOP_TEST_SECONDS", "100"))
    SIDES = 6
    CALLS_PER_SESSION = 60

    def test_a_host_stopped_after_mixed_calls_ends_its_threads_and_exits_cleanly(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        environment = {name: os.path.join(folder.name, name.lower())
                       for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME")}
        environment["XDG_DOCUMENTS_DIR"] = os.path.join(folder.name, "documents")
        os.makedirs(environment["XDG_DOCUMENTS_DIR"])
        options = os.environ.get("ASAN_OPTIONS", "")
        environment["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=1"
        host = start_host("DESKTOP_HOST", environment=environment)
        self.addCleanup(host.close)
        stop_at = time.monotonic() + self.SECONDS
        with ThreadPoolExecutor(max_workers=self.SIDES) as pool:
            counts = list(pool.map(
                lambda side: self.sessions(host, side, stop_at, environment["XDG_DOCUMENTS_DIR"]),
                range(self.SIDES)))
        self.assertTrue(all(counts), counts)
        host.process.send_signal(signal.SIGTERM)
        status = wait_for_exit(host.process, EXIT_SECONDS)
        host.close()
        log = "\n".join(host.log_lines())
        self.assertEqual(status, 0, log[-20000:])
        reports = [line for line in host.log_lines()
                   if any(report in line for report in SANITIZER_REPORTS)]
        self.assertFalse(reports, log[-20000:])
        self.assertFalse([line for line in host.log_lines() if "threads did not end" in line])
        print(f"{sum(counts)} calls in {self.SECONDS:.0f} s from {self.SIDES} Dart sides")

    def sessions(self, host, side, stop_at, documents):
        """Sessions of one Dart side until `stop_at`; answers how many calls were answered."""
        chooser = random.Random(side)
        database = os.path.join(documents, f"side{side}.db")
        answered = 0
        while time.monotonic() < stop_at:
            with DartSide.connect(host.socket_path, EXIT_SECONDS) as dart:
                self.assertTrue(dart.invoke_method(WINDOW, "ensureInitialized", None,
                                                   EXIT_SECONDS))
                ident = dart.invoke_method(DATABASE, "openDatabase", {"path": database},
                                           EXIT_SECONDS)["id"]
                dart.invoke_method(DATABASE, "execute", {
                    "id": ident, "sql": "CREATE TABLE IF NOT EXISTS t (k INTEGER PRIMARY KEY, v)"},
                    EXIT_SECONDS)
                for _ in range(self.CALLS_PER_SESSION):
                    self.mixed_call(dart, chooser, ident, side)
                    answered += 1
                dart.invoke_method(DATABASE, "closeDatabase", {"id": ident}, EXIT_SECONDS)
        return answered

    @staticmethod
    def mixed_call(dart, chooser, ident, side):
        pick = chooser.randrange(9)
        if pick == 0:
            dart.invoke_method(DATABASE, "insert", {
                "id": ident, "sql": "INSERT INTO t (v) VALUES (?)",
                "arguments": [chooser.random()]}, EXIT_SECONDS)
        elif pick == 1:
            dart.invoke_method(DATABASE, "query", {
                "id": ident, "sql": "SELECT k, v FROM t ORDER BY k DESC LIMIT 5"}, EXIT_SECONDS)
        elif pick == 2:
            dart.send_message(PREFERENCES + "setValue",
                              [f"flutter.side{side}", chooser.randrange(1000)], EXIT_SECONDS)
        elif pick == 3:
            dart.send_message(PREFERENCES + "getAll", ["flutter.", None], EXIT_SECONDS)
        elif pick == 4:
            bounds = dart.invoke_method(WINDOW, "getBounds", None, EXIT_SECONDS)
            dart.invoke_method(WINDOW, "setBounds", bounds, EXIT_SECONDS)
        elif pick == 5:
            dart.invoke_method(WINDOW, chooser.choice(("maximize", "unmaximize", "isVisible")),
                               None, EXIT_SECONDS)
        elif pick == 6:
            dart.invoke_method(DISPLAY_WAKE, "toggle", {"enable": chooser.random() < 0.5},
                               EXIT_SECONDS)
        elif pick == 7:
            dart.invoke_method(DEVICE_INFO, "getDeviceInfo", None, EXIT_SECONDS)
        else:
            try:
                dart.invoke_method(PLATFORM_VIEWS, "dispose", 1, EXIT_SECONDS)
            except PlatformException:
                pass  # no such view: an answer


if __name__ == "__main__":
    unittest.main()
