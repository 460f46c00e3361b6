/*
 * A forward-only cursor over one prepared LiteDbDarwinStatement, tied to the connection that made
 * it. resultSetWithStatement refuses a statement already in use; the constructor marks it in use,
 * and close resets and drops it and tells the parent connection that the set is gone. Steps go
 * through the parent's stepStatement when there is one, and with shouldAutoClose the set closes
 * itself on the first step that yields no row. Reads by index return 0, empty or null once the
 * statement is gone. Reads by name go through a lowercased name-to-index map that is built once.
 */
#include "plugins/litedb/litedb_darwin_result_set.h"

#include "platform/foundation/ascii_case.h"
#include "platform/foundation/ns_log.h"
#include "plugins/litedb/litedb_darwin_database.h"
#include "plugins/litedb/litedb_text.h"

namespace litedb {
std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinResultSet::resultSetWithStatement(
    std::shared_ptr<LiteDbDarwinStatement> statement,
    std::shared_ptr<LiteDbDarwinDatabase> parentDB, bool shouldAutoClose) {
  // Two sets never share a statement: a null or in-use statement is logged and refused.
  if (!statement || statement->inUse()) {
    NSLog("Invalid parameter not satisfying: %s", "![statement inUse]");
    return nullptr;
  }
  return std::make_shared<LiteDbDarwinResultSet>(std::move(statement), std::move(parentDB),
                                                 shouldAutoClose);
}

LiteDbDarwinResultSet::LiteDbDarwinResultSet(std::shared_ptr<LiteDbDarwinStatement> statement,
                                             std::shared_ptr<LiteDbDarwinDatabase> parentDB,
                                             bool shouldAutoClose)
    : should_auto_close_(shouldAutoClose),
      parent_db_(std::move(parentDB)),
      statement_(std::move(statement)) {
  // Marked here so that no second set can be made over this statement while this one holds it.
  statement_->setInUse(true);
}

// Closing in the destructor resets the statement and notifies the parent even when the caller
// never called close.
LiteDbDarwinResultSet::~LiteDbDarwinResultSet() { close(); }

void LiteDbDarwinResultSet::close() {
  // Each member is emptied as it is handled, so a second close does nothing.
  if (statement_) {
    statement_->reset();
    statement_.reset();
  }
  if (parent_db_) {
    // The connection may hold the last other reference to itself only through this pointer.
    auto parent = std::move(parent_db_);
    // parent_db_ is already empty when the connection is told, so a close reached again from
    // inside that call finds nothing left to do.
    parent->resultSetDidClose(this);
  }
}

int LiteDbDarwinResultSet::internalStepWithError(NSError* error) {
  sqlite3_stmt* statement = handle();
  // A closed set answers every step with SQLITE_MISUSE.
  if (statement == nullptr) {
    if (error != nullptr) {
      *error = NSError{kLiteDbDarwinErrorDomain, SQLITE_MISUSE, "The result set is closed"};
    }
    return SQLITE_MISUSE;
  }
  int result = SQLITE_MISUSE;
  if (parent_db_) {
    result = parent_db_->stepStatement(statement, error);
  } else {
    // Without a parent the raw step is used, and any failure gets only a generic message.
    result = sqlite3_step(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE && error != nullptr) {
      *error = NSError{kLiteDbDarwinErrorDomain, SQLITE_MISUSE, "parentDB does not exist"};
    }
  }
  // Closes on SQLITE_DONE and on every error, so a loop that steps until no row is left releases
  // the statement by itself.
  if (result != SQLITE_ROW && should_auto_close_) close();
  return result;
}

bool LiteDbDarwinResultSet::hasAnotherRow() const {
  if (!parent_db_ || parent_db_->sqliteHandle() == nullptr) return false;
  // This is the connection's most recent result code, so it reflects the last call made on that
  // connection, whichever statement made it.
  return sqlite3_errcode(parent_db_->sqliteHandle()) == SQLITE_ROW;
}

int LiteDbDarwinResultSet::columnCount() const {
  sqlite3_stmt* statement = handle();
  return statement != nullptr ? sqlite3_column_count(statement) : 0;
}

std::string LiteDbDarwinResultSet::columnNameForIndex(int columnIdx) const {
  const char* name = handle() != nullptr ? sqlite3_column_name(handle(), columnIdx) : nullptr;
  // A missing name, or a closed set, gives "".
  return name != nullptr ? utf8Text(name) : "";
}

const std::map<std::string, int>& LiteDbDarwinResultSet::columnNameToIndexMap() {
  // Built on first use and kept. If it is first used with no statement held, it stays empty for
  // the life of the set.
  if (!column_name_to_index_map_) {
    column_name_to_index_map_.emplace();
    int count = columnCount();
    for (int i = 0; i < count; ++i) {
      (*column_name_to_index_map_)[foundation::asciiLowercased(columnNameForIndex(i))] = i;
    }
  }
  return *column_name_to_index_map_;
}

int LiteDbDarwinResultSet::columnIndexForName(const std::string& columnName) {
  std::string name = foundation::asciiLowercased(columnName);
  const auto& map = columnNameToIndexMap();
  auto found = map.find(name);
  if (found != map.end()) return found->second;
  // The -1 is passed straight on by every by-name reader below.
  NSLog("Warning: I could not find the column named '%s'.", name.c_str());
  return -1;
}

// Column reads by index.

bool LiteDbDarwinResultSet::readableColumn(int columnIdx) const {
  // SQL NULL counts as unreadable, so string, data and date reads give nullopt for it; the numeric
  // reads instead return SQLite's conversion, 0.
  return handle() != nullptr && columnIdx >= 0 && columnIdx < columnCount() &&
         sqlite3_column_type(handle(), columnIdx) != SQLITE_NULL;
}

int LiteDbDarwinResultSet::intForColumnIndex(int columnIdx) const {
  return handle() != nullptr ? sqlite3_column_int(handle(), columnIdx) : 0;
}

int64_t LiteDbDarwinResultSet::longForColumnIndex(int columnIdx) const {
  return longLongIntForColumnIndex(columnIdx);
}

int64_t LiteDbDarwinResultSet::longLongIntForColumnIndex(int columnIdx) const {
  return handle() != nullptr ? sqlite3_column_int64(handle(), columnIdx) : 0;
}

uint64_t LiteDbDarwinResultSet::unsignedLongLongIntForColumnIndex(int columnIdx) const {
  // Same bits reinterpreted: a stored -1 reads as 18446744073709551615.
  return static_cast<uint64_t>(longLongIntForColumnIndex(columnIdx));
}

bool LiteDbDarwinResultSet::boolForColumnIndex(int columnIdx) const {
  return intForColumnIndex(columnIdx) != 0;
}

double LiteDbDarwinResultSet::doubleForColumnIndex(int columnIdx) const {
  return handle() != nullptr ? sqlite3_column_double(handle(), columnIdx) : 0;
}

int LiteDbDarwinResultSet::typeForColumnIndex(int columnIdx) const {
  return handle() != nullptr ? sqlite3_column_type(handle(), columnIdx) : SQLITE_NULL;
}

bool LiteDbDarwinResultSet::columnIndexIsNull(int columnIdx) const {
  return typeForColumnIndex(columnIdx) == SQLITE_NULL;
}

std::optional<std::string> LiteDbDarwinResultSet::stringForColumnIndex(int columnIdx) const {
  if (!readableColumn(columnIdx)) return std::nullopt;
  // The text is fetched before the byte count so that the count is the length of the text form, as
  // SQLite requires.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle(), columnIdx));
  if (text == nullptr) return std::nullopt;
  // The byte count, not the first zero byte, ends the text.
  return utf8Text({text, static_cast<size_t>(sqlite3_column_bytes(handle(), columnIdx))});
}

std::optional<LiteDbDarwinData> LiteDbDarwinResultSet::dataForColumnIndex(int columnIdx) const {
  auto bytes = dataNoCopyForColumnIndex(columnIdx);
  if (!bytes) return std::nullopt;
  return LiteDbDarwinData(bytes->begin(), bytes->end());
}

std::optional<std::span<const uint8_t>> LiteDbDarwinResultSet::dataNoCopyForColumnIndex(
    int columnIdx) const {
  if (!readableColumn(columnIdx)) return std::nullopt;
  // SQLite returns a null pointer for a zero-length blob, so an empty blob reads as nullopt here.
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(handle(), columnIdx));
  if (bytes == nullptr) return std::nullopt;
  // The span points into SQLite's memory and is only good until the next step, reset or close.
  return std::span<const uint8_t>(bytes,
                                  static_cast<size_t>(sqlite3_column_bytes(handle(), columnIdx)));
}

const char* LiteDbDarwinResultSet::UTF8StringForColumnIndex(int columnIdx) const {
  if (!readableColumn(columnIdx)) return nullptr;
  // The pointer is owned by SQLite and lasts only until the next step, reset or close.
  return reinterpret_cast<const char*>(sqlite3_column_text(handle(), columnIdx));
}

std::optional<NSDate> LiteDbDarwinResultSet::dateForColumnIndex(int columnIdx) const {
  if (!readableColumn(columnIdx)) return std::nullopt;
  // With a formatter the column is parsed as text by the parent. Otherwise it is seconds since
  // 1970, e.g. 86400 is one day after the epoch.
  if (parent_db_ && parent_db_->hasDateFormatter()) {
    auto text = stringForColumnIndex(columnIdx);
    return text ? parent_db_->dateFromString(*text) : std::nullopt;
  }
  return NSDate::dateWithTimeIntervalSince1970(doubleForColumnIndex(columnIdx));
}

LiteDbDarwinValue LiteDbDarwinResultSet::objectForColumnIndex(int columnIdx) const {
  // Also covers the -1 from an unknown column name.
  if (columnIdx < 0 || columnIdx >= columnCount()) return std::monostate{};
  switch (typeForColumnIndex(columnIdx)) {
    case SQLITE_BLOB: {
      auto data = dataForColumnIndex(columnIdx);
      // A zero-length blob becomes a null value.
      return data ? LiteDbDarwinValue(std::move(*data)) : LiteDbDarwinValue();
    }
    case SQLITE_FLOAT:
      return doubleForColumnIndex(columnIdx);
    case SQLITE_INTEGER:
      return longLongIntForColumnIndex(columnIdx);
    // Covers TEXT and also NULL, for which stringForColumnIndex gives nullopt and so a null value.
    default: {
      auto text = stringForColumnIndex(columnIdx);
      return text ? LiteDbDarwinValue(std::move(*text)) : LiteDbDarwinValue();
    }
  }
}

// The same by name.

int LiteDbDarwinResultSet::intForColumn(const std::string& n) {
  return intForColumnIndex(columnIndexForName(n));
}
int64_t LiteDbDarwinResultSet::longForColumn(const std::string& n) {
  return longForColumnIndex(columnIndexForName(n));
}
int64_t LiteDbDarwinResultSet::longLongIntForColumn(const std::string& n) {
  return longLongIntForColumnIndex(columnIndexForName(n));
}
uint64_t LiteDbDarwinResultSet::unsignedLongLongIntForColumn(const std::string& n) {
  return unsignedLongLongIntForColumnIndex(columnIndexForName(n));
}
bool LiteDbDarwinResultSet::boolForColumn(const std::string& n) {
  return boolForColumnIndex(columnIndexForName(n));
}
double LiteDbDarwinResultSet::doubleForColumn(const std::string& n) {
  return doubleForColumnIndex(columnIndexForName(n));
}
int LiteDbDarwinResultSet::typeForColumn(const std::string& n) {
  return typeForColumnIndex(columnIndexForName(n));
}
bool LiteDbDarwinResultSet::columnIsNull(const std::string& n) {
  return columnIndexIsNull(columnIndexForName(n));
}
std::optional<std::string> LiteDbDarwinResultSet::stringForColumn(const std::string& n) {
  return stringForColumnIndex(columnIndexForName(n));
}
std::optional<LiteDbDarwinData> LiteDbDarwinResultSet::dataForColumn(const std::string& n) {
  return dataForColumnIndex(columnIndexForName(n));
}
std::optional<std::span<const uint8_t>> LiteDbDarwinResultSet::dataNoCopyForColumn(
    const std::string& n) {
  return dataNoCopyForColumnIndex(columnIndexForName(n));
}
const char* LiteDbDarwinResultSet::UTF8StringForColumn(const std::string& n) {
  return UTF8StringForColumnIndex(columnIndexForName(n));
}
std::optional<NSDate> LiteDbDarwinResultSet::dateForColumn(const std::string& n) {
  return dateForColumnIndex(columnIndexForName(n));
}
LiteDbDarwinValue LiteDbDarwinResultSet::objectForColumn(const std::string& n) {
  return objectForColumnIndex(columnIndexForName(n));
}

// Whole rows.

std::optional<std::map<std::string, LiteDbDarwinValue>> LiteDbDarwinResultSet::resultDictionary()
    const {
  // sqlite3_data_count is 0 when there is no current row, e.g. before the first step or after the
  // last.
  if (handle() == nullptr || sqlite3_data_count(handle()) == 0) {
    NSLog("Warning: There seem to be no columns in this set.");
    return std::nullopt;
  }
  std::map<std::string, LiteDbDarwinValue> row;
  int count = columnCount();
  // Keys are column names as SQLite gives them; duplicate names keep the later column.
  for (int i = 0; i < count; ++i) row[columnNameForIndex(i)] = objectForColumnIndex(i);
  return row;
}

std::optional<std::map<std::string, LiteDbDarwinValue>> LiteDbDarwinResultSet::resultDict() {
  if (handle() == nullptr || sqlite3_data_count(handle()) == 0) {
    NSLog("Warning: There seem to be no columns in this set.");
    return std::nullopt;
  }
  std::map<std::string, LiteDbDarwinValue> row;
  // Unlike resultDictionary, keys here are the lowercased names from the index map.
  for (const auto& [name, index] : columnNameToIndexMap()) row[name] = objectForColumnIndex(index);
  return row;
}

void LiteDbDarwinResultSet::kvcMagic(
    const std::function<void(const std::string& value, const std::string& key)>& setValueForKey)
    const {
  // Every column is handed over in its text form; NULL columns give a null pointer and are
  // skipped.
  int count = handle() != nullptr ? sqlite3_data_count(handle()) : 0;
  for (int i = 0; i < count; ++i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle(), i));
    if (text != nullptr) setValueForKey(text, columnNameForIndex(i));
  }
}

// Binding again.

bool LiteDbDarwinResultSet::bindWithArray(const LiteDbDarwinValues& values) {
  return bindWithArray(&values, nullptr, nullptr);
}

bool LiteDbDarwinResultSet::bindWithDictionary(const LiteDbDarwinNamedValues& values) {
  return bindWithArray(nullptr, &values, nullptr);
}

bool LiteDbDarwinResultSet::bindWithArray(const LiteDbDarwinValues* values,
                                          const LiteDbDarwinNamedValues* dictionary,
                                          const LiteDbDarwinValues* trailing) {
  // The parent does the binding, so a set with no parent, or one that is closed, cannot be bound
  // again.
  if (handle() == nullptr || !parent_db_) return false;
  // Reset first so that the next step runs the statement from the start with the new values.
  statement_->reset();
  statement_->setInUse(true);
  if (parent_db_->bindStatement(handle(), values, dictionary, trailing)) return true;
  // The handle is finalized and never used again.
  statement_->close();
  return false;
}

}  // namespace litedb
