#include "plugins/litedb/litedb_darwin_database_additions.h"


#include "platform/foundation/ascii_case.h"
#include "platform/foundation/ns_log.h"
#include "plugins/litedb/litedb_text.h"

namespace litedb {
template <typename Read>
bool LiteDbDarwinDatabaseAdditions::firstRow(const std::string& sql,
                                             const LiteDbDarwinValues& values, Read read) {
  auto resultSet = db_.executeQuery(sql, values);
  // A query that could not run is reported the same way as an empty result: false, with `read` not
  // called.
  if (!resultSet) return false;
  bool found = resultSet->next();
  if (found) read(*resultSet);
  // The set is closed here rather than left to its destructor, so the statement is reset before
  // the caller gets the value.
  resultSet->close();
  resultSet->setParentDB(nullptr);
  return found;
}

template <typename T>
T LiteDbDarwinDatabaseAdditions::firstColumn(const std::string& sql,
                                             const LiteDbDarwinValues& values,
                                             T (LiteDbDarwinResultSet::*read)(int) const) {
  // Value-initialised, so with no row the result is nullopt for the optional types and 0, false or
  // 0.0 for the numbers.
  T value{};
  // Only column 0 of the first row is read; later rows and columns are ignored. For example,
  // "select count(*) from t" returns that count.
  firstRow(sql, values, [&](LiteDbDarwinResultSet& rs) { value = (rs.*read)(0); });
  return value;
}

std::optional<std::string> LiteDbDarwinDatabaseAdditions::stringForQuery(
    const std::string& sql, const LiteDbDarwinValues& values) {
  return firstColumn(sql, values, &LiteDbDarwinResultSet::stringForColumnIndex);
}

int LiteDbDarwinDatabaseAdditions::intForQuery(const std::string& sql,
                                               const LiteDbDarwinValues& values) {
  return firstColumn(sql, values, &LiteDbDarwinResultSet::intForColumnIndex);
}

int64_t LiteDbDarwinDatabaseAdditions::longForQuery(const std::string& sql,
                                                    const LiteDbDarwinValues& values) {
  return firstColumn(sql, values, &LiteDbDarwinResultSet::longForColumnIndex);
}

bool LiteDbDarwinDatabaseAdditions::boolForQuery(const std::string& sql,
                                                 const LiteDbDarwinValues& values) {
  return firstColumn(sql, values, &LiteDbDarwinResultSet::boolForColumnIndex);
}

double LiteDbDarwinDatabaseAdditions::doubleForQuery(const std::string& sql,
                                                     const LiteDbDarwinValues& values) {
  return firstColumn(sql, values, &LiteDbDarwinResultSet::doubleForColumnIndex);
}

std::optional<LiteDbDarwinData> LiteDbDarwinDatabaseAdditions::dataForQuery(
    const std::string& sql, const LiteDbDarwinValues& values) {
  return firstColumn(sql, values, &LiteDbDarwinResultSet::dataForColumnIndex);
}

std::optional<NSDate> LiteDbDarwinDatabaseAdditions::dateForQuery(
    const std::string& sql, const LiteDbDarwinValues& values) {
  return firstColumn(sql, values, &LiteDbDarwinResultSet::dateForColumnIndex);
}

bool LiteDbDarwinDatabaseAdditions::tableExists(const std::string& tableName) {
  // Both sides are lowercased, so "Users" finds a table named "users". Only sqlite_master with
  // type 'table' is searched, so views, indexes and temp tables are not found.
  return firstRow("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?",
                  {foundation::asciiLowercased(tableName)}, [](LiteDbDarwinResultSet&) {});
}

std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinDatabaseAdditions::getSchema() {
  // Main and temp schemas are combined, and SQLite's internal sqlite_ objects are dropped. Rows
  // are grouped by table, with type descending (view, trigger, table, index). The caller owns the
  // set and closes it.
  return db_.executeQuery(
      "SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL "
      "SELECT * FROM sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' ORDER "
      "BY tbl_name, type DESC, name");
}

std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinDatabaseAdditions::getTableSchema(
    const std::string& tableName) {
  return db_.executeQuery("select * from pragma_table_info(?)", {tableName});
}

bool LiteDbDarwinDatabaseAdditions::columnExistsInTableWithName(const std::string& columnName,
                                                                const std::string& tableName) {
  std::string column = foundation::asciiLowercased(columnName);
  // The table name is lowercased before binding; only the column name is compared here.
  auto resultSet = getTableSchema(foundation::asciiLowercased(tableName));
  if (!resultSet) return false;
  bool found = false;
  // Stops at the first matching row; the set is closed on both the found and not-found paths.
  while (!found && resultSet->next()) {
    // A row with no name counts as "" and so matches only an empty column name.
    found = foundation::asciiLowercased(resultSet->stringForColumn("name").value_or("")) == column;
  }
  resultSet->close();
  return found;
}

void LiteDbDarwinDatabaseAdditions::runPragma(const std::string& sql) {
  auto resultSet = db_.executeQuery(sql);
  if (!resultSet) return;
  resultSet->next();
  resultSet->close();
}

uint32_t LiteDbDarwinDatabaseAdditions::applicationID() {
  // SQLite holds the ID as a signed 32-bit value, so stored -1 comes back as int64 -1 and the cast
  // restores 0xFFFFFFFF.
  return static_cast<uint32_t>(longForQuery("pragma application_id", {}));
}

void LiteDbDarwinDatabaseAdditions::setApplicationID(uint32_t appID) {
  runPragma("pragma application_id=" + std::to_string(static_cast<int32_t>(appID)));
}

std::string LiteDbDarwinDatabaseAdditions::applicationIDString() {
  uint32_t code = applicationID();
  std::string text;
  // Most significant byte first, e.g. 0x41424344 gives "ABCD". Zero bytes are kept, so ID 0 gives
  // four NUL characters, not an empty string.
  for (int shift = 24; shift >= 0; shift -= 8) {
    text.push_back(static_cast<char>((code >> shift) & 0xFF));
  }
  return text;
}

void LiteDbDarwinDatabaseAdditions::setApplicationIDString(const std::string& text) {
  // A wrong length is only logged; the code below still decides the value.
  if (text.size() != 4) {
    NSLog("setApplicationIDString: string passed is not exactly 4 chars long. (was %ld)",
          static_cast<long>(text.size()));
  }
  // As the platform's four-character code: the first four bytes, big-endian; none gives 0.
  uint32_t code = 0;
  if (text.size() >= 4) {
    // The unsigned char cast keeps bytes at or above 0x80 from sign-extending into the upper bits.
    for (size_t i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
  }
  setApplicationID(code);
}

uint32_t LiteDbDarwinDatabaseAdditions::userVersion() {
  return static_cast<uint32_t>(longForQuery("pragma user_version", {}));
}

void LiteDbDarwinDatabaseAdditions::setUserVersion(uint32_t version) {
  // Same signed encoding as setApplicationID.
  runPragma("pragma user_version = " + std::to_string(static_cast<int32_t>(version)));
}

bool LiteDbDarwinDatabaseAdditions::validateSQL(const std::string& sql, NSError* error) {
  sqlite3_stmt* statement = nullptr;
  // The length counts the terminating NUL, which sqlite3_prepare_v2 accepts. Only the first
  // statement in `sql` is prepared.
  int result = sqlite3_prepare_v2(db_.sqliteHandle(), sql.c_str(),
                                  static_cast<int>(sql.size() + 1), &statement, nullptr);
  bool ok = result == SQLITE_OK;
  // The code and message are the connection's last error. They are copied only when the caller
  // passed somewhere to put them.
  if (!ok && error != nullptr) {
    *error = NSError{NSCocoaErrorDomain, db_.lastErrorCode(), db_.lastErrorMessage()};
  }
  // On failure `statement` is null, and finalizing null does nothing.
  sqlite3_finalize(statement);
  return ok;
}

}  // namespace litedb
