// The database plug-in driven through "com.velmora.litedb" as the Dart side drives it.
#include "plugins/litedb/litedb_plugin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <variant>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/flutter/testing/test_dart_side.h"
#include "platform/foundation/testing/foundation_controls.h"
#include "platform/foundation/utf8.h"
#include "platform/system/unique_fd.h"
#include "plugins/litedb/tests/litedb_plugin_fixture.h"

namespace litedb::testing {
namespace {

// Each open gets a new id, and ids only grow: the file opened after the single-instance one gets a
// larger id, even though it is not single instance.
TEST_F(LiteDbPluginTest, OpenHandsOutFreshIdsAndReopensSingleInstances) {
  std::string path = folder.file("shared.db");
  int64_t first = open(path, true);
  int64_t other = open(folder.file("other.db"));
  EXPECT_GT(other, first);

  // A second single-instance open of the same path gives back the id of the connection already
  // open, with "recovered" true, rather than opening a new one.
  auto again = call("openDatabase", map({{"path", Value(path)}, {"singleInstance", Value(true)}}));
  EXPECT_EQ(again.value, map({{"id", Value(first)}, {"recovered", Value(true)}}));
  // Not single instance: a further connection with its own id.
  EXPECT_GT(open(path, false), other);

  // Memory databases are never shared, and no id comes back after a close.
  int64_t memory = open(":memory:", true);
  // Even with singleInstance true, a second ":memory:" open gets its own larger id, so memory
  // databases are never shared.
  EXPECT_GT(open(":memory:", true), memory);
  // Closing the shared connection frees its path, so the next single-instance open of that path
  // makes a new connection.
  ASSERT_TRUE(close(first).isSuccess());
  // The id after the close is above both memory ids, which shows the closed id was not handed out
  // again.
  EXPECT_GT(open(path, true), memory);
  // ":memory:" is never made into a file, not even one relative to the test folder.
  EXPECT_FALSE(std::filesystem::exists(folder.file(":memory:")));

  // Five connections are still open here: "other", the non-single one on the shared path, the two
  // memory databases and the reopened shared path; "first" was closed.
  auto debug = call("debug", map({{"cmd", Value("get")}}));
  EXPECT_EQ(debug.value.find("databases")->asMap()->size(), 5u);
  // With debug mode never turned on, the "get" answer carries no top-level "logLevel" key.
  EXPECT_EQ(debug.value.find("logLevel"), nullptr);
  // An unknown debug command answers an empty map, not an error.
  EXPECT_TRUE(call("debug", map({{"cmd", Value("other")}})).value.asMap()->empty());
}

// The three opens and the delete are all sent before any answer is awaited, so their order on the
// path is the order in which they were sent.
TEST_F(LiteDbPluginTest, CallsOnAPathWaitForItsSingleInstanceOpenUnderWay) {
  std::string path = folder.file("raced.db");
  auto single = map({{"path", Value(path)}, {"singleInstance", Value(true)}});
  auto first = callAsync("openDatabase", single);
  auto second = callAsync("openDatabase", single);
  auto deleting = callAsync("deleteDatabase", map({{"path", Value(path)}}));
  auto third = callAsync("openDatabase", single);
  // The first open's id is the one the second open must share.
  const Value id = *first.wait().value.find("id");
  // The second open waits for the first to finish, then reuses its connection instead of opening a
  // second one.
  EXPECT_EQ(second.wait().value, map({{"id", id}, {"recovered", Value(true)}}));
  // The delete closed the database the opens before it share; the open after it is a new one.
  EXPECT_TRUE(deleting.wait().isSuccess());
  // The open sent after the delete gets a fresh, larger id, so it did not reuse the connection the
  // delete closed.
  EXPECT_GT(*third.wait().value.find("id")->asInteger(), *id.asInteger());
  // The id shared by the first two opens now answers with the message "database_closed".
  EXPECT_EQ(execute(*id.asInteger(), "SELECT 1").error.message, "database_closed");
}

// An execute with "inTransaction" true marks the connection as inside a transaction, and a
// single-instance reopen reports that mark.
TEST_F(LiteDbPluginTest, ReopeningDuringATransactionReportsIt) {
  std::string path = folder.file("tx.db");
  int64_t id = open(path, true);
  // BEGIN IMMEDIATE takes the write lock at once, so the transaction is really open when the
  // reopen below arrives.
  ASSERT_TRUE(call("execute", map({{"id", Value(id)}, {"sql", Value("BEGIN IMMEDIATE")},
                                   {"inTransaction", Value(true)}}))
                  .isSuccess());
  // The reopen returns the same id with "recoveredInTransaction" true, telling the caller that a
  // transaction is still open on it.
  auto again = call("openDatabase", map({{"path", Value(path)}, {"singleInstance", Value(true)}}));
  EXPECT_EQ(again.value, map({{"id", Value(id)},
                              {"recovered", Value(true)},
                              {"recoveredInTransaction", Value(true)}}));
  // A COMMIT sent with "inTransaction" false clears the mark.
  ASSERT_TRUE(call("execute", map({{"id", Value(id)}, {"sql", Value("COMMIT")},
                                   {"inTransaction", Value(false)}}))
                  .isSuccess());
  // Once the mark is cleared, a later reopen leaves the "recoveredInTransaction" key out entirely
  // rather than sending false.
  EXPECT_EQ(call("openDatabase", map({{"path", Value(path)}, {"singleInstance", Value(true)}}))
                .value.find("recoveredInTransaction"),
            nullptr);
}

// A read-only open cannot create a file, so a path that does not exist fails.
TEST_F(LiteDbPluginTest, OpenFailuresAndMissingParents) {
  std::string missing = folder.file("absent.db");
  auto failed = call("openDatabase", map({{"path", Value(missing)}, {"readOnly", Value(true)}}));
  ASSERT_TRUE(failed.isError());
  // The failure has code "sqlite_error", the message "open_failed " followed by the path, and a
  // null details value.
  EXPECT_EQ(failed.error, (FlutterError{"sqlite_error", "open_failed " + missing, Value()}));

  // A writable open creates every missing parent directory, here a/b/c, before it creates the
  // file.
  std::string nested = folder.file("a/b/c/nested.db");
  int64_t id = open(nested);
  ASSERT_TRUE(execute(id, "CREATE TABLE t (v)").isSuccess());
  EXPECT_TRUE(std::filesystem::exists(nested));
  EXPECT_TRUE(close(id).isSuccess());
  // databaseExists only checks the file: it is true after a close, and false for a path that was
  // never created.
  EXPECT_EQ(call("databaseExists", map({{"path", Value(nested)}})).value, Value(true));
  EXPECT_EQ(call("databaseExists", map({{"path", Value(missing)}})).value, Value(false));
}

// Each value is written through a bound parameter and read back, so the test checks binding and
// reading together.
TEST_F(LiteDbPluginTest, ValuesRoundTripExactly) {
  int64_t id = open(":memory:");
  ASSERT_TRUE(execute(id, "CREATE TABLE v (a, b)").isSuccess());
  // The length is given explicitly so that the embedded zero byte stays part of the string.
  const std::string with_zero("a\0b", 3);
  const Value values[] = {
      Value(std::numeric_limits<int64_t>::min()),
      Value(std::numeric_limits<int64_t>::max()),
      Value(int32_t{-7}),
      Value(0.1),
      Value(-1e300),
      Value(std::vector<uint8_t>{}),
      Value(std::vector<uint8_t>{0, 1, 255}),
      Value(),
      Value(with_zero),
      Value("héllo 😀"),
  };
  // Each value goes into column a, paired with "x" in b, one row per value and in array order.
  for (const Value& value : values) {
    ASSERT_TRUE(insert(id, "INSERT INTO v VALUES (?, ?)", list({value, Value("x")})).isSuccess());
  }
  // A list of integers binds as its low bytes; typed data as its raw bytes; true as 1.
  ASSERT_TRUE(insert(id, "INSERT INTO v VALUES (?, ?)",
                     list({list({Value(int32_t{1}), Value(int32_t{256}), Value(int32_t{511})}),
                           Value(std::vector<int32_t>{1})}))
                  .isSuccess());
  // Booleans are stored as the integers 1 and 0.
  ASSERT_TRUE(insert(id, "INSERT INTO v VALUES (?, ?)", list({Value(true), Value(false)})).isSuccess());

  // Ordering by rowid returns the rows in insertion order, so row i matches values[i].
  auto page = query(id, "SELECT a, b FROM v ORDER BY rowid");
  ASSERT_TRUE(page.isSuccess()) << page.describe();
  EXPECT_EQ(*page.value.find("columns"), list({Value("a"), Value("b")}));
  const auto& rows = *page.value.find("rows")->asList();
  // Ten values plus the two extra rows make twelve rows.
  ASSERT_EQ(rows.size(), std::size(values) + 2);
  for (size_t i = 0; i < std::size(values); ++i) {
    // An int32 comes back widened to int64, because SQLite integers are read as 64-bit; every
    // other value must come back unchanged.
    Value expected = values[i].is<int32_t>() ? Value(int64_t{-7}) : values[i];
    EXPECT_EQ((*rows[i].asList())[0], expected) << i;
  }
  // The list {1, 256, 511} keeps only its low bytes, {1, 0, 255}, and the int32 vector {1} becomes
  // its four raw bytes, {1, 0, 0, 0}.
  EXPECT_EQ(rows[std::size(values)],
            list({Value(std::vector<uint8_t>{1, 0, 255}), Value(std::vector<uint8_t>{1, 0, 0, 0})}));
  // true and false come back as the integers 1 and 0, not as booleans.
  EXPECT_EQ(rows[std::size(values) + 1], list({Value(int64_t{1}), Value(int64_t{0})}));
  // Text with U+0000 is also found by equality, so it was stored whole.
  auto found = query(id, "SELECT count(*) FROM v WHERE a = '" + std::string("a") + "' || char(0) || 'b'");
  // The count of 1 shows that the stored text includes the zero byte and the "b" after it.
  EXPECT_EQ(*found.value.find("rows"), list({list({Value(int64_t{1})})}));
  close(id);
}

// Insert answers the new row's id, or null when no row was added.
TEST_F(LiteDbPluginTest, InsertUpdateAndExecuteAnswers) {
  int64_t id = open(":memory:");
  ASSERT_TRUE(execute(id, "CREATE TABLE t (k PRIMARY KEY, v)").isSuccess());
  // The first row in an empty table gets row id 1.
  EXPECT_EQ(insert(id, "INSERT INTO t VALUES (1, 'a')").value, Value(int64_t{1}));
  // Ignored by its conflict clause: no change, no row id.
  EXPECT_EQ(insert(id, "INSERT OR IGNORE INTO t VALUES (1, 'b')").value, Value());
  // With "noResult" true the row is still inserted, but the answer is null.
  EXPECT_EQ(call("insert", map({{"id", Value(id)}, {"sql", Value("INSERT INTO t VALUES (2, 'c')")},
                               {"noResult", Value(true)}}))
                .value,
            Value());
  // update answers the number of rows the statement changed, as an int32.
  auto update = [&](const std::string& sql) {
    return call("update", map({{"id", Value(id)}, {"sql", Value(sql)}})).value;
  };
  // Both rows, keys 1 and 2, are changed.
  EXPECT_EQ(update("UPDATE t SET v = 'z'"), Value(int32_t{2}));
  // A WHERE clause that matches nothing answers 0.
  EXPECT_EQ(update("UPDATE t SET v = 'z' WHERE k = 9"), Value(int32_t{0}));
  // Each answer is its own statement's, never what the one before left in the connection.
  EXPECT_EQ(insert(id, "INSERT INTO t VALUES (3, 'd'), (4, 'e'), (5, 'f')").value, Value(int64_t{5}));
  EXPECT_EQ(update("CREATE INDEX t_v ON t (v)"), Value(int32_t{0}));
  EXPECT_EQ(update("PRAGMA user_version = 3"), Value(int32_t{0}));
  // An insert call whose statement adds no row answers null, even though the connection's last row
  // id is still set.
  EXPECT_EQ(insert(id, "CREATE TABLE u (w)").value, Value());
  EXPECT_EQ(insert(id, "UPDATE t SET v = 'y'").value, Value());
  // The last row id is still 5 from the three-row insert, so the null answers above are not a
  // reset id.
  EXPECT_EQ(*query(id, "SELECT last_insert_rowid()").value.find("rows"),
            list({list({Value(int64_t{5})})}));

  // A statement that yields a row does not run to completion.
  auto select = execute(id, "SELECT * FROM t");
  // execute expects the statement to finish in one step; a SELECT that returns rows is answered as
  // an error.
  ASSERT_TRUE(select.isError());
  EXPECT_EQ(select.error.code, "sqlite_error");
  // Error details always carry the SQL and the arguments; with no arguments sent, that is an empty
  // list.
  EXPECT_EQ(select.error.details, map({{"sql", Value("SELECT * FROM t")}, {"arguments", list({})}}));

  EXPECT_TRUE(execute(id, "PRAGMA litedb -- db_config_defensive_off").isSuccess());
  // A query that finds no rows answers an empty map, with no "columns" or "rows" keys.
  EXPECT_EQ(query(id, "SELECT * FROM t WHERE k = 99").value, Value(flutter::ValueMap{}));
  EXPECT_EQ(call("getPlatformVersion").value, Value("macOS Version 15.0"));
  // An unknown method gets the not-implemented answer, not an error.
  EXPECT_TRUE(call("noSuchMethod").isNotImplemented());
  close(id);

  // A call lent to the plug-in by reference, not handed over by the engine, goes the same way.
  auto plugin = std::make_shared<LiteDbPlugin>();
  // Answers reach the callback asynchronously, so they are collected here and awaited below.
  std::vector<FlutterMethodResponse> answers;
  for (const char* method : {"getPlatformVersion", "query", "noSuchMethod"}) {
    // Each call reuses the closed id, so the query must answer database_closed while the other two
    // methods ignore the arguments.
    plugin->handleMethodCall(
        FlutterMethodCall{method, map({{"id", Value(id)}, {"sql", Value("SELECT 1")}})},
        FlutterResult([&answers](FlutterMethodResponse answer) {
          answers.push_back(std::move(answer));
        }));
  }
  // runUntil pumps the main queue until all three answers have arrived.
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(std::get<Value>(answers[0]), Value("macOS Version 15.0"));
  EXPECT_EQ(std::get<FlutterError>(answers[1]).message, "database_closed");
  EXPECT_TRUE(std::holds_alternative<FlutterMethodNotImplementedType>(answers[2]));
}

// Errors name SQLite's extended result code and carry the statement and arguments that failed.
TEST_F(LiteDbPluginTest, ErrorsCarryExtendedCodesAndTheStatement) {
  int64_t id = open(":memory:");
  ASSERT_TRUE(execute(id, "CREATE TABLE t (k PRIMARY KEY)").isSuccess());
  ASSERT_TRUE(insert(id, "INSERT INTO t VALUES (?)", list({Value(int32_t{1})})).isSuccess());
  // The second insert of key 1 breaks the primary key.
  auto duplicate = insert(id, "INSERT INTO t VALUES (?)", list({Value(int32_t{1})}));
  ASSERT_TRUE(duplicate.isError());
  EXPECT_EQ(duplicate.error.code, "sqlite_error");
  // SQLITE_CONSTRAINT_PRIMARYKEY, not the bare SQLITE_CONSTRAINT.
  EXPECT_NE(duplicate.error.message->find("Code=1555"), std::string::npos) << *duplicate.error.message;
  // The message also includes SQLite's own error text.
  EXPECT_NE(duplicate.error.message->find("UNIQUE constraint failed"), std::string::npos);
  // The arguments come back in details as they were sent, still an int32.
  EXPECT_EQ(duplicate.error.details, map({{"sql", Value("INSERT INTO t VALUES (?)")},
                                          {"arguments", list({Value(int32_t{1})})}}));

  // A statement that fails to prepare is reported with SQLite's syntax message.
  auto syntax = query(id, "SELEC nonsense");
  ASSERT_TRUE(syntax.isError());
  EXPECT_NE(syntax.error.message->find("syntax error"), std::string::npos);
  close(id);
}

// While a transaction has an owner, calls without the owner's id wait until the owner ends it.
TEST_F(LiteDbPluginTest, TransactionGateHoldsOthersBackUntilTheOwnerEnds) {
  int64_t id = open(":memory:");
  ASSERT_TRUE(execute(id, "CREATE TABLE t (v)").isSuccess());
  // The "transactionId" key has to be present for a transaction to begin; a null value asks for a
  // new id, and the first one is 1.
  auto begin = call("execute", map({{"id", Value(id)}, {"sql", Value("BEGIN")},
                                    {"inTransaction", Value(true)}, {"transactionId", Value()}}));
  ASSERT_TRUE(begin.isSuccess()) << begin.describe();
  EXPECT_EQ(begin.value, map({{"transactionId", Value(int32_t{1})}}));

  // A call with no transactionId waits at the gate.
  auto held_first = callAsync("insert", map({{"id", Value(id)},
                                             {"sql", Value("INSERT INTO t VALUES ('first')")}}));
  // A call carrying another id, 7, waits as well.
  auto held_second = callAsync("insert", map({{"id", Value(id)},
                                              {"sql", Value("INSERT INTO t VALUES ('second')")},
                                              {"transactionId", Value(int32_t{7})}}));
  // -1, batches and the owner's own calls pass the gate.
  EXPECT_TRUE(insert(id, "INSERT INTO t VALUES ('anyone')", Value(), Value(int32_t{-1})).isSuccess());
  // A batch passes the gate without an id.
  EXPECT_TRUE(call("batch", map({{"id", Value(id)},
                                 {"operations", list({map({{"method", Value("execute")},
                                                           {"sql", Value("SELECT 1 WHERE 0")}})})}}))
                  .isSuccess());
  // The owner's query sees only the row from the -1 insert, because both held inserts are still
  // waiting.
  auto owner = query(id, "SELECT count(*) FROM t", Value("transactionId"), Value(int32_t{1}));
  EXPECT_EQ(*owner.value.find("rows"), list({list({Value(int64_t{1})})}));
  // After the pending messages are drained, both held calls are still unanswered, so they are held
  // back rather than only slow.
  dart.drain();
  EXPECT_FALSE(held_first.ready());
  EXPECT_FALSE(held_second.ready());

  // The owner's COMMIT opens the gate, and the held calls run in the order they were sent.
  auto end = call("execute", map({{"id", Value(id)}, {"sql", Value("COMMIT")},
                                  {"inTransaction", Value(false)}, {"transactionId", Value(int32_t{1})}}));
  ASSERT_TRUE(end.isSuccess()) << end.describe();
  // The held inserts run after the -1 insert, which took row id 1, so they get 2 and 3.
  EXPECT_EQ(held_first.wait().value, Value(int64_t{2}));
  EXPECT_EQ(held_second.wait().value, Value(int64_t{3}));
  // Row order matches run order: the call that passed the gate comes first, then the two that
  // waited.
  auto order = query(id, "SELECT v FROM t ORDER BY rowid");
  EXPECT_EQ(*order.value.find("rows"),
            list({list({Value("anyone")}), list({Value("first")}), list({Value("second")})}));

  // Without a "transactionId" key nothing begins.
  EXPECT_EQ(call("execute", map({{"id", Value(id)}, {"sql", Value("SELECT 1 WHERE 0")},
                                 {"inTransaction", Value(true)}}))
                .value,
            Value());
  // This execute has no "transactionId" key, so it begins no transaction and its answer has no new
  // id.
  close(id);
}

// A BEGIN that fails leaves the gate open, but a COMMIT that fails keeps the transaction owned.
TEST_F(LiteDbPluginTest, FailedBeginFreesTheDatabaseAndFailedEndKeepsItOwned) {
  int64_t id = open(":memory:");
  // BEGIN is sent with invalid SQL, so it fails to prepare.
  auto failed = call("execute", map({{"id", Value(id)}, {"sql", Value("BEGIN nonsense")},
                                     {"inTransaction", Value(true)}, {"transactionId", Value()}}));
  ASSERT_TRUE(failed.isError());
  // The insert runs at once, which shows the failed BEGIN left no owner.
  EXPECT_TRUE(insert(id, "SELECT 1 WHERE 0").isSuccess());  // not held back
  auto begin = call("execute", map({{"id", Value(id)}, {"sql", Value("BEGIN")},
                                    {"inTransaction", Value(true)}, {"transactionId", Value()}}));
  // The failed BEGIN still used an id, so the next transaction gets 2, not 1.
  EXPECT_EQ(begin.value, map({{"transactionId", Value(int32_t{2})}}));

  // This COMMIT fails, and the database stays owned by transaction 2.
  auto failed_end = call("execute", map({{"id", Value(id)}, {"sql", Value("COMMIT nonsense")},
                                         {"inTransaction", Value(false)},
                                         {"transactionId", Value(int32_t{2})}}));
  ASSERT_TRUE(failed_end.isError());
  // An insert without the owner's id now waits at the gate.
  auto waiting = callAsync("insert", map({{"id", Value(id)}, {"sql", Value("SELECT 1 WHERE 0")}}));
  dart.drain();
  // It is still unanswered after draining, so the failed end did not release the gate.
  EXPECT_FALSE(waiting.ready());
  // Closing answers what is still held back.
  EXPECT_TRUE(close(id).isSuccess());
  // Closing the database answers the held call with sqlite_error and "database_closed".
  auto answer = waiting.wait();
  ASSERT_TRUE(answer.isError());
  EXPECT_EQ(answer.error, (FlutterError{"sqlite_error", "database_closed", Value()}));
}

// A batch can end SQLite's transaction while the gate still has an owner.
TEST_F(LiteDbPluginTest, AnEndThatFindsTheTransactionAlreadyOverFreesTheDatabase) {
  int64_t id = open(":memory:");
  ASSERT_TRUE(execute(id, "CREATE TABLE t (v)").isSuccess());
  auto begin = call("execute", map({{"id", Value(id)},
                                    {"sql", Value("BEGIN")},
                                    {"inTransaction", Value(true)},
                                    {"transactionId", Value()}}));
  // Transaction 1 now owns the gate.
  ASSERT_TRUE(begin.isSuccess()) << begin.describe();
  // A batch ends SQLite's transaction behind the owner's back.
  ASSERT_TRUE(call("batch",
                   map({{"id", Value(id)},
                        {"operations",
                         list({map({{"method", Value("execute")}, {"sql", Value("ROLLBACK")}})})}}))
                  .isSuccess());
  // The owner has not ended its transaction, so this insert waits even though SQLite no longer has
  // a transaction open.
  auto waiting =
      callAsync("insert", map({{"id", Value(id)}, {"sql", Value("INSERT INTO t VALUES (1)")}}));
  dart.drain();
  EXPECT_FALSE(waiting.ready());
  // The owner's end fails, as there is nothing to commit, yet the transaction is over.
  auto end = call("execute", map({{"id", Value(id)},
                                  {"sql", Value("COMMIT")},
                                  {"inTransaction", Value(false)},
                                  {"transactionId", Value(int32_t{1})}}));
  // The COMMIT fails because no transaction is open, yet it still releases the gate.
  EXPECT_TRUE(end.isError());
  // The held insert then runs, as the first row, with id 1.
  EXPECT_EQ(waiting.wait().value, Value(int64_t{1}));
  close(id);
}

// With cursorPageSize set, a query answers one page and a cursor id when more rows may follow;
// queryCursorNext pages from there.
TEST_F(LiteDbPluginTest, CursorsPageThroughResults) {
  // numbers(25) gives a table n whose values v start at 1, since the second page below begins at
  // 11.
  int64_t id = numbers(25);
  auto first = query(id, "SELECT v FROM n ORDER BY v", Value("cursorPageSize"), Value(int32_t{10}));
  ASSERT_TRUE(first.isSuccess()) << first.describe();
  // A first page of 10 out of 25 rows.
  EXPECT_EQ(rowCount(first), 10u);
  auto cursor = cursorOf(first);
  ASSERT_TRUE(cursor.has_value());
  // The next page keeps the same cursor id.
  auto second = next(id, static_cast<int32_t>(*cursor));
  EXPECT_EQ(rowCount(second), 10u);
  EXPECT_EQ(cursorOf(second), cursor);
  // The second page continues where the first stopped, at 11.
  EXPECT_EQ((*second.value.find("rows")->asList())[0], list({Value(int64_t{11})}));
  auto third = next(id, static_cast<int32_t>(*cursor));
  // The last 5 rows come without a cursor, because the step after them reached the end and the
  // cursor was closed.
  EXPECT_EQ(rowCount(third), 5u);
  EXPECT_FALSE(cursorOf(third).has_value());
  // Once the cursor is closed, its id answers "Cursor not found".
  auto gone = next(id, static_cast<int32_t>(*cursor));
  EXPECT_EQ(gone.error, (FlutterError{"sqlite_error", "Cursor not found", Value()}));

  // Fewer rows than a page: no cursor is kept.
  EXPECT_FALSE(cursorOf(query(id, "SELECT v FROM n WHERE v < 4", Value("cursorPageSize"),
                              Value(int32_t{10})))
                   .has_value());
  // A page far larger than any table costs only the rows it holds.
  auto all = query(id, "SELECT v FROM n", Value("cursorPageSize"),
                   Value(std::numeric_limits<int32_t>::max()));
  // A page size of INT32_MAX returns just the 25 rows and no cursor.
  ASSERT_TRUE(all.isSuccess()) << all.describe();
  EXPECT_EQ(rowCount(all), 25u);
  EXPECT_FALSE(cursorOf(all).has_value());
  close(id);
}

// With 20 rows and a page size of 10, the second page is full, so the end is not yet known and the
// cursor stays open.
TEST_F(LiteDbPluginTest, CursorEndingOnAPageBoundaryAndCancel) {
  int64_t id = numbers(20);
  auto first = query(id, "SELECT v FROM n", Value("cursorPageSize"), Value(int32_t{10}));
  auto cursor = static_cast<int32_t>(*cursorOf(first));
  auto second = next(id, cursor);
  EXPECT_EQ(rowCount(second), 10u);
  // The second page still carries the cursor.
  EXPECT_EQ(cursorOf(second), cursor);
  // The next call finds no rows left and answers an empty map, closing the cursor.
  EXPECT_EQ(next(id, cursor).value, Value(flutter::ValueMap{}));
  // Now the cursor is gone, so a further call fails.
  EXPECT_TRUE(next(id, cursor).isError());

  // Cancelling answers null and closes the cursor; later calls on it fail.
  auto other = query(id, "SELECT v FROM n", Value("cursorPageSize"), Value(int32_t{3}));
  auto other_cursor = static_cast<int32_t>(*cursorOf(other));
  EXPECT_EQ(next(id, other_cursor, true).value, Value());
  EXPECT_TRUE(next(id, other_cursor).isError());
  // Cancelling an id that was never handed out also answers null, not an error.
  EXPECT_EQ(next(id, 12345, true).value, Value());
  // A cursor still open when its database closes goes first, cleanly.
  ASSERT_TRUE(cursorOf(query(id, "SELECT v FROM n", Value("cursorPageSize"), Value(int32_t{3}))));
  // Closing the database also closes its open cursor, and the close still succeeds.
  EXPECT_TRUE(close(id).isSuccess());
}

// Page size and cursor id can be int32 or int64; any other type, or an id that does not fit in 32
// bits, is bad_param.
TEST_F(LiteDbPluginTest, CursorArgumentsAreIntegersOfEitherWidthAndNothingElse) {
  int64_t id = numbers(25);
  // An int64 page size of 5 works, so the first page holds rows 1 to 5.
  auto first = query(id, "SELECT v FROM n", Value("cursorPageSize"), Value(int64_t{5}));
  EXPECT_EQ(rowCount(first), 5u);
  const int64_t cursor = *cursorOf(first);
  auto page = [&](Value cursor_id, Value cancel) {
    return call("queryCursorNext",
                map({{"id", Value(id)}, {"cursorId", cursor_id}, {"cancel", cancel}}));
  };
  // An int64 cursor id gives the next 5 rows, 6 to 10.
  EXPECT_EQ(rowCount(page(Value(cursor), Value(false))), 5u) << "an int64 cursor id";
  // Neither a double, a text, an id past 32 bits nor a numeric "cancel" reaches the cursor.
  for (const auto& [cursor_id, cancel] :
       std::vector<std::pair<Value, Value>>{{Value(static_cast<double>(cursor)), Value(false)},
                                            {Value("1"), Value(false)},
                                            {Value((int64_t{1} << 32) + cursor), Value(true)},
                                            {Value(cursor), Value(int32_t{1})}}) {
    // Each bad argument is refused before the cursor is touched: the cursor still holds rows 11 to
    // 15 below.
    EXPECT_EQ(page(cursor_id, cancel).error.code, "bad_param") << cursor_id.debugString();
  }
  // A page size of 10.0 is refused, even though it is a whole number.
  EXPECT_EQ(query(id, "SELECT v FROM n", Value("cursorPageSize"), Value(10.0)).error.code,
            "bad_param");
  // A null "cancel" counts as not cancelling, so this call gives rows 11 to 15.
  EXPECT_EQ(rowCount(page(Value(cursor), Value())), 5u);
  // A real cancel answers null and closes the cursor.
  EXPECT_EQ(page(Value(cursor), Value(true)).value, Value());
  EXPECT_EQ(page(Value(cursor), Value(false)).error,
            (FlutterError{"sqlite_error", "Cursor not found", Value()}));
  close(id);
}

// A step that fails partway through a page fails the whole call, instead of returning the rows
// read so far.
TEST_F(LiteDbPluginTest, AStepFailingMidPageIsAnErrorNotAShortPage) {
  int64_t id = numbers(30);
  // abs() of the smallest integer overflows when the step reaches row 15.
  const std::string sql =
      "SELECT CASE WHEN v = 15 THEN abs(-9223372036854775807 - 1) ELSE v END FROM n";
  // Without paging, the failure at row 15 fails the whole query, with the SQL in its details.
  auto whole = query(id, sql);
  ASSERT_TRUE(whole.isError());
  EXPECT_NE(whole.error.message->find("integer overflow"), std::string::npos);
  EXPECT_EQ(whole.error.details, map({{"sql", Value(sql)}, {"arguments", list({})}}));

  // The first page of 10 never reaches row 15, so it succeeds.
  auto first = query(id, sql, Value("cursorPageSize"), Value(int32_t{10}));
  ASSERT_TRUE(first.isSuccess());
  auto cursor = static_cast<int32_t>(*cursorOf(first));
  // The second page would hold rows 11 to 20, and it fails at row 15 rather than answering rows 11
  // to 14.
  auto failed = next(id, cursor);
  ASSERT_TRUE(failed.isError());
  EXPECT_EQ(failed.error.code, "sqlite_error");
  EXPECT_EQ(failed.error.details, map({{"sql", Value(sql)}, {"arguments", list({})}}));
  // The failed step closed the cursor.
  EXPECT_EQ(next(id, cursor).error.message, "Cursor not found");
  close(id);
}

// Too few arguments is an error; extra arguments are ignored.
TEST_F(LiteDbPluginTest, QueryThatCannotBindIsAnError) {
  int64_t id = open(":memory:");
  auto missing = call("query", map({{"id", Value(id)}, {"sql", Value("SELECT ?, ?")},
                                    {"arguments", list({Value(int32_t{1})})}}));
  ASSERT_TRUE(missing.isError());
  EXPECT_EQ(missing.error.code, "sqlite_error");
  // The message names the number of parameters, 2, that needed values.
  EXPECT_NE(missing.error.message->find("2 parameters"), std::string::npos);
  // Values beyond the parameters are ignored.
  auto extra = call("query", map({{"id", Value(id)}, {"sql", Value("SELECT ?")},
                                  {"arguments", list({Value(int32_t{1}), Value(int32_t{2})})}}));
  // Only the first argument is bound; the second is dropped without an error.
  EXPECT_EQ(*extra.value.find("rows"), list({list({Value(int64_t{1})})}));
  close(id);
}

// A change with RETURNING runs to the end and is answered like the same change without RETURNING.
TEST_F(LiteDbPluginTest, StatementsThatChangeDataRunToTheEndAndAreAnsweredAsSuch) {
  int64_t id = open(folder.file("returning.db"));
  ASSERT_TRUE(execute(id, "CREATE TABLE t (a INTEGER PRIMARY KEY, b)").isSuccess());
  // The change is made by the first step: answering an error would invite a duplicating retry.
  EXPECT_EQ(insert(id, "INSERT INTO t VALUES (5, 6) RETURNING a").value, Value(int64_t{5}));
  // update answers the change count, 1, not the returned key.
  EXPECT_EQ(
      call("update", map({{"id", Value(id)}, {"sql", Value("UPDATE t SET b = 7 RETURNING a")}}))
          .value,
      Value(int32_t{1}));
  // execute accepts a RETURNING statement and steps through both rows it returns.
  EXPECT_TRUE(execute(id, "INSERT INTO t VALUES (6, 0), (7, 0) RETURNING *").isSuccess());
  auto batch =
      call("batch", map({{"id", Value(id)},
                         {"operations", list({map({{"method", Value("insert")},
                                                   {"sql", Value("INSERT INTO t VALUES (8, 0) "
                                                                 "RETURNING a")}})})}}));
  // In a batch, the insert result is the new row id, 8, wrapped in a map under "result".
  EXPECT_EQ(batch.value, list({map({{"result", Value(int64_t{8})}})}));
  // Reading is still refused where a change is expected, and nothing was changed by it.
  auto select = execute(id, "SELECT a FROM t");
  // Code=100 is SQLITE_ROW: the SELECT returned a row where execute expects the statement to
  // finish.
  ASSERT_TRUE(select.isError());
  EXPECT_NE(select.error.message->find("Code=100"), std::string::npos);
  // Four rows, keys 5 to 8; the refused SELECT changed nothing.
  EXPECT_EQ(*query(id, "SELECT count(*) FROM t").value.find("rows"),
            list({list({Value(int64_t{4})})}));
  // No statement is left open to keep the table locked.
  EXPECT_TRUE(execute(id, "DROP TABLE t").isSuccess());
  // The DROP TABLE above succeeded, which shows no RETURNING statement was left open on the table.
  close(id);
}

// Text that holds more than one statement, or none, is refused before any of it runs.
TEST_F(LiteDbPluginTest, SqlTextIsOneStatementOrAClearError) {
  int64_t id = open(":memory:");
  ASSERT_TRUE(execute(id, "CREATE TABLE t (a, b)").isSuccess());
  const std::string two = "INSERT INTO t VALUES (1, 2); INSERT INTO t VALUES (3, 4)";
  // A zero byte hides a second statement after the first; it is refused like two statements would
  // be.
  const std::string hidden =
      "INSERT INTO t VALUES (1, 2)" + std::string(1, '\0') + "; DROP TABLE t";
  // Every single-statement method refuses both texts with a message containing "The SQL " and the
  // text in details.
  for (const std::string& sql : {two, hidden}) {
    for (const char* method : {"execute", "insert", "update", "query"}) {
      auto reply = call(method, map({{"id", Value(id)}, {"sql", Value(sql)}}));
      ASSERT_TRUE(reply.isError()) << method;
      EXPECT_EQ(reply.error.code, "sqlite_error");
      EXPECT_NE(reply.error.message->find("The SQL "), std::string::npos) << *reply.error.message;
      EXPECT_EQ(reply.error.details, map({{"sql", Value(sql)}, {"arguments", list({})}}));
    }
    // A batch entry holding such text makes the batch fail as well.
    auto batch = call(
        "batch",
        map({{"id", Value(id)},
             {"operations", list({map({{"method", Value("execute")}, {"sql", Value(sql)}})})}}));
    EXPECT_TRUE(batch.isError());
  }
  // Refused before anything ran.
  EXPECT_EQ(*query(id, "SELECT count(*) FROM t").value.find("rows"),
            list({list({Value(int64_t{0})})}));

  // Blanks, comments and stray semicolons after the statement are not statements.
  for (const char* sql : {"SELECT 1;", "SELECT 1; -- done\n", "SELECT 1;; /* c */ ;  "}) {
    // Only whitespace, comments and semicolons after the statement are allowed and ignored.
    EXPECT_TRUE(query(id, sql).isSuccess()) << sql;
  }
  // No statement at all is an error that says so.
  for (const char* sql : {"", "   ", "-- only a comment", ";"}) {
    // Empty text, blanks, a lone comment or a lone semicolon are each refused with "holds no
    // statement".
    for (const char* method : {"execute", "query"}) {
      auto reply = call(method, map({{"id", Value(id)}, {"sql", Value(sql)}}));
      ASSERT_TRUE(reply.isError()) << method << " '" << sql << "'";
      EXPECT_NE(reply.error.message->find("holds no statement"), std::string::npos)
          << *reply.error.message;
    }
  }
  close(id);
}

// Names, text and constraint names that are not valid UTF-8 are sent with each bad part replaced
// by U+FFFD.
TEST_F(LiteDbPluginTest, TextThatIsNotUtf8IsRepairedBeforeItIsSent) {
  // Another program wrote names and text that are not UTF-8.
  std::string path = folder.file("bytes.db");
  // A raw connection writes the bad bytes directly, without going through the plug-in.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(raw,
                   "CREATE TABLE t (\"n\xff\" TEXT, x CONSTRAINT \"c\xfe\" CHECK (x IS NULL));"
                   "INSERT INTO t VALUES (CAST(x'ff41' AS TEXT), NULL);",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(raw);

  int64_t id = open(path);
  auto page = query(id, "SELECT * FROM t");
  ASSERT_TRUE(page.isSuccess()) << page.describe();
  // The bad byte in the column name is replaced, and the valid part of the name is kept.
  EXPECT_EQ(*page.value.find("columns"), list({Value("n\uFFFD"), Value("x")}));
  EXPECT_EQ(*page.value.find("rows"), list({list({Value("\uFFFDA"), Value()})}));
  // Each maximal ill-formed part becomes one U+FFFD; what is well formed stays.
  auto repaired = query(id,
                        "SELECT CAST(x'e282' AS TEXT) || 'z', CAST(x'c0af' AS TEXT), "
                        "CAST(x'eda080' AS TEXT), CAST(x'c3a9f4908080' AS TEXT)",
                        Value("cursorPageSize"), Value(int32_t{1}));
  // The number of U+FFFD characters in each value is the number of maximal ill-formed parts, and
  // the well-formed é stays.
  EXPECT_EQ(*repaired.value.find("rows"),
            list({list({Value("\uFFFDz"), Value("\uFFFD\uFFFD"), Value("\uFFFD\uFFFD\uFFFD"),
                        Value("\u00E9\uFFFD\uFFFD\uFFFD\uFFFD")})}));
  // The CHECK constraint fails, and its name, which has a bad byte, appears in the message.
  auto refused = insert(id, "INSERT INTO t VALUES ('a', 1)");
  ASSERT_TRUE(refused.isError());
  // The message is valid UTF-8, with the bad byte in the name replaced.
  EXPECT_TRUE(foundation::isValidUtf8(*refused.error.message)) << *refused.error.message;
  EXPECT_NE(refused.error.message->find("c\uFFFD"), std::string::npos) << *refused.error.message;
  close(id);
}

// A batch stops at the first failing entry unless continueOnError is set; entries that ran before
// it stay applied.
TEST_F(LiteDbPluginTest, BatchesRunInOrderWithOrWithoutResults) {
  int64_t id = open(":memory:");
  ASSERT_TRUE(execute(id, "CREATE TABLE t (k PRIMARY KEY)").isSuccess());
  auto entry = [](const char* method, const char* sql) {
    return map({{"method", Value(method)}, {"sql", Value(sql)}});
  };
  auto operations = list({entry("insert", "INSERT INTO t VALUES (1)"),
                          entry("insert", "INSERT INTO t VALUES (1)"),
                          entry("query", "SELECT k FROM t")});
  // The second insert of key 1 fails, and the batch's error details name that statement.
  auto stops = call("batch", map({{"id", Value(id)}, {"operations", operations}}));
  ASSERT_TRUE(stops.isError());
  EXPECT_EQ(stops.error.details, map({{"sql", Value("INSERT INTO t VALUES (1)")}, {"arguments", list({})}}));

  auto goes_on = call("batch", map({{"id", Value(id)}, {"operations", operations},
                                    {"continueOnError", Value(true)}}));
  // The row from the first batch's first entry is still there, so both inserts now fail and only
  // the query succeeds.
  ASSERT_TRUE(goes_on.isSuccess());
  const auto& results = *goes_on.value.asList();
  ASSERT_EQ(results.size(), 3u);
  // With continueOnError, each failed entry is a map under "error" holding "code" and "data".
  EXPECT_EQ(*results[0].find("error")->find("code"), Value("sqlite_error"));
  EXPECT_EQ(*results[1].find("error")->find("data"),
            map({{"sql", Value("INSERT INTO t VALUES (1)")}, {"arguments", list({})}}));
  // The query entry runs after the errors and sees the single row.
  EXPECT_EQ(*results[2].find("result")->find("rows"), list({list({Value(int64_t{1})})}));

  // With noResult also set, the batch still runs but answers null.
  EXPECT_EQ(call("batch", map({{"id", Value(id)}, {"operations", operations},
                               {"continueOnError", Value(true)}, {"noResult", Value(true)}}))
                .value,
            Value());
  // The unsupported method stops the batch with bad_param.
  auto unsupported = call("batch", map({{"id", Value(id)},
                                        {"operations", list({entry("execute", "DELETE FROM t"),
                                                             entry("delete", "x")})}}));
  EXPECT_EQ(unsupported.error, (FlutterError{"bad_param", "Batch method 'delete' not supported", Value()}));
  // The count is 0, so the DELETE before the unsupported entry had run.
  EXPECT_EQ(*query(id, "SELECT count(*) FROM t").value.find("rows"), list({list({Value(int64_t{0})})}));
  close(id);
}

// Calls on one database run in the order they were sent, and a close runs after every call sent
// before it.
TEST_F(LiteDbPluginTest, CallsRunInTheOrderTheyWereSent) {
  int64_t id = open(":memory:");
  ASSERT_TRUE(execute(id, "CREATE TABLE t (v)").isSuccess());
  std::vector<flutter::testing::TestDartSide::PendingCall> pending;
  // 200 inserts are sent without waiting for any answer.
  for (int32_t i = 0; i < 200; ++i) {
    pending.push_back(callAsync("insert", map({{"id", Value(id)},
                                               {"sql", Value("INSERT INTO t VALUES (?)")},
                                               {"arguments", list({Value(i)})}})));
  }
  auto closing = callAsync("closeDatabase", map({{"id", Value(id)}}));
  // This call is sent after the close, so it must find the database closed.
  auto late = callAsync("insert", map({{"id", Value(id)}, {"sql", Value("SELECT 1")}}));
  // Insert i gets row id i + 1, which shows the inserts ran in the order sent.
  for (int32_t i = 0; i < 200; ++i) EXPECT_EQ(pending[i].wait().value, Value(int64_t{i + 1}));
  EXPECT_TRUE(closing.wait().isSuccess());
  EXPECT_EQ(late.wait().error, (FlutterError{"sqlite_error", "database_closed", Value()}));
}

// A busy database is retried until the lock frees or about two seconds pass.
TEST_F(LiteDbPluginTest, BusyDatabaseIsRetriedUntilFreeOrTwoSeconds) {
  std::string path = folder.file("busy.db");
  int64_t id = open(path);
  ASSERT_TRUE(execute(id, "CREATE TABLE t (v)").isSuccess());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // The other connection holds an exclusive lock, so the plug-in's insert finds the database busy.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto waiting = callAsync("insert", map({{"id", Value(id)}, {"sql", Value("INSERT INTO t VALUES (1)")}}));
  // The lock is released 300 ms later on the main queue, which is within the retry window.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 300 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                 [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
  // The insert waited and then succeeded, as the first row.
  EXPECT_EQ(waiting.wait().value, Value(int64_t{1}));

  // This time the lock is never released during the call.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto started = std::chrono::steady_clock::now();
  auto gives_up = insert(id, "INSERT INTO t VALUES (2)");
  // The call gives up only after about two seconds; 1900 ms leaves room for timer slack.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
  ASSERT_TRUE(gives_up.isError());
  // Code=5 is SQLITE_BUSY.
  EXPECT_NE(gives_up.error.message->find("Code=5 "), std::string::npos) << *gives_up.error.message;
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);

  // A reader keeps the change from committing: it waits once, then is undone without a wait.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM t", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Log capture counts how many times the insert logged that it was waiting.
  foundation::testing::setLogCapture(true);
  EXPECT_TRUE(insert(id, "INSERT INTO t VALUES (3)").isError());
  size_t waits = 0;
  for (const auto& line : foundation::testing::takeLogLines()) {
    waits += line.find("Database busy (") != std::string::npos ? 1 : 0;
  }
  foundation::testing::setLogCapture(false);
  // It waited only once before the change was undone, not for the full retry window.
  EXPECT_EQ(waits, 1u);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  // Only row 1 is stored; the failed inserts 2 and 3 left nothing behind.
  EXPECT_EQ(*query(id, "SELECT count(*) FROM t").value.find("rows"),
            list({list({Value(int64_t{1})})}));
  sqlite3_close(other);
  close(id);
}

// deleteDatabase removes the database file and its -wal, -shm and -journal files.
TEST_F(LiteDbPluginTest, DeleteRemovesTheFileAndItsCompanionsButNothingElse) {
  std::string path = folder.file("gone.db");
  int64_t id = open(path, true);
  ASSERT_TRUE(execute(id, "CREATE TABLE t (v)").isSuccess());
  // Each companion file is created with one byte so that its removal can be checked.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::ofstream(path + suffix) << "x";
  }
  // Directories named keep.db and keep.db-wal do not match the path being deleted.
  std::filesystem::create_directory(folder.file("keep.db"));
  std::filesystem::create_directory(folder.file("keep.db-wal"));

  // The open single instance is closed first, then its files go.
  EXPECT_TRUE(call("deleteDatabase", map({{"path", Value(path)}})).isSuccess());
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(std::filesystem::exists(path + suffix)) << suffix;
  }
  // The delete also closed the open single-instance connection.
  EXPECT_EQ(execute(id, "SELECT 1").error.message, "database_closed");
  // Deleting a path that never existed succeeds.
  EXPECT_TRUE(call("deleteDatabase", map({{"path", Value(folder.file("never.db"))}})).isSuccess());
  // A link goes, never what it names.
  const std::string linked = folder.file("linked.db");
  std::ofstream(linked) << "x";
  // The journal is a symlink to /dev/null; the delete must remove the link and leave its target
  // alone.
  std::filesystem::create_symlink("/dev/null", linked + "-journal");
  EXPECT_TRUE(call("deleteDatabase", map({{"path", Value(linked)}})).isSuccess());
  // symlink_status checks the link itself and does not follow it to its target.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(linked + "-journal")));
  EXPECT_TRUE(std::filesystem::exists("/dev/null"));
}

// A path, or a companion of it, that is not a regular file makes the delete fail with fs_error,
// and nothing is removed.
TEST_F(LiteDbPluginTest, DeleteRefusesWhatIsNotAFileAndRemovesNothing) {
  auto expectRefused = [&](const std::string& path) {
    auto reply = call("deleteDatabase", map({{"path", Value(path)}}));
    ASSERT_TRUE(reply.isError()) << path;
    EXPECT_EQ(reply.error.code, "fs_error");
    ASSERT_TRUE(reply.error.message.has_value());
    EXPECT_NE(reply.error.message->find("is not a regular file"), std::string::npos)
        << *reply.error.message;
  };
  // A directory, a pipe, or a pipe in a companion's place: nothing is removed, nothing opened.
  std::filesystem::create_directory(folder.file("keep.db"));
  // A directory at the database path is refused and kept.
  expectRefused(folder.file("keep.db"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("keep.db")));
  const std::string pipe = folder.file("pipe.db");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A fifo at the path is refused and is neither removed nor opened.
  expectRefused(pipe);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  // databaseExists still says true for the fifo, since it checks only that something is at the
  // path.
  EXPECT_TRUE(call("databaseExists", map({{"path", Value(pipe)}})).value == Value(true));
  // For each companion in turn, a fifo in that companion's place stops the whole delete.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string path = folder.file(std::string("companion") + suffix + ".db");
    // Each pass uses its own database, created with a table so the main file is real.
    int64_t id = open(path, true);
    ASSERT_TRUE(execute(id, "CREATE TABLE t (v)").isSuccess());
    ASSERT_EQ(::mkfifo((path + suffix).c_str(), 0600), 0);
    expectRefused(path);
    // The main file survives the refused delete.
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << suffix;
    EXPECT_TRUE(std::filesystem::is_fifo(path + suffix)) << suffix;
    // Once the pipe is gone the database goes too, and success means it is gone.
    std::filesystem::remove(path + suffix);
    // With the fifo gone, the same delete succeeds, and databaseExists confirms the file is gone.
    EXPECT_TRUE(call("deleteDatabase", map({{"path", Value(path)}})).isSuccess());
    EXPECT_EQ(call("databaseExists", map({{"path", Value(path)}})).value, Value(false));
  }
}

// Every path-taking method refuses paths that are not absolute, so nothing relative to the working
// directory is read, made or removed.
TEST_F(LiteDbPluginTest, PathsMustBeAbsoluteSoTheWorkingDirectoryIsNeverTouched) {
  std::string cwd = folder.file("started-here");
  // The working directory is filled with files whose names a relative path or a companion could
  // hit.
  std::filesystem::create_directory(cwd);
  const char* present[] = {"-shm", "-wal", "-journal", "rel.db"};
  for (const char* name : present) std::ofstream(cwd + "/" + name) << "x";
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  // Empty, relative, dot, nested, "file:" and "~" paths are each refused by all three methods with
  // bad_param.
  for (const char* path : {"", "rel.db", "./rel.db", "sub/new.db", "file:rel.db", "~/x.db"}) {
    for (const char* method : {"openDatabase", "deleteDatabase", "databaseExists"}) {
      auto reply = call(method, map({{"path", Value(path)}}));
      EXPECT_EQ(reply.error.code, "bad_param") << method << " '" << path << "'";
    }
  }
  // A relative parent folder is refused as well.
  auto folder_reply =
      call("darwinCreateUnprotectedFolder", map({{"parent", Value("made")}, {"name", Value("x")}}));
  EXPECT_EQ(folder_reply.error.code, "bad_param");
  // The previous working directory is restored before the directory is checked, so later tests are
  // not affected.
  std::filesystem::current_path(previous);

  // The directory still holds exactly the four regular files: nothing was created or removed
  // there.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cwd)) {
    ++entries;
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
  }
  EXPECT_EQ(entries, std::size(present));
}

// A path opens as a database only if it is a regular file that is real storage.
TEST_F(LiteDbPluginTest, OnlyRegularFilesOpenAsDatabases) {
  std::string pipe = folder.file("pipe.db");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Holding the other end keeps a blocking open from hanging this test when it fails.
  libsystem::UniqueFd writer(::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(writer);
  // Both writable and read-only opens of the fifo fail with "open_failed".
  for (bool read_only : {false, true}) {
    auto reply = call("openDatabase", map({{"path", Value(pipe)}, {"readOnly", Value(read_only)}}));
    EXPECT_EQ(reply.error, (FlutterError{"sqlite_error", "open_failed " + pipe, Value()}))
        << read_only;
  }
  // A companion file SQLite reads on its own is checked when SQLite opens it: the first
  // statement that needs it fails.
  std::string db = folder.file("main.db");
  int64_t id = open(db);
  ASSERT_TRUE(execute(id, "CREATE TABLE t (v)").isSuccess());
  ASSERT_TRUE(close(id).isSuccess());
  // A fifo is put where the journal goes after the database has been created normally.
  ASSERT_EQ(::mkfifo((db + "-journal").c_str(), 0600), 0);
  // The open itself succeeds; the first statement that reads the journal fails.
  id = open(db);
  auto companion = query(id, "SELECT * FROM t");
  EXPECT_EQ(companion.error.code, "sqlite_error") << companion.describe();
  close(id);
  // Closing the writer end once the fifo tests are over.
  writer.reset();

  // The kernel's files pass for regular ones but are no storage.
  for (const char* kernel_file : {"/proc/self/status", "/sys/kernel/uevent_seqnum"}) {
    auto reply =
        call("openDatabase", map({{"path", Value(kernel_file)}, {"readOnly", Value(true)}}));
    EXPECT_EQ(reply.error.message, std::string("open_failed ") + kernel_file) << reply.describe();
  }
  id = open(folder.file("other.db"));
  // ATTACH goes through the same check, so a /proc file cannot be attached.
  auto attached = execute(id, "ATTACH '/proc/self/environ' AS e");
  EXPECT_EQ(attached.error.code, "sqlite_error") << attached.describe();
  close(id);
}

// getDatabasesPath answers the Documents folder inside the test folder.
TEST_F(LiteDbPluginTest, DirectoriesAndOptions) {
  EXPECT_EQ(call("getDatabasesPath").value, Value(folder.file("Documents")));
  std::string parent = folder.file("made/here");
  // Missing parent directories are created along with the named folder.
  EXPECT_TRUE(call("darwinCreateUnprotectedFolder",
                   map({{"parent", Value(parent)}, {"name", Value("plain")}}))
                  .isSuccess());
  // The new folder is the parent joined with the name.
  EXPECT_TRUE(std::filesystem::is_directory(parent + "/plain"));
  std::ofstream(folder.file("file")) << "x";
  // A parent that is a regular file cannot hold a folder, so the call fails with fs_error.
  auto blocked = call("darwinCreateUnprotectedFolder",
                      map({{"parent", Value(folder.file("file"))}, {"name", Value("sub")}}));
  EXPECT_EQ(blocked.error.code, "fs_error");
  // An existing folder is kept; anything else of that name is no folder, which is an error.
  ASSERT_EQ(::mkfifo((parent + "/fifo").c_str(), 0600), 0);
  std::ofstream(parent + "/regular") << "x";
  // Only the existing directory "plain" succeeds; the fifo and the regular file of that name are
  // errors.
  for (const char* name : {"plain", "fifo", "regular"}) {
    auto reply = call("darwinCreateUnprotectedFolder",
                      map({{"parent", Value(parent)}, {"name", Value(name)}}));
    EXPECT_EQ(reply.isSuccess(), std::string(name) == "plain") << name << reply.describe();
    if (reply.isError()) {
      EXPECT_EQ(reply.error.code, "fs_error");
      // The message begins with a fixed prefix, so callers can tell this failure from others.
      EXPECT_TRUE(reply.error.message.value_or("").starts_with("error creating unprotected dir: "));
    }
  }

  // A logLevel of 2 set through options is given to databases opened later.
  ASSERT_TRUE(call("options", map({{"logLevel", Value(int32_t{2})}})).isSuccess());
  int64_t id = open(":memory:");
  ASSERT_TRUE(call("debugMode", Value(false)).isSuccess());
  auto debug = call("debug", map({{"cmd", Value("get")}}));
  // The database's own entry in the debug answer carries logLevel 2.
  EXPECT_EQ(*debug.value.find("databases")->find(std::to_string(id))->find("logLevel"),
            Value(int32_t{2}));
  // With debugMode false there is no top-level logLevel.
  EXPECT_EQ(debug.value.find("logLevel"), nullptr);
  ASSERT_TRUE(call("debugMode", Value(true)).isSuccess());
  // With debugMode true, the top-level logLevel is 1.
  EXPECT_EQ(*call("debug", map({{"cmd", Value("get")}})).value.find("logLevel"), Value(int32_t{1}));
  close(id);
}

// Arguments of the wrong type or shape are refused with bad_param; well-formed arguments naming no
// open database get sqlite_error.
TEST_F(LiteDbPluginTest, MalformedArgumentsGetClearErrors) {
  int64_t id = open(":memory:");
  // code_of also expects every call to fail.
  auto code_of = [&](const std::string& method, Value arguments) {
    auto reply = call(method, std::move(arguments));
    EXPECT_TRUE(reply.isError()) << method;
    return reply.error.code;
  };
  // An integer sql, and a text id on the next line, are the wrong types.
  EXPECT_EQ(code_of("query", map({{"id", Value(id)}, {"sql", Value(int32_t{3})}})), "bad_param");
  EXPECT_EQ(code_of("query", map({{"id", Value("1")}, {"sql", Value("SELECT 1")}})), "bad_param");
  // A map cannot be bound as a parameter.
  EXPECT_EQ(code_of("insert", map({{"id", Value(id)}, {"sql", Value("SELECT ?")},
                                   {"arguments", list({map({})})}})),
            "bad_param");
  // A list binds only when it holds integers; a list holding text is refused.
  EXPECT_EQ(code_of("insert", map({{"id", Value(id)}, {"sql", Value("SELECT ?")},
                                   {"arguments", list({list({Value("a")})})}})),
            "bad_param");
  // inTransaction must be a boolean.
  EXPECT_EQ(code_of("execute", map({{"id", Value(id)}, {"sql", Value("SELECT 1")},
                                    {"inTransaction", Value("yes")}})),
            "bad_param");
  EXPECT_EQ(code_of("batch", map({{"id", Value(id)}, {"operations", Value("none")}})), "bad_param");
  // queryCursorNext without a cursorId is refused.
  EXPECT_EQ(code_of("queryCursorNext", map({{"id", Value(id)}})), "bad_param");
  // A zero byte in the path is refused before the path is used.
  EXPECT_EQ(code_of("openDatabase", map({{"path", Value(std::string("a\0b", 3))}})), "bad_param");
  // Arguments that are not a map are refused.
  EXPECT_EQ(code_of("openDatabase", Value(int32_t{1})), "bad_param");
  // debugMode takes only a boolean.
  EXPECT_EQ(code_of("debugMode", Value("on")), "bad_param");
  // An id that is well formed but not open is a sqlite_error, not a bad_param.
  EXPECT_EQ(code_of("insert", map({{"id", Value(int64_t{1} << 40)}, {"sql", Value("SELECT 1")}})),
            "sqlite_error");
  close(id);
  // Closing an id that is already closed is also a sqlite_error.
  EXPECT_EQ(code_of("closeDatabase", map({{"id", Value(id)}})), "sqlite_error");
}

}  // namespace
}  // namespace litedb::testing
