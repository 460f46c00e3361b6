"""What the real host leaves in a database file, seen by the sqlite3 tool: right after each
answer, through every entry point, the file holds exactly the changes answered as made (none of
those answered as errors), no lock is left behind, and after a SIGKILL nothing answered as
committed is lost."""

import json
import os
import signal
import subprocess
import tempfile
import unittest
from unittest import mock

from dart_side import PlatformException
from e2e_support import TIMEOUT, start_host

DATABASE = "com.velmora.litedb"
# The rows a statement returns when its change fails part-way, in the middle of the table.
STOP = "stop"


class StoredDataTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        environment = {name: os.path.join(folder.name, name.lower())
                       for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME")}
        patcher = mock.patch.dict(os.environ, environment)
        patcher.start()
        self.addCleanup(patcher.stop)
        self.path = os.path.join(folder.name, "stored.db")
        self.host = start_host("DESKTOP_HOST")
        self.addCleanup(self.host.close)
        self.side = self.host.connect()
        self.addCleanup(self.side.close)
        self.id = self.call("openDatabase", {"path": self.path})["id"]
        # What the file must hold: t's rows by key, and the keys t's trigger logged.
        self.rows, self.log = {}, []
        for sql in ("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)",
                    "CREATE TABLE log (k INTEGER)",
                    "CREATE TABLE probe (x)",
                    "CREATE TRIGGER logged AFTER INSERT ON t BEGIN "
                    "INSERT INTO log VALUES (new.k); END",
                    f"CREATE TRIGGER stop_insert BEFORE INSERT ON t WHEN new.v = '{STOP}' "
                    "BEGIN SELECT RAISE(FAIL, 'stopped'); END",
                    f"CREATE TRIGGER stop_update BEFORE UPDATE ON t WHEN new.v = '{STOP}' "
                    "BEGIN SELECT RAISE(FAIL, 'stopped'); END"):
            self.call("execute", {"sql": sql})

    # -- calls and the oracle ---------------------------------------------------------------

    def call(self, method, arguments):
        arguments = dict(arguments)
        if method != "openDatabase":
            arguments["id"] = self.id
        return self.side.invoke_method(DATABASE, method, arguments, TIMEOUT)

    def fails(self, method, arguments, code="sqlite_error"):
        with self.assertRaises(PlatformException) as raised:
            self.call(method, arguments)
        self.assertEqual(raised.exception.code, code, raised.exception.message)

    def sqlite3(self, sql):
        """What the sqlite3 tool answers; it never waits for a lock, so one left behind fails."""
        done = subprocess.run(["sqlite3", "-batch", "-bail", self.path, sql], capture_output=True,
                              text=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def assert_stored(self, writable=True):
        stored = self.sqlite3(
            "SELECT json_group_array(json_array(k, v)) FROM (SELECT k, v FROM t ORDER BY k);"
            "SELECT json_group_array(k) FROM (SELECT k FROM log ORDER BY rowid);").splitlines()
        self.assertEqual({k: v for k, v in json.loads(stored[0])}, self.rows)
        self.assertEqual(json.loads(stored[1]), self.log)
        if writable:
            # Another program can write the file: the host holds no lock past its answer.
            self.sqlite3("INSERT INTO probe VALUES (1); DELETE FROM probe;")

    def inserted(self, *values):
        """Models rows inserted in order; answers their keys."""
        keys = []
        for value in values:
            key = max(self.rows, default=0) + 1
            self.rows[key] = value
            self.log.append(key)
            keys.append(key)
        return keys

    @staticmethod
    def values(*values):
        return ", ".join(f"('{value}')" for value in values)

    # -- the tests ----------------------------------------------------------------------------

    def test_every_answer_matches_the_file_and_survives_sigkill(self):
        # Single calls, with and without RETURNING; answers of this statement alone.
        self.assertEqual(self.call("insert", {"sql": "INSERT INTO t (v) VALUES ('a')"}),
                         self.inserted("a")[0])
        self.assert_stored()
        self.assertIsNone(self.call("insert", {"sql": "CREATE INDEX t_v ON t (v)"}))
        self.assertEqual(self.call("update", {"sql": "PRAGMA user_version = 3"}), 0)
        self.assertIsNone(self.call("execute", {
            "sql": f"INSERT INTO t (v) VALUES {self.values('b', 'c')} RETURNING k"}))
        self.inserted("b", "c")
        self.assertEqual(self.call("insert", {"sql": "INSERT INTO t (v) VALUES ('d') RETURNING k"}),
                         self.inserted("d")[0])
        self.assertEqual(self.call("update", {"sql": "UPDATE t SET v = v || '!' RETURNING k"}), 4)
        self.rows = {k: v + "!" for k, v in self.rows.items()}
        self.assert_stored()

        # A change read through a cursor is committed with its first page.
        keys = self.inserted("e", "f", "g")
        page = self.call("query", {"sql": f"INSERT INTO t (v) VALUES {self.values('e', 'f', 'g')} "
                                          "RETURNING k", "cursorPageSize": 2})
        self.assertEqual(page["rows"], [[keys[0]], [keys[1]]])
        self.assert_stored()
        cursor = page["cursorId"]
        self.assertEqual(self.call("queryCursorNext", {"cursorId": cursor}),
                         {"columns": ["k"], "rows": [[keys[2]]]})

        # Changes that fail part-way keep nothing, whichever entry point.
        part_way = f"UPDATE t SET v = CASE k WHEN 3 THEN '{STOP}' ELSE 'x' END"
        for method, extra in (("update", {}), ("execute", {}),
                              ("query", {"sql": part_way + " RETURNING k", "cursorPageSize": 1})):
            self.fails(method, {"sql": part_way, **extra})
        self.fails("insert", {"sql": f"INSERT INTO t (v) VALUES {self.values('h', STOP)}"})
        self.assert_stored()

        # Batches: what ran before a failure stays, the failing entry leaves nothing.
        def entry(method, sql, **extra):
            return {"method": method, "sql": sql, **extra}
        insert = lambda value: entry("insert", f"INSERT INTO t (v) VALUES ('{value}')")
        returning = lambda *values: entry(
            "query", f"INSERT INTO t (v) VALUES {self.values(*values)} RETURNING k",
            cursorPageSize=1)
        results = self.call("batch", {"operations": [insert("i"), returning("j", "k"),
                                                      entry("execute", "DELETE FROM t WHERE k = 1")]})
        keys = self.inserted("i", "j", "k")
        del self.rows[1]
        self.assertEqual(results[0], {"result": keys[0]})
        self.assertEqual(results[1]["result"]["rows"], [[keys[1]]])
        self.assert_stored()
        self.fails("batch", {"operations": [insert("l"), returning("m"), insert(STOP), insert("n")]})
        self.inserted("l", "m")
        self.assert_stored()
        results = self.call("batch", {"operations": [insert("o"), insert(STOP), returning("p")],
                                      "continueOnError": True})
        self.inserted("o", "p")
        self.assertEqual(results[1]["error"]["code"], "sqlite_error")
        self.assert_stored()
        for continue_on_error in (False, True):
            self.assertIsNone(self.call("batch", {
                "operations": [insert("q"), returning("r", "s")] +
                              ([insert(STOP)] if continue_on_error else []),
                "noResult": True, "continueOnError": continue_on_error}))
            self.inserted("q", "r", "s")
            self.assert_stored()

        # A change whose rows pass the reply limit is not made.
        self.fails("query", {"sql": "UPDATE t SET v = 'big' RETURNING zeroblob(4194304)"},
                   code="reply_too_large")
        self.assert_stored()

        # In a transaction, changes are committed with it, not before.
        transaction = self.call("execute", {"sql": "BEGIN IMMEDIATE", "inTransaction": True,
                                            "transactionId": None})["transactionId"]
        self.call("insert", {"sql": "INSERT INTO t (v) VALUES ('t')", "transactionId": transaction})
        self.call("query", {"sql": "INSERT INTO t (v) VALUES ('u'), ('v') RETURNING k",
                            "cursorPageSize": 1, "transactionId": transaction})
        self.assert_stored(writable=False)
        self.call("execute", {"sql": "COMMIT", "inTransaction": False,
                              "transactionId": transaction})
        self.inserted("t", "u", "v")
        self.assert_stored()

        # A SIGKILL with a transaction open and cursors of every kind: what was committed stays,
        # what was not is gone.
        self.call("query", {"sql": "SELECT k FROM t", "cursorPageSize": 1})
        self.call("query", {"sql": "INSERT INTO t (v) VALUES ('w'), ('x') RETURNING k",
                            "cursorPageSize": 1})
        self.inserted("w", "x")
        committed = dict(self.rows), list(self.log)
        self.call("execute", {"sql": "BEGIN IMMEDIATE", "inTransaction": True,
                              "transactionId": None})
        self.call("insert", {"sql": "INSERT INTO t (v) VALUES ('y')", "transactionId": -1})
        self.host.process.send_signal(signal.SIGKILL)
        self.host.process.wait(TIMEOUT)
        self.rows, self.log = committed
        self.assert_stored()
        self.assertEqual(self.sqlite3("PRAGMA integrity_check;").strip(), "ok")


if __name__ == "__main__":
    unittest.main()
