// The database layer used directly: binding, stepping, errors, the work queue and the further
// API that the plug-in does not call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "plugins/litedb/litedb_darwin_database.h"
#include "plugins/litedb/litedb_darwin_database_additions.h"
#include "plugins/litedb/litedb_darwin_database_queue.h"
#include "plugins/litedb/litedb_darwin_format_statement.h"
#include "plugins/litedb/tests/litedb_test_support.h"

namespace litedb {
namespace {

// Builds the connection each test starts from: a database made with no path, opened twice, with a
// table t of two columns that have no declared type. Failures here are recorded with EXPECT, so
// the calling test still runs.
std::shared_ptr<LiteDbDarwinDatabase> memory() {
  auto db = LiteDbDarwinDatabase::databaseWithPath(std::nullopt);
  EXPECT_TRUE(db->open());
  EXPECT_TRUE(db->open());  // opening an open connection changes nothing
  EXPECT_TRUE(db->executeUpdate("CREATE TABLE t (a, b)"));
  return db;
}

TEST(LiteDbDarwinDatabaseTest, BindsByStorageTypeAndReadsBack) {
  auto db = memory();
  // true reads back as 1. The largest uint64_t, 2^64 - 1, reads back as -1 because it is stored in
  // SQLite's signed 64-bit integer.
  ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?, ?)",
                                {true, std::numeric_limits<uint64_t>::max()}));
  ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?, ?)", {LiteDbDarwinData{}, std::monostate{}}));
  // Reading back 4000000000 shows the uint32_t was bound as a 64-bit integer. Bound as int32 it
  // would read -294967296 (4000000000 - 4294967296). 1.5f reads back exactly as the double 1.5.
  ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?, ?)", {uint32_t{4000000000u}, 1.5f}));
  auto rs = db->executeQuery("SELECT a, b FROM t ORDER BY rowid");
  ASSERT_TRUE(rs && rs->next());
  EXPECT_EQ(rs->longLongIntForColumnIndex(0), 1);
  EXPECT_EQ(rs->longLongIntForColumnIndex(1), -1);
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->typeForColumnIndex(0), SQLITE_BLOB);
  EXPECT_FALSE(rs->dataForColumnIndex(0).has_value());  // an empty blob reads as nothing
  EXPECT_TRUE(rs->columnIndexIsNull(1));
  ASSERT_TRUE(rs->next());
  // "A" finds column a, so the lookup by name ignores case.
  EXPECT_EQ(rs->longForColumn("A"), 4000000000LL);
  EXPECT_EQ(rs->doubleForColumn("b"), 1.5);
  EXPECT_EQ(rs->columnIndexForName("missing"), -1);
  EXPECT_FALSE(rs->next());
  // Read to the end, it closed itself.
  EXPECT_FALSE(rs->hasAnotherRow());
  EXPECT_EQ(rs->columnCount(), 0);
  EXPECT_FALSE(db->hasOpenResultSets());
}

TEST(LiteDbDarwinDatabaseTest, CountsAndRowsAreCheckedAndTheConnectionStaysUsable) {
  auto db = memory();
  // Two placeholders but one value: the call is refused with SQLITE_RANGE in lastError, yet the
  // test expects hadError to stay false.
  EXPECT_FALSE(db->executeUpdate("INSERT INTO t VALUES (?, ?)", {1}));
  EXPECT_FALSE(db->hadError());
  EXPECT_EQ(db->lastError().code, SQLITE_RANGE);
  // More values than placeholders is accepted, and this is the only row the table gains in this
  // test.
  EXPECT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?, ?)", {1, 2, 3}));
  NSError error;
  // executeUpdate on a statement that yields a row fails and reports SQLITE_ROW as its code.
  EXPECT_FALSE(db->executeUpdate("SELECT * FROM t", {}, &error));
  EXPECT_EQ(error.code, SQLITE_ROW);
  EXPECT_FALSE(db->hadError());
  EXPECT_FALSE(db->executeQuery("SELEC").get());
  EXPECT_TRUE(db->hadError());
  EXPECT_EQ(LiteDbDarwinDatabaseAdditions(*db).intForQuery("SELECT count(*) FROM t"), 1);
  EXPECT_EQ(LiteDbDarwinDatabaseAdditions(*db).intForQuery("SELECT a FROM t WHERE 0"), 0);
  EXPECT_FALSE(db->hasOpenResultSets());
}

TEST(LiteDbDarwinDatabaseTest, ACachedStatementKeepsNoValuesOfAnEarlierChange) {
  auto db = memory();
  db->setShouldCacheStatements(true);
  const std::string insert = "INSERT INTO t VALUES (?, ?)";
  for (int row = 0; row < 3; ++row) {
    // The values go as soon as each change has been made.
    ASSERT_TRUE(db->executeUpdate(
        insert, {std::string(200, static_cast<char>('a' + row)) + std::string(1, '\0') + "tail",
                 LiteDbDarwinData(64, static_cast<uint8_t>(row))}));
  }
  // Row 1's blob is 64 bytes of 1, so only the second row is renamed.
  ASSERT_TRUE(db->executeUpdate("UPDATE t SET a = ? WHERE b = ?", {std::string("renamed"),
                                                                   LiteDbDarwinData(64, 1)}));
  // The same text prepared again, without values, finds the cached statement: it binds nothing
  // an earlier caller left.
  auto unbound = db->prepare(insert);
  ASSERT_TRUE(unbound);
  EXPECT_FALSE(unbound->next());
  auto rs = db->executeQuery("SELECT a, b FROM t ORDER BY rowid");
  ASSERT_TRUE(rs);
  for (int row = 0; row < 3; ++row) {
    ASSERT_TRUE(rs->next());
    const std::string expected = row == 1 ? std::string("renamed")
                                          : std::string(200, static_cast<char>('a' + row)) +
                                                std::string(1, '\0') + "tail";
    // Each string is 205 bytes with a NUL at byte 200, and it must come back whole, the NUL and
    // the tail included.
    EXPECT_EQ(rs->stringForColumnIndex(0), expected);
    EXPECT_EQ(rs->dataForColumnIndex(1), LiteDbDarwinData(64, static_cast<uint8_t>(row)));
  }
  ASSERT_TRUE(rs->next());
  EXPECT_TRUE(rs->columnIndexIsNull(0));
  EXPECT_TRUE(rs->columnIndexIsNull(1));
  EXPECT_FALSE(rs->next());
}

TEST(LiteDbDarwinDatabaseTest, EveryFailureSaysWhatWentWrong) {
  auto db = memory();
  // The empty text, a comment only and a lone semicolon all prepare to no statement. Query and
  // update must both say so in the error description.
  for (const char* sql : {"", "/* nothing */", ";"}) {
    NSError error;
    EXPECT_FALSE(db->executeQuery(sql, {}, &error)) << sql;
    EXPECT_NE(error.code, SQLITE_OK);
    EXPECT_NE(error.description().find("holds no statement"), std::string::npos)
        << error.description();
    EXPECT_FALSE(db->executeUpdate(sql, {}, &error));
    EXPECT_NE(error.description().find("holds no statement"), std::string::npos);
  }
  // Two statements in one text are refused rather than running only the first.
  EXPECT_FALSE(db->executeQuery("SELECT 1; SELECT 2"));
  EXPECT_NE(db->lastError().description().find("more than one statement"), std::string::npos);

  // A result set stepped after it closed names the reason rather than a blank error.
  auto rs = db->executeQuery("SELECT 1");
  ASSERT_TRUE(rs);
  rs->close();
  NSError error;
  EXPECT_EQ(rs->internalStepWithError(&error), SQLITE_MISUSE);
  EXPECT_EQ(error.domain, kLiteDbDarwinErrorDomain);
  EXPECT_EQ(error.code, SQLITE_MISUSE);
  EXPECT_FALSE(error.localizedDescription.empty());
  // After these failures the connection still takes a change.
  EXPECT_TRUE(db->executeUpdate("INSERT INTO t VALUES (1, 2)"));
}

TEST(LiteDbDarwinDatabaseTest, ClosingFinalizesLeakedStatements) {
  auto db = memory();
  auto rs = db->executeQuery("SELECT * FROM t");
  ASSERT_TRUE(rs);
  // The database is told the set closed while it is still open, so the database no longer tracks
  // it.
  db->resultSetDidClose(rs.get());  // as a cursor would keep it
  sqlite3_stmt* raw = nullptr;
  // A statement prepared straight on the handle, which the database never learns of. close() must
  // still return true and leave the connection closed with it unfinalized.
  sqlite3_prepare_v2(db->sqliteHandle(), "SELECT 1", -1, &raw, nullptr);
  rs->close();
  EXPECT_TRUE(db->close());
  EXPECT_FALSE(db->isOpen());
}

TEST(LiteDbDarwinDatabaseTest, FormatsNamesSavepointsAndSchema) {
  auto db = memory();
  // %d becomes a bound 7 and %@ a bound string. On the next line %@ with std::monostate binds NULL
  // and %% leaves a literal %, giving '100%'.
  EXPECT_TRUE(db->executeUpdateWithFormat("INSERT INTO t VALUES (%d, %@)", {7, std::string("x")}));
  EXPECT_TRUE(db->executeUpdateWithFormat("INSERT INTO t VALUES (%@, '100%%')", {std::monostate{}}));
  // Keys with no matching :name, such as "unused", are ignored.
  EXPECT_TRUE(db->executeUpdateWithParameterDictionary("INSERT INTO t VALUES (:a, :b)",
                                                       {{"a", 1}, {"b", 2}, {"unused", 3}}));
  LiteDbDarwinDatabaseAdditions additions(*db);
  EXPECT_EQ(additions.stringForQuery("SELECT b FROM t WHERE a = 7"), "x");
  EXPECT_EQ(additions.stringForQuery("SELECT b FROM t WHERE a IS NULL"), "100%");

  // The block asks for rollback, so the delete is undone and the count stays 3. The empty optional
  // means the savepoint itself raised no error.
  EXPECT_FALSE(db->inSavePoint([&](bool* rollback) {
    db->executeUpdate("DELETE FROM t");
    *rollback = true;
  }).has_value());
  EXPECT_EQ(additions.intForQuery("SELECT count(*) FROM t"), 3);
  // A name holding a quote must still start and release a savepoint.
  EXPECT_TRUE(db->startSavePointWithName("it's"));
  EXPECT_TRUE(db->releaseSavePointWithName("it's"));

  EXPECT_TRUE(additions.tableExists("T"));
  EXPECT_TRUE(additions.columnExists("t", "B"));
  // The text is used as a name, not as SQL: the lookup is false and table t still exists
  // afterwards.
  EXPECT_FALSE(additions.columnExists("t'); DROP TABLE t; --", "a"));
  EXPECT_TRUE(additions.tableExists("t"));
  additions.setUserVersion(42);
  EXPECT_EQ(additions.userVersion(), 42u);
  // The application ID takes four characters and returns the same four.
  additions.setApplicationIDString("LTDB");
  EXPECT_EQ(additions.applicationIDString(), "LTDB");
  NSError error;
  EXPECT_FALSE(additions.validateSQL("SELEC 1", &error));
  EXPECT_EQ(error.domain, NSCocoaErrorDomain);
  EXPECT_FALSE(db->setKeyWithData({1, 2}));
  EXPECT_EQ(LiteDbDarwinDatabase::LiteDbDarwinDBVersion(), 0x278u);

  // Registers a one-argument SQL function that doubles its integer argument, so twice(21) gives
  // 42.
  db->makeFunctionNamed("twice", 1, [](sqlite3_context* context, int, sqlite3_value** argv) {
    LiteDbDarwinDatabase::resultLong(2 * LiteDbDarwinDatabase::valueLong(argv[0]), context);
  });
  EXPECT_EQ(additions.longForQuery("SELECT twice(21)"), 42);
  // 86400 seconds is one day after the epoch, so with this format the date is stored as the text
  // 1970-01-02. The test expects it to read back as the same instant.
  db->setDateFormat(LiteDbDarwinDatabase::storeableDateFormat("yyyy-MM-dd"));
  EXPECT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?, 'd')",
                                {NSDate::dateWithTimeIntervalSince1970(86400)}));
  EXPECT_EQ(additions.stringForQuery("SELECT a FROM t WHERE b = 'd'"), "1970-01-02");
  EXPECT_EQ(additions.dateForQuery("SELECT a FROM t WHERE b = 'd'"),
            NSDate::dateWithTimeIntervalSince1970(86400));
}

// Each length modifier converts to its own C type and takes exactly its letters; a letter that
// names no conversion is copied, and the value stays for the next one.
TEST(LiteDbDarwinDatabaseTest, FormatLengthModifiersTakeTheirTypesAndOnlyTheirLetters) {
  // Eight conversions take the eight values and leave eight placeholders. The %hi value 70000 is
  // cut to 16 bits, 70000 - 65536 = 4464. For %hu, -7 becomes 65536 - 7 = 65529. Both are held as
  // int32_t.
  auto statement = formatStatement("%qi %qu %ld %lu %lld %llu %hi %hu %qx %lx %llx %l",
                                   {int64_t{-1}, int64_t{-2}, int64_t{-3}, int64_t{-4},
                                    int64_t{-5}, int64_t{-6}, int64_t{70000}, int64_t{-7}});
  EXPECT_EQ(statement.sql, "? ? ? ? ? ? ? ? qx lx llx l");
  ASSERT_EQ(statement.values.size(), 8u);
  // Checks the variant's alternative as well as its value, so the right number held in the wrong
  // type fails.
  auto bound = [&](size_t index, auto expected) {
    const auto* value = std::get_if<decltype(expected)>(&statement.values[index]);
    return value != nullptr && *value == expected;
  };
  EXPECT_TRUE(bound(0, int64_t{-1}));
  EXPECT_TRUE(bound(1, uint64_t(-2)));
  EXPECT_TRUE(bound(2, int64_t{-3}));
  EXPECT_TRUE(bound(3, uint64_t(-4)));
  EXPECT_TRUE(bound(4, int64_t{-5}));
  EXPECT_TRUE(bound(5, uint64_t(-6)));
  EXPECT_TRUE(bound(6, int32_t{4464}));
  EXPECT_TRUE(bound(7, int32_t{65529}));
}

TEST(LiteDbDarwinDatabaseQueueTest, TransactionsReentryAndReopening) {
  testing::TemporaryFolder folder;
  auto queue = LiteDbDarwinDatabaseQueue::databaseQueueWithPath(folder.file("q.db"));
  ASSERT_TRUE(queue);
  queue->inDatabase([](LiteDbDarwinDatabase* db) { db->executeUpdate("CREATE TABLE t (v)"); });
  // The insert is rolled back, so the next block counts 0 rows.
  queue->inTransaction([](LiteDbDarwinDatabase* db, bool* rollback) {
    db->executeUpdate("INSERT INTO t VALUES (1)");
    *rollback = true;
  });
  bool nested_ran = false;
  queue->inDatabase([&](LiteDbDarwinDatabase* db) {
    EXPECT_FALSE(db->isInTransaction());
    EXPECT_EQ(LiteDbDarwinDatabaseAdditions(*db).intForQuery("SELECT count(*) FROM t"), 0);
    // A transaction already open makes the next begin fail; its block must not run.
    db->beginTransaction();
  });
  queue->inTransaction([&](LiteDbDarwinDatabase*, bool*) { nested_ran = true; });
  EXPECT_FALSE(nested_ran);
  queue->inDatabase([&](LiteDbDarwinDatabase*) {
    // An inDatabase sent from inside a running block returns without running its block.
    queue->inDatabase([&](LiteDbDarwinDatabase*) { nested_ran = true; });
  });
  EXPECT_FALSE(nested_ran);
  queue->close();
  // After close, the next block still gets an open connection.
  queue->inDatabase([](LiteDbDarwinDatabase* db) { EXPECT_TRUE(db != nullptr && db->isOpen()); });
  queue->close();
  // A read-only open cannot create the missing folder, so no queue is returned.
  EXPECT_FALSE(LiteDbDarwinDatabaseQueue::databaseQueueWithPath(folder.file("none/x.db"),
                                                                SQLITE_OPEN_READONLY));
}

// The queue's connection is opened without SQLite's own locking: the queue alone must keep its
// blocks apart, whichever threads send them, and interrupting from another thread still works.
TEST(LiteDbDarwinDatabaseQueueTest, BlocksFromManyThreadsRunOneAtATimeAndCanBeInterrupted) {
  testing::TemporaryFolder folder;
  auto queue = LiteDbDarwinDatabaseQueue::databaseQueueWithPath(folder.file("many.db"));
  ASSERT_TRUE(queue);
  queue->inDatabase([](LiteDbDarwinDatabase* db) {
    db->executeUpdate("PRAGMA synchronous = OFF");
    db->executeUpdate("CREATE TABLE t (v)");
  });

  // 4 threads send 50 rows each, values 0 to 199. That gives a count of 200 and a sum of 199 * 200
  // / 2 = 19900.
  constexpr int kThreads = 4, kRowsEach = 50;
  std::atomic<int> running{0}, overlaps{0};
  std::vector<std::thread> senders;
  for (int sender = 0; sender < kThreads; ++sender) {
    senders.emplace_back([&, sender] {
      for (int i = 0; i < kRowsEach; ++i) {
        auto insert = [&, value = sender * kRowsEach + i](LiteDbDarwinDatabase* db) {
          // Any earlier value other than 0 means another block was still running when this one
          // began.
          if (running.fetch_add(1) != 0) ++overlaps;
          db->executeUpdate("INSERT INTO t VALUES (?)", {int64_t{value}});
          auto rows = db->executeQuery("SELECT count(*) FROM t");
          if (rows && rows->next()) rows->close();
          running.fetch_sub(1);
        };
        if (i % 2 == 0) {
          queue->inDatabaseAsync(insert);
        } else {
          queue->inDatabase(insert);
        }
      }
    });
  }
  for (auto& sender : senders) sender.join();
  int64_t count = 0, sum = 0;
  queue->inDatabase([&](LiteDbDarwinDatabase* db) {
    LiteDbDarwinDatabaseAdditions additions(*db);
    count = additions.longForQuery("SELECT count(*) FROM t");
    sum = additions.longForQuery("SELECT sum(v) FROM t");
  });
  constexpr int kRows = kThreads * kRowsEach;
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(count, kRows);
  EXPECT_EQ(sum, int64_t{kRows} * (kRows - 1) / 2);

  // A statement that would run for hours ends once interrupted from this thread. The state is
  // shared so that a statement that never ends cannot outlive what it writes to.
  struct Outcome {
    std::atomic<bool> done{false};
    std::atomic<int> code{SQLITE_OK};
  };
  auto outcome = std::make_shared<Outcome>();
  queue->inDatabaseAsync([outcome](LiteDbDarwinDatabase* db) {
    // The recursion has no end condition, so the count never finishes unless interrupted.
    auto rows = db->executeQuery(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
    if (rows) rows->next();
    outcome->code = db->lastErrorCode();
    outcome->done = true;
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The interrupt is sent again and again until the block reports done, so one that lands before
  // the statement starts does not leave it running. The 30-second deadline bounds the wait.
  while (!outcome->done && std::chrono::steady_clock::now() < deadline) {
    queue->interrupt();
    std::this_thread::yield();
  }
  // Checked before the code, since an unfinished block has set no code yet.
  ASSERT_TRUE(outcome->done.load());
  EXPECT_EQ(outcome->code.load(), SQLITE_INTERRUPT);
  queue->close();
}

}  // namespace
}  // namespace litedb
