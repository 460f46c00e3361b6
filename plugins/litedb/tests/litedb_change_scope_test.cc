// What a change leaves behind once its call is answered, seen by another connection to the file:
// a change is committed before its answer or not made at all, and no cursor the Dart side was
// not told of keeps the file locked.
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "plugins/litedb/tests/litedb_plugin_fixture.h"

namespace litedb::testing {
namespace {

// A second connection to the same file, as another program has it: it never waits for a lock,
// so a lock left behind by the host fails at once.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~OtherProgram() { sqlite3_close(db_); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // SQLite's result of running `sql`.
  int run(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // The first column of the first row of `sql`, or -1 when it fails or has none.
  int64_t number(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

class LiteDbChangeScopeTest : public LiteDbPluginTest {
 protected:
  // A file database holding `rows` rows of t(a) numbered from 1.
  int64_t table(int rows) {
    int64_t id = open(path);
    EXPECT_TRUE(execute(id, "CREATE TABLE t (a INTEGER)").isSuccess());
    EXPECT_TRUE(
        execute(id, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                        std::to_string(rows) + ") INSERT INTO t SELECT x FROM c")
            .isSuccess());
    return id;
  }
  MethodReply batch(int64_t id, Value operations, bool noResult = false) {
    return call("batch", map({{"id", Value(id)},
                              {"operations", std::move(operations)},
                              {"noResult", Value(noResult)}}));
  }
  static Value entry(const char* method, const std::string& sql, Value pageSize = Value()) {
    flutter::ValueMap entry{{Value("method"), Value(method)}, {Value("sql"), Value(sql)}};
    if (!pageSize.isNull()) entry.append(Value("cursorPageSize"), pageSize);
    return Value(std::move(entry));
  }

  std::string path = folder.file("changes.db");
};

TEST_F(LiteDbChangeScopeTest, AChangeReadThroughACursorIsCommittedBeforeItsAnswer) {
  int64_t id = table(3);
  OtherProgram other(path);
  auto first =
      query(id, "UPDATE t SET a = a * 10 RETURNING a", Value("cursorPageSize"), Value(int32_t{1}));
  ASSERT_TRUE(first.isSuccess()) << first.describe();
  ASSERT_TRUE(cursorOf(first).has_value());
  EXPECT_EQ(other.number("SELECT sum(a) FROM t"), 60);
  EXPECT_EQ(other.run("INSERT INTO t VALUES (0)"), SQLITE_OK);
  ASSERT_TRUE(insert(id, "INSERT INTO t VALUES (4)").isSuccess());
  EXPECT_EQ(other.number("SELECT count(*) FROM t"), 5);
  // The rows the change returned are still handed out page by page, and then the cursor ends.
  const auto cursor = static_cast<int32_t>(*cursorOf(first));
  EXPECT_EQ(*next(id, cursor).value.find("rows"), list({list({Value(int64_t{20})})}));
  auto last = next(id, cursor);
  EXPECT_EQ(*last.value.find("rows"), list({list({Value(int64_t{30})})}));
  EXPECT_EQ(cursorOf(last), cursor);
  EXPECT_EQ(next(id, cursor).value, Value(flutter::ValueMap{}));
  EXPECT_EQ(next(id, cursor).error.message, "Cursor not found");

  // The same as a batch entry, whether the batch succeeds or fails after it.
  auto returning = entry("query", "INSERT INTO t VALUES (7), (8) RETURNING a", Value(int32_t{1}));
  ASSERT_TRUE(batch(id, list({returning})).isSuccess());
  EXPECT_EQ(other.number("SELECT count(*) FROM t WHERE a = 7"), 1);
  EXPECT_TRUE(
      batch(id, list({returning, entry("insert", "INSERT INTO nowhere VALUES (1)")})).isError());
  EXPECT_EQ(other.number("SELECT count(*) FROM t WHERE a = 7"), 2);
  EXPECT_EQ(other.run("INSERT INTO t VALUES (0)"), SQLITE_OK);
  close(id);
}

TEST_F(LiteDbChangeScopeTest, AnErrorAnswerLeavesNothingChanged) {
  int64_t id = table(70);
  OtherProgram other(path);
  // Each returned row is 1 MiB: together they pass the reply limit, whole or in pages.
  const std::string too_large = "UPDATE t SET a = a + 1000 RETURNING zeroblob(1048576)";
  auto patiently = [&](Value arguments) {
    return callAsync("query", std::move(arguments)).wait(std::chrono::seconds(60));
  };
  EXPECT_EQ(patiently(map({{"id", Value(id)}, {"sql", Value(too_large)}})).error.code,
            "reply_too_large");
  EXPECT_EQ(patiently(map({{"id", Value(id)},
                           {"sql", Value(too_large)},
                           {"cursorPageSize", Value(int32_t{40})}}))
                .error.code,
            "reply_too_large");
  EXPECT_EQ(other.number("SELECT max(a) FROM t"), 70);

  // A statement that fails part-way keeps none of the rows it changed before, through every
  // entry point, in a batch's transaction too.
  ASSERT_TRUE(execute(id, "CREATE TABLE u (k UNIQUE)").isSuccess());
  auto in_transaction = [&](const Value& operation) {
    return call("batch", map({{"id", Value(id)},
                              {"operations", list({entry("execute", "BEGIN"), operation,
                                                   entry("execute", "COMMIT")})},
                              {"continueOnError", Value(true)}}));
  };
  auto failed = in_transaction(entry("insert", "INSERT OR FAIL INTO u VALUES (1), (1)"));
  ASSERT_TRUE(failed.isSuccess()) << failed.describe();
  EXPECT_NE(failed.value.asList()->at(1).find("error"), nullptr);
  ASSERT_TRUE(execute(id,
                      "CREATE TRIGGER stop BEFORE UPDATE ON t WHEN old.a = 50 "
                      "BEGIN SELECT RAISE(FAIL, 'stopped'); END")
                  .isSuccess());
  // Empty statements before it (SQLite skips them) make it no less a change.
  for (const std::string prefix : {"", "; ", ";/* */;\n"}) {
    const std::string part_way = prefix + "UPDATE t SET a = a + 100 WHERE a >= 40 RETURNING a";
    EXPECT_TRUE(execute(id, part_way).isError());
    EXPECT_TRUE(call("update", map({{"id", Value(id)}, {"sql", Value(part_way)}})).isError());
    EXPECT_TRUE(query(id, part_way).isError());
    EXPECT_TRUE(query(id, part_way, Value("cursorPageSize"), Value(int32_t{1})).isError());
    EXPECT_TRUE(insert(id, prefix + "INSERT OR FAIL INTO u VALUES (1), (1)").isError());
    EXPECT_TRUE(batch(id, list({entry("update", part_way)})).isError());
    EXPECT_TRUE(in_transaction(entry("update", part_way)).isSuccess());
  }
  // Nor does a batch's transaction forget a trigger that rolling back brought back.
  const std::string part_way = "UPDATE t SET a = a + 100 WHERE a >= 40";
  for (auto [undo, then] : {std::pair{"ROLLBACK TO s", "RELEASE s"}, {"ROLLBACK", "BEGIN"}}) {
    auto undone =
        call("batch",
             map({{"id", Value(id)},
                  {"operations", list({entry("execute", "BEGIN"), entry("execute", "SAVEPOINT s"),
                                       entry("execute", "DROP TRIGGER stop"),
                                       entry("update", "UPDATE t SET a = a WHERE 0"),
                                       entry("execute", undo), entry("execute", then),
                                       entry("update", part_way), entry("execute", "COMMIT")})},
                  {"continueOnError", Value(true)}}));
    ASSERT_TRUE(undone.isSuccess()) << undone.describe();
    EXPECT_NE(undone.value.asList()->at(6).find("error"), nullptr) << undone.describe();
    EXPECT_EQ(other.number("SELECT sum(a) FROM t"), 70 * 71 / 2) << undo;
    execute(id, "ROLLBACK");
  }
  EXPECT_EQ(other.number("SELECT sum(a) FROM t"), 70 * 71 / 2);
  EXPECT_EQ(other.number("SELECT count(*) FROM u"), 0);
  EXPECT_EQ(other.run("INSERT INTO t VALUES (0)"), SQLITE_OK);
  close(id);
}

TEST_F(LiteDbChangeScopeTest, WhatCursorsOfChangesHoldIsBounded) {
  int64_t id = table(60);
  OtherProgram other(path);
  // Some 59 MiB wait for each such cursor: a third would pass the bound, and is not made.
  auto held = [&] {
    return callAsync("query",
                     map({{"id", Value(id)},
                          {"sql", Value("UPDATE t SET a = a + 1 RETURNING zeroblob(1048576)")},
                          {"cursorPageSize", Value(int32_t{1})}}))
        .wait(std::chrono::seconds(60));
  };
  auto first = held();
  ASSERT_TRUE(cursorOf(first).has_value()) << first.error.code;
  ASSERT_TRUE(cursorOf(held()).has_value());
  EXPECT_EQ(held().error.code, "reply_too_large");
  EXPECT_EQ(other.number("SELECT sum(a) FROM t"), 60 * 61 / 2 + 2 * 60);
  // Once a cursor is read or cancelled, its room is free again.
  ASSERT_TRUE(next(id, static_cast<int32_t>(*cursorOf(first)), true).isSuccess());
  EXPECT_TRUE(cursorOf(held()).has_value());
  close(id);
}

TEST_F(LiteDbChangeScopeTest, CursorsTheDartSideIsNotToldOfAreClosed) {
  int64_t id = table(3);
  OtherProgram other(path);
  auto paged = entry("query", "SELECT a FROM t", Value(int32_t{1}));
  auto failing = batch(id, list({paged, entry("insert", "INSERT INTO nowhere VALUES (1)")}));
  ASSERT_TRUE(failing.isError());
  EXPECT_EQ(other.run("INSERT INTO t VALUES (0)"), SQLITE_OK);
  EXPECT_EQ(next(id, 1).error.message, "Cursor not found");

  EXPECT_EQ(batch(id, list({paged}), true).value, Value());
  EXPECT_EQ(other.run("INSERT INTO t VALUES (0)"), SQLITE_OK);
  EXPECT_EQ(next(id, 2).error.message, "Cursor not found");

  // A cursor whose id is answered lives on, also past a change rolled back beside it.
  auto answered = batch(id, list({paged}));
  ASSERT_TRUE(answered.isSuccess());
  EXPECT_TRUE(execute(id, "UPDATE t SET a = abs(-9223372036854775807 - 1)").isError());
  const Value* page = answered.value.asList()->at(0).find("result");
  ASSERT_NE(page, nullptr);
  const auto cursor = static_cast<int32_t>(*page->find("cursorId")->asInteger());
  ASSERT_TRUE(cursorOf(next(id, cursor)).has_value());
  EXPECT_NE(other.run("INSERT INTO t VALUES (0)"), SQLITE_OK);

  // Nor does one the Dart side was told of outlive that side: its database stays open.
  engine->endDartSideSession();
  EXPECT_EQ(next(id, cursor).error.message, "Cursor not found");
  EXPECT_EQ(other.run("INSERT INTO t VALUES (0)"), SQLITE_OK);
  EXPECT_TRUE(execute(id, "INSERT INTO t VALUES (0)").isSuccess());

  // Nor one of a batch whose whole answer, errors included, would pass the reply limit: a page
  // of 63 MiB with a cursor, and an error that names its 2 MiB argument.
  flutter::ValueMap unknown_table{
      {Value("method"), Value("execute")},
      {Value("sql"), Value("INSERT INTO nowhere VALUES (?)")},
      {Value("arguments"), list({Value(std::vector<uint8_t>(2 << 20))})}};
  auto too_large =
      callAsync("batch",
                map({{"id", Value(id)},
                     {"operations",
                      list({entry("query",
                                  "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                  "WHERE x < 70) SELECT zeroblob(1048576) FROM c, t WHERE t.a = 1",
                                  Value(int32_t{63})),
                            Value(std::move(unknown_table))})},
                     {"continueOnError", Value(true)}}))
          .wait(std::chrono::seconds(60));
  EXPECT_EQ(too_large.error.code, "reply_too_large");
  EXPECT_EQ(other.run("INSERT INTO t VALUES (0)"), SQLITE_OK);
  EXPECT_EQ(next(id, 4).error.message, "Cursor not found");
  close(id);
}

}  // namespace
}  // namespace litedb::testing
