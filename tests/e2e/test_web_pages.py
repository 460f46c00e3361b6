"""Pages that try to take the host, driven through the real host's socket: while each runs, another
plug-in answers at once, the page's call is answered as it should be (at its 5 s budget when it
runs too long), and the host stays up and bounded in memory. Each test starts a host of its own,
so that one page's harm cannot hide in another's test."""

import os
import threading
import time
import unittest
from unittest import mock

from dart_side import ConnectionClosed
from e2e_support import start_host
from test_web_view import (ALLOW, NAVIGATION_ACTION_POLICY_TAG, NAVIGATION_RESPONSE_POLICY_TAG,
                           PREFIX, Case, Ref, WebKitSide, decode, encode)

# Another plug-in's call is answered within 100 ms while a page works; the bound tested is generous,
# for sanitized hosts on loaded machines, where a ready main thread can wait that long for a core.
ANSWERED_QUICKLY = 1.0
# Except while 8 MiB messages pass: each is encoded for the Dart side on the main thread and read
# by this side's one reader thread, some 40 ms under the sanitizers on an idle machine and more
# on a loaded one, where a ready main thread can wait long for a core: bounded generously.
ANSWERED_BETWEEN_LARGE_MESSAGES = 3.0
# What the main thread may spend per MiB of a large message it passes on: the one copy that
# encodes it costs some 3 ms per MiB into fresh memory, and some 11 ms under the sanitizers, so
# this holds one copy with room, and not the three it once made.
MAIN_THREAD_SECONDS_PER_MIB = 0.015
# What a machine's load cannot inflate: the CPU time the host's main thread spends while a page
# works. Answering the pings and moving values costs a little of it; a page's work none.
MAIN_THREAD_SHARE = 0.25
MAIN_THREAD_ALLOWANCE = 0.3
# How long a page's script may run (in its CPU time), the wall-clock time by which it is ended
# however busy the machine (its budget and kill grace at the least CPU share a process is allowed,
# and 5 s), and how late past either its answer may come on a loaded machine.
BUDGET = 5.0
KILL_GRACE = 0.5
LEAST_CPU_SHARE_DIVISOR = 20
BACKSTOP = LEAST_CPU_SHARE_DIVISOR * (BUDGET + KILL_GRACE) + 5.0
LATE = 2.5
# No single wait of these tests is longer (a taken host fails them instead of hanging them).
PATIENCE = BACKSTOP + 5.0
KEY_VALUE_OBSERVING_OPTIONS_TAG = 129
NEW_VALUE = 0

PACKAGE_INFO = "dev.velmora.desktop/package_info"
CONFIGURATION, WEB_VIEW, NAVIGATION_DELEGATE, MESSAGE_HANDLER, OBSERVER = 1, 2, 3, 4, 5


def main_thread_cpu_seconds(pid):
    """CPU time the process's main thread (whose thread id is the process id) has used."""
    with open(f"/proc/{pid}/task/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def process_cpu_seconds(pid):
    """CPU time all of the process's threads have used."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError(f"no VmRSS for {pid}")


class Later:
    """A call to the host on a thread of its own: its answer (or failure) and when it came."""

    def __init__(self, side, operation, *arguments):
        self.started = time.monotonic()
        self.answer = self.failure = self.seconds = None
        self._done = threading.Event()

        def run():
            try:
                self.answer = decode(side.send_binary(PREFIX + operation, encode(list(arguments)),
                                                      PATIENCE))
            except (TimeoutError, ConnectionClosed) as error:
                self.failure = error
            self.seconds = time.monotonic() - self.started
            self._done.set()

        threading.Thread(target=run, daemon=True).start()

    def done(self):
        return self._done.is_set()

    def wait(self):
        """The answer; fails when none came."""
        if not self._done.wait(PATIENCE + 1.0) or self.failure:
            raise AssertionError(self.outcome())
        return self.answer

    def outcome(self):
        if not self._done.wait(PATIENCE + 1.0):
            return "no end"
        if self.failure:
            return f"no answer after {self.seconds:.1f} s ({self.failure})"
        return f"answered {str(self.answer)[:120]} after {self.seconds:.1f} s"


class Pinger:
    """Asks the package-info plug-in for its answer, again and again, until stopped or until an
    answer does not come within a second; keeps how long each took."""

    def __init__(self, side):
        self._side = side
        self._stop = threading.Event()
        self.missed = threading.Event()
        self.failure = None
        self.times = []
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            started = time.monotonic()
            try:
                self._side.invoke_method(PACKAGE_INFO, "getAll", None, 1.0)
            except (TimeoutError, ConnectionClosed) as error:
                self.times.append(float("inf"))
                self.missed.set()
                self.failure = error
                return
            self.times.append(time.monotonic() - started)
            self._stop.wait(0.02)

    def stop(self):
        self._stop.set()
        self._thread.join(2.0)
        return self


class WebPageIsolationTest(unittest.TestCase):
    def setUp(self):
        # AddressSanitizer keeps freed memory aside (256 MiB) to catch its reuse; without that the
        # host's resident size shows what it holds.
        options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
        with mock.patch.dict(os.environ, {"ASAN_OPTIONS": options}):
            self.host = start_host("DESKTOP_HOST")
        self.addCleanup(self.host.close)
        self.side = WebKitSide.connect(self.host.socket_path)
        self.addCleanup(self.side.close)
        self.side.handlers["WKNavigationDelegate.decidePolicyForNavigationAction"] = (
            lambda arguments, answer: answer([Case(NAVIGATION_ACTION_POLICY_TAG, ALLOW)]))
        self.side.handlers["WKNavigationDelegate.decidePolicyForNavigationResponse"] = (
            lambda arguments, answer: answer([Case(NAVIGATION_RESPONSE_POLICY_TAG, ALLOW)]))
        self.resident_at_start = resident_kib(self.host.process.pid)

    def make_web_view(self, offset=0, message_handler=False):
        """A web view with a navigation delegate (and a "bridge" message handler), under
        identifiers counted from `offset`; its reference."""
        side = self.side
        side.call("WKWebViewConfiguration.pigeon_defaultConstructor", CONFIGURATION + offset)
        if message_handler:
            controller = side.call("WKWebViewConfiguration.getUserContentController",
                                   Ref(CONFIGURATION + offset))
            side.call("WKScriptMessageHandler.pigeon_defaultConstructor", MESSAGE_HANDLER + offset)
            side.call("WKUserContentController.addScriptMessageHandler", controller,
                      Ref(MESSAGE_HANDLER + offset), "bridge")
        side.call("NSViewWKWebView.pigeon_defaultConstructor", WEB_VIEW + offset,
                  Ref(CONFIGURATION + offset))
        side.call("WKNavigationDelegate.pigeon_defaultConstructor", NAVIGATION_DELEGATE + offset)
        side.call("NSViewWKWebView.setNavigationDelegate", Ref(WEB_VIEW + offset),
                  Ref(NAVIGATION_DELEGATE + offset))
        return Ref(WEB_VIEW + offset)

    def run_pages(self, *calls, within=ANSWERED_QUICKLY, main_thread_share=MAIN_THREAD_SHARE,
                  main_thread_seconds=None):
        """Sends the pages' calls ((operation, arguments...) each) at once and pings another
        plug-in until all are answered; the calls. The main thread's CPU time is bounded by a
        share of the time taken, or, where the work is known, by `main_thread_seconds`."""
        pages = [Later(self.side, *call) for call in calls]
        self.assertOthersWereAnswered(self.ping_while(lambda: not all(p.done() for p in pages)),
                                      pages, within, main_thread_share, main_thread_seconds)
        return pages

    def ping_while(self, running):
        """Pings another plug-in while `running()`, for at most PATIENCE, and measures the host's
        main thread meanwhile."""
        pid = self.host.process.pid
        started, cpu_at_start = time.monotonic(), main_thread_cpu_seconds(pid)
        pinger = Pinger(self.side)
        deadline = started + PATIENCE
        while running() and time.monotonic() < deadline and not pinger.missed.wait(0.01):
            pass
        pinger.stop()
        pinger.seconds = time.monotonic() - started
        pinger.main_thread_cpu = (main_thread_cpu_seconds(pid) - cpu_at_start
                                  if self.host.process.poll() is None else float("inf"))
        return pinger

    def assertOthersWereAnswered(self, pinger, pages=(), within=ANSWERED_QUICKLY,
                                 main_thread_share=MAIN_THREAD_SHARE, main_thread_seconds=None):
        slowest = max(pinger.times)
        main_thread_bound = MAIN_THREAD_ALLOWANCE + (
            main_thread_share * pinger.seconds if main_thread_seconds is None
            else main_thread_seconds)
        if slowest < within and pinger.main_thread_cpu <= main_thread_bound:
            return
        # What else went wrong, for the record.
        seen = [f"another plug-in waited {slowest:.3f} s (of {len(pinger.times)} calls)",
                f"the main thread worked {pinger.main_thread_cpu:.2f} s of {pinger.seconds:.2f} s"]
        if pinger.missed.is_set():
            seen.append(f"the last with {pinger.failure!r}")
        seen += [f"the page's call: {page.outcome()}" for page in pages]
        seen.append(self.host_state())
        self.fail("; ".join(seen))

    def host_state(self):
        status = self.host.process.poll()
        if status is not None:
            return f"the host ended with status {status}"
        grown = (resident_kib(self.host.process.pid) - self.resident_at_start) / 1024
        return f"the host runs, grown by {grown:.0f} MiB"

    def assertTimedOut(self, page):
        answer = page.wait()
        self.assertIsInstance(answer, list)
        self.assertEqual(answer[:2],
                         ["HWVEvaluateJavaScriptError", "Failed evaluating JavaScript."],
                         page.outcome())
        self.assertEqual(self.exception_message(answer[2]), "RangeError: execution timeout")
        self.assertGreaterEqual(page.seconds, BUDGET - 0.5)
        self.assertLess(page.seconds, BACKSTOP + LATE)

    def exception_message(self, error):
        # The host announces the error before the reply that names it, but this side takes replies
        # on its reading thread and records the host's calls on another, which may lag behind.
        announced = self.side.wait_for(
            lambda: [call for call in self.side.calls_to("NSError.pigeon_newInstance")
                     if call[0] == error.identifier], f"no announcement of {error}")
        return announced[0][3].get("WKJavaScriptExceptionMessage")

    def assertHostIsWellWithin(self, growth_mib):
        self.assertIsNone(self.host.process.poll(), "the host ended")
        self.side.invoke_method(PACKAGE_INFO, "getAll", None, 1.0)
        grown = (resident_kib(self.host.process.pid) - self.resident_at_start) / 1024
        self.assertLess(grown, growth_mib, f"the host grew by {grown:.0f} MiB")

    def evaluate(self, web_view, script):
        return self.side.call("NSViewWKWebView.evaluateJavaScript", web_view, script)

    def test_scripts_inside_built_ins_are_ended_at_their_budget(self):
        loops = ["var a = []; a.length = 4e8; a.join('').length",
                 "('a'.repeat(24) + '!').repeat(12).replace(/(a+)+b|!/g, '').length"]
        # Both at once, each in a web view of its own.
        web_views = [self.make_web_view(offset=10 * i) for i in range(len(loops))]
        pages = self.run_pages(*[("NSViewWKWebView.evaluateJavaScript", web_view, script)
                                 for web_view, script in zip(web_views, loops)])
        for page in pages:
            self.assertTimedOut(page)
        self.side.wait_for_call("WKNavigationDelegate.webViewWebContentProcessDidTerminate",
                                count=len(loops))
        self.assertEqual(self.evaluate(web_views[0], "6 * 7"), 42)
        self.assertHostIsWellWithin(growth_mib=128)

    def test_a_page_of_endless_scripts_loads_within_one_budget(self):
        web_view = self.make_web_view()
        started = time.monotonic()
        self.assertIsNone(self.side.call(
            "NSViewWKWebView.loadHtmlString", web_view,
            "<title>Endless</title>" + "<script>while (true) {}</script>" * 6,
            "https://endless.test/"))
        finished = lambda: self.side.calls_to("WKNavigationDelegate.didFinishNavigation")
        self.assertOthersWereAnswered(self.ping_while(lambda: not finished()))
        self.assertTrue(finished(), "the page did not finish loading")
        self.assertEqual(finished()[0][2], "https://endless.test/")
        self.assertLess(time.monotonic() - started, BACKSTOP + LATE)
        self.assertEqual(self.evaluate(web_view, "document.title + ' ' + 6 * 7"), "Endless 42")
        self.assertHostIsWellWithin(growth_mib=128)

    def test_a_large_title_is_read_off_the_main_thread_and_cut(self):
        web_view = self.make_web_view()
        title = "&amp; " * ((8 << 20) // 6)
        self.assertIsNone(self.side.call("NSViewWKWebView.loadHtmlString", web_view,
                                         f"<title>{title}</title><p>x</p>", "https://title.test/"))
        finished = lambda: self.side.calls_to("WKNavigationDelegate.didFinishNavigation")
        self.assertOthersWereAnswered(self.ping_while(lambda: not finished()))
        self.assertTrue(finished(), "the page did not finish loading")
        kept = self.side.call("NSViewWKWebView.getTitle", web_view)
        self.assertLessEqual(len(kept.encode()), 4096)
        self.assertTrue(kept.startswith("& & & "), kept[:20])
        self.assertHostIsWellWithin(growth_mib=128)

    def test_a_start_tag_of_many_attributes_is_read_in_one_pass(self):
        web_view = self.make_web_view()
        # 1.5 MB: read attribute by attribute against those before, this took the host's pool
        # thread half a minute, long after its load had failed.
        html = ("<title>Many</title><script " + " ".join(f"a{i}" for i in range(200000)) +
                ">var ran = 1</script>")
        cpu_at_start = process_cpu_seconds(self.host.process.pid)
        self.assertIsNone(self.side.call("NSViewWKWebView.loadHtmlString", web_view, html,
                                         "https://many.test/"))
        finished = lambda: self.side.calls_to("WKNavigationDelegate.didFinishNavigation")
        self.assertOthersWereAnswered(self.ping_while(lambda: not finished()))
        self.assertTrue(finished(), "the page did not finish loading")
        self.assertEqual(self.evaluate(web_view, "typeof ran"), "number")
        self.assertLess(process_cpu_seconds(self.host.process.pid) - cpu_at_start, 3.0)
        self.assertHostIsWellWithin(growth_mib=128)

    def test_a_title_changed_in_a_loop_reaches_its_observer_once(self):
        web_view = self.make_web_view()
        self.side.call("NSObject.pigeon_defaultConstructor", OBSERVER)
        self.side.call("NSObject.addObserver", web_view, Ref(OBSERVER), "title",
                       [Case(KEY_VALUE_OBSERVING_OPTIONS_TAG, NEW_VALUE)])
        (page,) = self.run_pages((
            "NSViewWKWebView.evaluateJavaScript", web_view,
            "var end = Date.now() + 2000, i = 0;"
            "while (Date.now() < end) document.title = 't' + i++; i"))
        changes = page.wait()[0]
        self.assertGreater(changes, 1000)
        self.assertEqual(self.side.call("NSViewWKWebView.getTitle", web_view), f"t{changes - 1}")
        self.assertEqual(self.side.wait_for_call("NSObject.observeValue")[1], "title")
        self.assertEqual(len(self.side.calls_to("NSObject.observeValue")), 1)
        self.assertHostIsWellWithin(growth_mib=128)

    def release_messages_as_they_arrive(self):
        """A Dart side that lets each message go once it has it, as its objects are collected."""
        def release(arguments, answer):
            answer([])
            self.side.send_binary(PREFIX + "PigeonInternalInstanceManager.removeStrongReference",
                                  encode([arguments[0]]), PATIENCE)
        self.side.handlers["WKScriptMessage.pigeon_newInstance"] = release

    def test_a_flood_of_small_messages_all_arrive_while_the_host_answers(self):
        web_view = self.make_web_view(message_handler=True)
        # Held messages are let go, so a fast machine's flood never waits at the host's bound.
        self.release_messages_as_they_arrive()
        # Each message is announced to the Dart side on the main thread, as the platform does.
        (page,) = self.run_pages((
            "NSViewWKWebView.evaluateJavaScript", web_view,
            "var end = Date.now() + 2000, n = 0;"
            "while (Date.now() < end) {"
            "  window.webkit.messageHandlers.bridge.postMessage('0123456789'); n++ } n"),
            main_thread_share=1.0)
        posted = page.wait()[0]
        self.assertGreater(posted, 0)
        self.side.wait_for_call("WKScriptMessageHandler.didReceiveScriptMessage", count=posted)
        self.assertHostIsWellWithin(growth_mib=128)

    def test_large_messages_all_arrive_while_the_dart_side_reads(self):
        web_view = self.make_web_view(message_handler=True)
        self.release_messages_as_they_arrive()
        # 96 MiB: more than the host holds of a page's messages at once. The main thread's work
        # is known: encoding each message once, whatever the machine's load.
        messages, mib = 12, 8
        (page,) = self.run_pages((
            "NSViewWKWebView.evaluateJavaScript", web_view,
            f"var big = 'x'.repeat({mib} << 20);"
            f"for (var i = 0; i < {messages}; i++) "
            "window.webkit.messageHandlers.bridge.postMessage(big);"
            "'sent'"), within=ANSWERED_BETWEEN_LARGE_MESSAGES,
            main_thread_seconds=messages * mib * MAIN_THREAD_SECONDS_PER_MIB)
        self.assertEqual(page.wait(), ["sent"])
        self.side.wait_for_call("WKScriptMessageHandler.didReceiveScriptMessage", count=messages)
        self.assertHostIsWellWithin(growth_mib=128)

    def test_the_description_of_a_deeply_nested_result_is_bounded(self):
        web_view = self.make_web_view()
        # 60 arrays around 300,000 numbers: its description passes the reply limit.
        (page,) = self.run_pages((
            "NSViewWKWebView.evaluateJavaScript", web_view,
            "var a = []; for (var i = 0; i < 300000; i++) a.push(i);"
            "for (var d = 1; d < 60; d++) a = [a]; a"))
        answer = page.wait()
        self.assertEqual(answer[0], "reply_too_large", page.outcome())
        self.assertLess(page.seconds, BACKSTOP + LATE)
        self.assertEqual(self.evaluate(web_view, "[[1, 2], 'three']"),
                         "(\n    (\n        1,\n        2\n    ),\n    three\n)")
        self.assertHostIsWellWithin(growth_mib=128)

    def test_many_loads_of_a_large_page_keep_the_history_bounded(self):
        web_view = self.make_web_view()
        html = "<title>Large</title><p>" + "x" * (1 << 20) + "</p>"
        loads = 200

        def load_one_after_another():
            for count in range(1, loads + 1):
                self.side.call("NSViewWKWebView.loadHtmlString", web_view, html,
                               "https://large.test/")
                self.side.wait_for_call("WKNavigationDelegate.didFinishNavigation", count=count)
        loading = threading.Thread(target=load_one_after_another, daemon=True)
        loading.start()
        # Each load's navigation is reported on the main thread, as the platform does.
        self.assertOthersWereAnswered(self.ping_while(loading.is_alive), main_thread_share=1.0)
        loading.join(PATIENCE)
        self.assertEqual(len(self.side.calls_to("WKNavigationDelegate.didFinishNavigation")),
                         loads)
        self.assertTrue(self.side.call("NSViewWKWebView.canGoBack", web_view))
        # The back-forward list keeps at most 64 MiB of HTML.
        self.assertHostIsWellWithin(growth_mib=128)

    def test_recursion_through_built_ins_ends_with_the_engines_error(self):
        web_view = self.make_web_view()
        (page,) = self.run_pages((
            "NSViewWKWebView.evaluateJavaScript", web_view,
            "function f(n) { return [1].map(function () { return f(n + 1); }); }"
            "try { f(0) } catch (e) { String(e) }"))
        self.assertEqual(page.wait(), ["RangeError: C stack depth limit"])
        self.assertHostIsWellWithin(growth_mib=128)


if __name__ == "__main__":
    unittest.main()
