/*
 * Wraps one SQLite connection: it opens through a host file system and, on close, finalizes
 * cached, internally kept and leftover statements and closes the result sets it tracks. Queries go
 * through executeQueryCore, which checks the connection is open and idle, prepares exactly one
 * statement or reuses a cached one, binds values and hands back a result set registered in
 * open_result_sets_; updates go through executeUpdateCore, which steps the statement to its end
 * itself. Errors come from SQLite or from layer_error_, which this layer's own checks set, and
 * lastError chooses between the two. The progress handler and the busy handler both stop at the
 * interrupt deadline, and transactions and savepoints are plain SQL run as updates.
 */
#include "plugins/litedb/litedb_darwin_database.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "platform/foundation/ns_log.h"
#include "platform/foundation/sqlite_files.h"
#include "platform/foundation/system_error.h"
#include "plugins/litedb/litedb_darwin_format_statement.h"
#include "plugins/litedb/litedb_sqlite_setup.h"
#include "plugins/litedb/litedb_text.h"

namespace litedb {
namespace {

// Only differences between two readings are used, for timing busy retries.
double secondsSinceReferenceDate() { return NSDate().timeIntervalSinceReferenceDate(); }

// Answers a sleep of 50 to 99 ms; the generator is per thread, so threads never share its state,
// and each is seeded once.
int randomSleepMilliseconds() {
  thread_local std::minstd_rand generator{std::random_device{}()};
  return 50 + static_cast<int>(generator() % 50);
}

// What SQLite keeps of neither a failed open nor a failed write: the file and the system's
// cause, as this thread's step saw them.
std::string failureCause() {
  // An open failure, when one was recorded, is reported ahead of a write error. The answer starts
  // with ": " so it can be appended to a log line as it is, and it is empty when neither was
  // recorded.
  if (auto failure = foundation::takeSqliteOpenFailure()) {
    return ": " + failure->path + " " + failure->problem;
  }
  if (const int cause = foundation::takeSqliteWriteError(); cause != 0) {
    return ": " + foundation::describeSystemError(cause);
  }
  return "";
}

// Doubles each single quote so the name can sit inside '...' in the savepoint statements: a'b
// becomes a''b.
std::string quotedSavePointName(const std::string& name) {
  std::string quoted;
  for (char c : name) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  return quoted;
}

constexpr const char* kNoStatement = "The SQL holds no statement";
constexpr const char* kMoreThanOneStatement =
    "The SQL holds more than one statement; send each statement on its own";
constexpr const char* kZeroByte = "The SQL holds a zero byte";

// Prepares the one statement `sql` holds. Blanks, comments and empty statements around it are
// fine; a further statement or a zero byte is refused rather than silently left unrun. Answers
// SQLite's result; on SQLITE_OK without a statement, `problem` says why.
int prepareSingleStatement(sqlite3* db, const std::string& sql, sqlite3_stmt** statement,
                           const char** problem) {
  *statement = nullptr;
  const char* rest = sql.c_str();
  const char* const end = rest + sql.size();
  auto prepare = [&](sqlite3_stmt** out, const char** tail) {
    // The count takes in the string's terminating zero, so that SQLite parses the text where it
    // is instead of copying it first (it copies text whose last counted byte is not a zero). It
    // stops at the first zero either way. SQLite refuses over-long text itself; the count only
    // has to fit.
    auto length =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(end - rest) + 1, INT32_MAX));
    return sqlite3_prepare_v2(db, rest, length, out, tail);
  };
  // Prepares piece after piece until one gives a statement: blanks, comments and lone semicolons
  // give none, and the tail moves past them. A tail that does not move ends the loop, so it cannot
  // spin, and a zero byte ends the scan.
  while (*statement == nullptr && rest != end) {
    if (*rest == '\0') break;
    const char* tail = nullptr;
    int result = prepare(statement, &tail);
    if (result != SQLITE_OK) {
      // On a prepare error SQLite's code is answered and `problem` stays unset, so the caller
      // reports SQLite's own message.
      sqlite3_finalize(*statement);
      *statement = nullptr;
      return result;
    }
    if (tail == rest) break;
    rest = tail;
  }
  // A zero byte before the end means text was cut off, as in "SELECT 1;" followed by a zero and
  // more text; no statement at all means the text held only blanks or comments.
  if (rest != end && *rest == '\0') {
    *problem = kZeroByte;
  } else if (*statement == nullptr) {
    *problem = kNoStatement;
  }
  // Prepares the rest only to prove it holds nothing more; each trial statement is finalized at
  // once. A failed prepare, a real statement or a stuck tail all count as a further statement, so
  // "SELECT 1; SELECT 2" answers kMoreThanOneStatement.
  while (*problem == nullptr && rest != end) {
    if (*rest == '\0') {
      *problem = kZeroByte;
      break;
    }
    sqlite3_stmt* extra = nullptr;
    const char* tail = nullptr;
    int result = prepare(&extra, &tail);
    sqlite3_finalize(extra);
    if (result != SQLITE_OK || extra != nullptr || tail == rest) *problem = kMoreThanOneStatement;
    rest = tail;
  }
  // On any problem the statement is dropped: the caller sees SQLITE_OK with no statement and a
  // reason in `problem`.
  if (*problem != nullptr) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  return SQLITE_OK;
}

// The user data is the function object that makeFunctionNamed registered; an empty one sets no
// result.
void scalarFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* block = static_cast<LiteDbDarwinFunction*>(sqlite3_user_data(context));
  if (block != nullptr && *block) (*block)(context, argc, argv);
}

}  // namespace

std::shared_ptr<LiteDbDarwinDatabase> LiteDbDarwinDatabase::databaseWithPath(
    std::optional<std::string> path) {
  return std::make_shared<LiteDbDarwinDatabase>(std::move(path));
}

std::shared_ptr<LiteDbDarwinDatabase> LiteDbDarwinDatabase::databaseWithURL(const NSURL* url) {
  // A null URL gives no path, which opens an in-memory database.
  return databaseWithPath(url != nullptr ? std::optional<std::string>(url->path()) : std::nullopt);
}

LiteDbDarwinDatabase::LiteDbDarwinDatabase(std::optional<std::string> path)
    : database_path_(std::move(path)) {
  // Only logs; the connection is still usable as far as this class is concerned.
  if (!isSQLiteThreadSafe()) NSLog("The SQLite library in use is not thread-safe.");
}

LiteDbDarwinDatabase::~LiteDbDarwinDatabase() { close(); }

uint32_t LiteDbDarwinDatabase::LiteDbDarwinDBVersion() {
  // Packs up to three dot-separated parts into 4 bits each, padding missing parts with ".0",
  // capping each at 15 and clamping negatives to 0. For "2.7": "2.7.0" gives (2 << 8) | (7 << 4) |
  // 0 = 624. The static computes this once.
  static const uint32_t version = [] {
    std::string text = LiteDbDarwinDBUserVersion();
    while (std::count(text.begin(), text.end(), '.') < 2) text += ".0";
    uint32_t packed = 0;
    std::stringstream parts(text);
    std::string part;
    for (int i = 0; i < 3 && std::getline(parts, part, '.'); ++i) {
      long value = std::strtol(part.c_str(), nullptr, 10);
      if (value > 15) {
        NSLog("LiteDbDarwinDBVersion is invalid: Please use LiteDbDarwinDBUserVersion instead.");
        value = 15;
      }
      packed = (packed << 4) | static_cast<uint32_t>(value < 0 ? 0 : value);
    }
    return packed;
  }();
  return version;
}

std::string LiteDbDarwinDatabase::sqliteLibVersion() { return sqlite3_libversion(); }
bool LiteDbDarwinDatabase::isSQLiteThreadSafe() { return sqlite3_threadsafe() != 0; }

std::string LiteDbDarwinDatabase::sqlitePath() const {
  // No path means SQLite's in-memory database.
  if (!database_path_) return ":memory:";
  return *database_path_;
}

std::optional<NSURL> LiteDbDarwinDatabase::databaseURL() const {
  if (!database_path_) return std::nullopt;
  return NSURL::fileURLWithPath(*database_path_);
}

std::string LiteDbDarwinDatabase::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "<LiteDbDarwinDatabase: %p>", static_cast<const void*>(this));
  return text;
}

// Opening and closing.

// sqlite3_open is sqlite3_open_v2 with these flags and the default file system.
bool LiteDbDarwinDatabase::open() {
  return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, std::nullopt);
}

bool LiteDbDarwinDatabase::openWithFlags(int flags, const std::optional<std::string>& vfsName) {
  // An open connection is left as it is; a handle left by an earlier failed open is closed before
  // trying again.
  if (is_open_) return true;
  if (db_ != nullptr) close();
  // Without a name of its own, a connection opens through the host's checked file system.
  int result = sqlite3_open_v2(sqlitePath().c_str(), &db_, flags,
                               vfsName ? vfsName->c_str() : LiteDbSqliteSetup::vfsName());
  if (result != SQLITE_OK) {
    NSLog("error opening!: %d", result);
    return false;
  }
  // A retry interval set before opening is installed on the new handle now. The deadline is
  // cleared so an old one cannot interrupt the new connection, and the progress handler checks it
  // every kInterruptCheckSteps virtual machine steps.
  if (max_busy_retry_time_interval_ > 0) setMaxBusyRetryTimeInterval(max_busy_retry_time_interval_);
  interrupt_deadline_ = kNoInterruptDeadline;
  sqlite3_progress_handler(db_, kInterruptCheckSteps, &LiteDbDarwinDatabase::progressHandler, this);
  is_open_ = true;
  return true;
}

bool LiteDbDarwinDatabase::close() {
  // Statements and result sets are let go first, since live statements make sqlite3_close answer
  // busy.
  clearCachedStatements();
  own_statements_.clear();
  closeOpenResultSets();
  if (db_ == nullptr) return true;
  int result = sqlite3_close(db_);
  // When the connection is still busy, every statement left on it is finalized and the close is
  // tried once more; the handle is forgotten and true answered whatever the outcome.
  if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
    bool finalized_any = false;
    while (sqlite3_stmt* leaked = sqlite3_next_stmt(db_, nullptr)) {
      NSLog("Closing leaked statement");
      sqlite3_finalize(leaked);
      finalized_any = true;
    }
    if (finalized_any) {
      result = sqlite3_close(db_);
      if (result != SQLITE_OK && result != SQLITE_BUSY && result != SQLITE_LOCKED) {
        NSLog("error closing!: %d", result);
      }
    }
  } else if (result != SQLITE_OK) {
    NSLog("error closing!: %d", result);
  }
  db_ = nullptr;
  is_open_ = false;
  return true;
}

void LiteDbDarwinDatabase::closeOpenResultSets() {
  // Walks a copy, since entries are erased from the set inside the loop.
  auto snapshot = open_result_sets_;
  for (LiteDbDarwinResultSet* resultSet : snapshot) {
    // Keeps the result set alive while it lets go of this connection.
    auto keep_parent = resultSet->parentDB();
    resultSet->setParentDB(nullptr);
    resultSet->close();
    open_result_sets_.erase(resultSet);
  }
}

bool LiteDbDarwinDatabase::goodConnection() {
  if (!is_open_) return false;
  // A trivial query on sqlite_master proves the connection still answers.
  auto resultSet = executeQuery("select name from sqlite_master where type='table'");
  if (!resultSet) return false;
  resultSet->close();
  return true;
}

bool LiteDbDarwinDatabase::interrupt() {
  // Answers false only when there is no connection to interrupt.
  if (db_ == nullptr) return false;
  sqlite3_interrupt(db_);
  return true;
}

void LiteDbDarwinDatabase::interruptFrom(std::chrono::steady_clock::time_point deadline) {
  // Kept as a count of nanoseconds so it fits the atomic that the progress and busy handlers read.
  interrupt_deadline_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            deadline.time_since_epoch())
                            .count();
}

bool LiteDbDarwinDatabase::pastInterruptDeadline() const {
  const int64_t deadline = interrupt_deadline_.load(std::memory_order_relaxed);
  // kNoInterruptDeadline means no deadline is set, so nothing is ever cut short.
  if (deadline == kNoInterruptDeadline) return false;
  return std::chrono::steady_clock::now().time_since_epoch() >= std::chrono::nanoseconds(deadline);
}

int LiteDbDarwinDatabase::progressHandler(void* context) {
  // A non-zero answer makes SQLite stop the running statement with SQLITE_INTERRUPT.
  return static_cast<LiteDbDarwinDatabase*>(context)->pastInterruptDeadline() ? 1 : 0;
}

// sqlite3_limit answers the previous value; a negative value only reads it.
int LiteDbDarwinDatabase::limitFor(int type, int value) { return sqlite3_limit(db_, type, value); }

int LiteDbDarwinDatabase::busyRetryTimeout() {
  NSLog("%s:%d", "-[LiteDbDarwinDatabase busyRetryTimeout]", 347);
  NSLog("LiteDbDarwinDB: busyRetryTimeout no longer works, please use maxBusyRetryTimeInterval");
  return -1;
}

void LiteDbDarwinDatabase::setBusyRetryTimeout(int /*timeout*/) {
  NSLog("%s:%d", "-[LiteDbDarwinDatabase setBusyRetryTimeout:]", 354);
  NSLog("LiteDbDarwinDB: setBusyRetryTimeout does nothing, please use setMaxBusyRetryTimeInterval:");
}

// Busy handling.

void LiteDbDarwinDatabase::setMaxBusyRetryTimeInterval(double seconds) {
  // The interval is kept even without a connection, so openWithFlags can install the handler
  // later; zero or less removes the handler, and busy answers then come at once.
  max_busy_retry_time_interval_ = seconds;
  if (db_ == nullptr) return;
  if (seconds > 0) {
    sqlite3_busy_handler(db_, &LiteDbDarwinDatabase::busyHandler, this);
  } else {
    sqlite3_busy_handler(db_, nullptr, nullptr);
  }
}

// SQLite calls this while the database is locked, with a count of earlier calls; answering 1
// retries and 0 gives up with SQLITE_BUSY. The first call marks the start and retries at once;
// later ones sleep 50 to 99 ms and retry until the interval has passed. With a 2-second interval
// and a 3-second lock, roughly 20 to 40 sleeps pass before giving up.
int LiteDbDarwinDatabase::busyHandler(void* context, int count) {
  auto* self = static_cast<LiteDbDarwinDatabase*>(context);
  // A passed interrupt deadline ends the waiting at once.
  if (self->pastInterruptDeadline()) return 0;
  if (count == 0) {
    self->start_busy_retry_time_ = secondsSinceReferenceDate();
    return 1;
  }
  double elapsed = secondsSinceReferenceDate() - self->start_busy_retry_time_;
  if (self->maxBusyRetryTimeInterval() > elapsed) {
    int requested = randomSleepMilliseconds();
    int slept = sqlite3_sleep(requested);
    // sqlite3_sleep answers how long it really slept, which can differ from the request when
    // sleeps are coarser.
    if (slept != requested) {
      NSLog("WARNING: Requested sleep of %i milliseconds, but SQLite returned %i. Maybe SQLite "
            "wasn't built with HAVE_USLEEP=1?",
            requested, slept);
    }
    return 1;
  }
  return 0;
}

// Errors.

// SQLite's messages quote names and values from the file, which need not be UTF-8.
std::string LiteDbDarwinDatabase::lastErrorMessage() const { return utf8Text(sqlite3_errmsg(db_)); }
int LiteDbDarwinDatabase::lastErrorCode() const { return sqlite3_errcode(db_); }
int LiteDbDarwinDatabase::lastExtendedErrorCode() const { return sqlite3_extended_errcode(db_); }

bool LiteDbDarwinDatabase::hadError() const {
  // Extended codes keep the primary code in the low byte, so 517 & 0xFF gives 5, SQLITE_BUSY.
  // Primary codes between OK and ROW are errors; ROW and DONE are not.
  int primary = lastErrorCode() & 0xFF;
  return primary > SQLITE_OK && primary < SQLITE_ROW;
}

NSError LiteDbDarwinDatabase::lastError() const {
  // This layer's own error wins only when SQLite holds no error of its own; otherwise SQLite's
  // code and message are answered.
  if (layer_error_ && !hadError()) return *layer_error_;
  return NSError{kLiteDbDarwinErrorDomain, lastErrorCode(), lastErrorMessage()};
}

void LiteDbDarwinDatabase::failLayer(int code, std::string message) {
  layer_error_ = NSError{kLiteDbDarwinErrorDomain, code, std::move(message)};
}

void LiteDbDarwinDatabase::markProgrammingError(const char* what) {
  // Without crash_on_errors_ this does nothing, not even log.
  if (!crash_on_errors_) return;
  NSLog("Programming error: %s", what);
  std::abort();
}

// Refuses a closed connection and re-entry while a statement is being prepared or bound, recording
// a layer error that lastError can answer.
bool LiteDbDarwinDatabase::checkUsable() {
  if (!is_open_) {
    NSLog("The LiteDbDarwinDatabase %s is not open.", description().c_str());
    failLayer(SQLITE_MISUSE, "The database is not open");
    markProgrammingError("use of a closed database");
    return false;
  }
  if (is_executing_statement_) {
    NSLog("The LiteDbDarwinDatabase %s is currently in use.", description().c_str());
    failLayer(SQLITE_MISUSE, "The database is currently in use");
    markProgrammingError("database in use");
    return false;
  }
  return true;
}

template <typename Count>
Count LiteDbDarwinDatabase::readCounter(Count (*read)(sqlite3*)) {
  // While the connection is busy the counter answers 0, which looks the same as a real zero.
  if (is_executing_statement_) {
    NSLog("The LiteDbDarwinDatabase %s is currently in use.", description().c_str());
    return 0;
  }
  is_executing_statement_ = true;
  auto value = read(db_);
  is_executing_statement_ = false;
  return value;
}

int64_t LiteDbDarwinDatabase::lastInsertRowId() { return readCounter(sqlite3_last_insert_rowid); }

void LiteDbDarwinDatabase::setLastInsertRowId(int64_t rowId) {
  // Without a connection this does nothing.
  if (db_ != nullptr) sqlite3_set_last_insert_rowid(db_, rowId);
}

int LiteDbDarwinDatabase::changes() { return readCounter(sqlite3_changes); }

int64_t LiteDbDarwinDatabase::totalChanges() { return readCounter(sqlite3_total_changes64); }

// The statement cache.

void LiteDbDarwinDatabase::setShouldCacheStatements(bool value) {
  should_cache_statements_ = value;
  // Turning the cache off closes and drops every cached statement at once.
  if (!value) clearCachedStatements();
}

std::shared_ptr<LiteDbDarwinStatement> LiteDbDarwinDatabase::cachedStatementForQuery(
    const std::string& query) {
  // Several statements can be cached for one SQL text; the first not in use and still prepared is
  // reused. None answers nullptr, and the caller prepares a new one.
  auto found = cached_statements_.find(query);
  if (found == cached_statements_.end()) return nullptr;
  for (const auto& statement : found->second) {
    if (!statement->inUse() && statement->statement() != nullptr) return statement;
  }
  return nullptr;
}

void LiteDbDarwinDatabase::setCachedStatement(
    const std::shared_ptr<LiteDbDarwinStatement>& statement, const std::string& query) {
  // The statement remembers its text, and the set for that text gains it once however often it is
  // inserted.
  statement->setQuery(query);
  cached_statements_[query].insert(statement);
}

void LiteDbDarwinDatabase::clearCachedStatements() {
  for (auto& [query, statements] : cached_statements_) {
    for (const auto& statement : statements) statement->close();
  }
  cached_statements_.clear();
}

void LiteDbDarwinDatabase::resultSetDidClose(LiteDbDarwinResultSet* resultSet) {
  open_result_sets_.erase(resultSet);
}

// Binding.

int LiteDbDarwinDatabase::bindObject(const LiteDbDarwinValue& value, int column,
                                     sqlite3_stmt* statement, BindLifetime lifetime) {
  // Borrowed values are bound with SQLITE_STATIC, so SQLite reads the caller's memory and the
  // values must outlive every step; otherwise SQLITE_TRANSIENT makes SQLite copy them.
  const sqlite3_destructor_type held =
      lifetime == BindLifetime::borrowed ? SQLITE_STATIC : SQLITE_TRANSIENT;
  return std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return sqlite3_bind_null(statement, column);
        } else if constexpr (std::is_same_v<T, LiteDbDarwinData> ||
                             std::is_same_v<T, LiteDbDarwinBytesView>) {
          // A null pointer would bind SQL NULL, so an empty blob gets a pointer to an empty array
          // and stays a zero-length blob.
          static const char kEmpty[] = "";
          const void* bytes = v.empty() ? static_cast<const void*>(kEmpty) : v.data();
          return sqlite3_bind_blob64(statement, column, bytes, v.size(), held);
        } else if constexpr (std::is_same_v<T, NSDate>) {
          // With a date format a date is stored as text, copied because the string dies here;
          // without one, as seconds since 1970 in a double.
          if (date_format_) {
            std::string text = date_format_->stringFromDate(v);
            return sqlite3_bind_text64(statement, column, text.data(), text.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
          }
          return sqlite3_bind_double(statement, column, v.timeIntervalSince1970());
        } else if constexpr (std::is_same_v<T, bool>) {
          return sqlite3_bind_int(statement, column, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          return sqlite3_bind_int(statement, column, v);
        } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int64_t> ||
                             std::is_same_v<T, uint64_t>) {
          return sqlite3_bind_int64(statement, column, static_cast<sqlite3_int64>(v));
        } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          return sqlite3_bind_double(statement, column, static_cast<double>(v));
        } else {
          // The explicit length keeps text that holds U+0000 whole.
          return sqlite3_bind_text64(statement, column, v.data(), v.size(), held, SQLITE_UTF8);
        }
      },
      value);
}

bool LiteDbDarwinDatabase::bindStatement(sqlite3_stmt* statement, const LiteDbDarwinValues* values,
                                         const LiteDbDarwinNamedValues* dictionary,
                                         const LiteDbDarwinValues* trailing,
                                         BindLifetime lifetime) {
  // Named values bind by ":key"; unknown names are logged and skipped. Positional binding takes
  // `values` first and then `trailing` in order. The bound count must equal the parameter count:
  // with 3 parameters, 2 values and 1 trailing value, all 3 are bound.
  const int parameter_count = sqlite3_bind_parameter_count(statement);
  int bound = 0;
  auto bind = [&](const LiteDbDarwinValue& value, int column) {
    if (trace_execution_) {
      if (const auto* data = std::get_if<LiteDbDarwinData>(&value)) {
        NSLog("data: %ld bytes", static_cast<long>(data->size()));
      } else if (const auto* view = std::get_if<LiteDbDarwinBytesView>(&value)) {
        NSLog("data: %ld bytes", static_cast<long>(view->size()));
      } else {
        NSLog("obj: %s", describeValue(value).c_str());
      }
    }
    int result = bindObject(value, column, statement, lifetime);
    if (result != SQLITE_OK) {
      NSLog("Error: unable to bind (%d, %s", result, sqlite3_errmsg(db_));
      failLayer(result, sqlite3_errmsg(db_));
      return false;
    }
    return true;
  };
  if (dictionary != nullptr) {
    for (const auto& [key, value] : *dictionary) {
      // Only the ":" prefix is looked up, so a parameter written with @ or $ is not found and its
      // value is skipped.
      std::string name = ":" + key;
      if (trace_execution_) NSLog("%s = %s", name.c_str(), describeValue(value).c_str());
      int index = sqlite3_bind_parameter_index(statement, name.c_str());
      if (index > 0) {
        if (!bind(value, index)) return false;
        ++bound;
      } else {
        NSLog("Could not find index for %s", key.c_str());
      }
    }
  } else {
    size_t next_trailing = 0;
    for (int index = 0; index < parameter_count; ++index) {
      const LiteDbDarwinValue* value = nullptr;
      if (values != nullptr && static_cast<size_t>(index) < values->size()) {
        value = &(*values)[static_cast<size_t>(index)];
      } else if (trailing != nullptr && next_trailing < trailing->size()) {
        value = &(*trailing)[next_trailing++];
      } else {
        // Binding stops at the first parameter with no value, leaving the count short and the call
        // failing below.
        break;
      }
      if (!bind(*value, index + 1)) return false;
      ++bound;
    }
  }
  // A mismatch records an SQLITE_RANGE layer error that names both counts.
  if (bound != parameter_count) {
    NSLog("Error: the bind count is not correct for the # of variables (executeQuery)");
    failLayer(SQLITE_RANGE, "The statement has " + std::to_string(parameter_count) +
                                " parameters but " + std::to_string(bound) +
                                " values were bound");
    return false;
  }
  return true;
}

// The query core.

std::shared_ptr<LiteDbDarwinStatement> LiteDbDarwinDatabase::preparedStatement(
    const std::string& sql, const LiteDbDarwinValues* values,
    const LiteDbDarwinNamedValues* dictionary, const LiteDbDarwinValues* trailing,
    bool shouldBind, BindLifetime lifetime) {
  if (trace_execution_) NSLog("%s executeQuery: %s", description().c_str(), sql.c_str());
  std::shared_ptr<LiteDbDarwinStatement> statement;
  if (should_cache_statements_) {
    statement = cachedStatementForQuery(sql);
    // A reused statement is reset before it is bound again, so its previous run is over.
    if (statement) statement->reset();
  }
  if (!statement) {
    sqlite3_stmt* handle = nullptr;
    const char* problem = nullptr;
    int result = prepareSingleStatement(db_, sql, &handle, &problem);
    if (result != SQLITE_OK || handle == nullptr) {
      // A reason from prepareSingleStatement becomes the layer error; otherwise SQLite's own error
      // stays what lastError answers.
      if (problem != nullptr) failLayer(SQLITE_ERROR, problem);
      if (logs_errors_) {
        NSError error = lastError();
        NSLog("DB Error: %ld \"%s\"", error.code, error.localizedDescription.c_str());
        NSLog("DB Query: %s", sql.c_str());
        NSLog("DB Path: %s", database_path_ ? database_path_->c_str() : "(null)");
      }
      markProgrammingError("prepare failed");
      return nullptr;
    }
    statement = std::make_shared<LiteDbDarwinStatement>(handle);
    if (should_cache_statements_) setCachedStatement(statement, sql);
  }
  // A statement still read by a result set is refused rather than rebound under it.
  if (statement->inUse()) {
    // Binding would change what a live result set reads.
    failLayer(SQLITE_MISUSE, "The statement is already in use");
    return nullptr;
  }
  if (shouldBind &&
      !bindStatement(statement->statement(), values, dictionary, trailing, lifetime)) {
    // A statement that failed to bind is never handed out again, cached or not.
    statement->close();
    if (should_cache_statements_) {
      auto found = cached_statements_.find(sql);
      if (found != cached_statements_.end()) found->second.erase(statement);
    }
    return nullptr;
  }
  // The use count goes up once for each time the statement is handed out.
  statement->setUseCount(statement->useCount() + 1);
  return statement;
}

std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinDatabase::executeQueryCore(
    const std::string& sql, const LiteDbDarwinValues* values,
    const LiteDbDarwinNamedValues* dictionary, const LiteDbDarwinValues* trailing,
    bool shouldBind, BindLifetime lifetime) {
  // Clearing the layer error makes lastError speak of this call only.
  layer_error_.reset();
  if (!checkUsable()) return nullptr;
  // The busy flag covers only preparing and binding, so checkUsable refuses any re-entry that
  // happens meanwhile.
  is_executing_statement_ = true;
  auto statement = preparedStatement(sql, values, dictionary, trailing, shouldBind, lifetime);
  is_executing_statement_ = false;
  if (!statement) return nullptr;
  auto resultSet =
      LiteDbDarwinResultSet::resultSetWithStatement(statement, shared_from_this(), shouldBind);
  // Creating a result set fails when the statement is already held by another one.
  if (!resultSet) {
    failLayer(SQLITE_MISUSE, "The statement is already in use");
    return nullptr;
  }
  resultSet->setQuery(sql);
  // Registered so that closing the connection can close it first; resultSetDidClose removes it.
  open_result_sets_.insert(resultSet.get());
  return resultSet;
}

std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinDatabase::executeQuery(
    const std::string& sql, const LiteDbDarwinValues& values) {
  return executeQueryCore(sql, &values, nullptr, nullptr, true);
}

std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinDatabase::executeQuery(
    const std::string& sql, const LiteDbDarwinValues& values, NSError* error) {
  auto resultSet = executeQueryCore(sql, &values, nullptr, nullptr, true);
  // The error is filled in only on failure.
  if (!resultSet && error != nullptr) *error = lastError();
  return resultSet;
}

std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinDatabase::executeQueryWithParameterDictionary(
    const std::string& sql, const LiteDbDarwinNamedValues& values) {
  return executeQueryCore(sql, nullptr, &values, nullptr, true);
}

std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinDatabase::prepare(const std::string& sql) {
  // Nothing is bound, and the result set is told so.
  return executeQueryCore(sql, nullptr, nullptr, nullptr, false);
}

int LiteDbDarwinDatabase::stepStatement(sqlite3_stmt* statement, NSError* error) {
  // Causes left from earlier calls on this thread are not this step's.
  foundation::takeSqliteOpenFailure();
  foundation::takeSqliteWriteError();
  int result = sqlite3_step(statement);
  // ROW and DONE are success; every other result is logged by kind and copied into `error`.
  if (result == SQLITE_ROW || result == SQLITE_DONE) return result;
  const char* path = database_path_ ? database_path_->c_str() : "(null)";
  int primary = result & 0xFF;
  // Extended codes are compared by their primary byte, so 261 & 0xFF gives 5 and counts as busy.
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    NSLog("%s:%d Database busy (%s)", "-[LiteDbDarwinResultSet internalStepWithError:]", 186, path);
    NSLog("Database busy");
  } else if (primary == SQLITE_MISUSE || primary == SQLITE_ERROR) {
    NSLog("Error calling sqlite3_step (%d: %s) on %s", result, lastErrorMessage().c_str(), path);
  } else {
    NSLog("Unknown error calling sqlite3_step (%d: %s) on %s%s", result,
          lastErrorMessage().c_str(), path, failureCause().c_str());
  }
  if (error != nullptr) *error = lastError();
  return result;
}

bool LiteDbDarwinDatabase::executeUpdateCore(const std::string& sql, NSError* error,
                                             const LiteDbDarwinValues* values,
                                             const LiteDbDarwinNamedValues* dictionary) {
  // A change runs to its end here, so it needs no result set; the values outlive every step
  // taken here, so SQLite borrows their text and bytes.
  layer_error_.reset();
  std::shared_ptr<LiteDbDarwinStatement> statement;
  if (checkUsable()) {
    is_executing_statement_ = true;
    statement = preparedStatement(sql, values, dictionary, nullptr, true, BindLifetime::borrowed);
    is_executing_statement_ = false;
  }
  // A refused connection and a failed prepare or bind both end here, with lastError explaining
  // which.
  if (!statement) {
    if (error != nullptr) *error = lastError();
    return false;
  }
  sqlite3_stmt* handle = statement->statement();
  // Marked in use while it steps, so the cache does not hand it out meanwhile.
  statement->setInUse(true);
  int result = stepStatement(handle, error);
  // A change that returns rows (RETURNING) is made by its first step; reading the rest lets it
  // complete, so its answer tells the truth. Reading statements stay refused.
  if (result == SQLITE_ROW && !sqlite3_stmt_readonly(handle)) {
    while (result == SQLITE_ROW) result = stepStatement(handle, error);
  }
  // A row left unread means a read-only statement was run as an update: it is reported as an error
  // carrying SQLITE_ROW's text, and the call answers false.
  if (result == SQLITE_ROW) {
    failLayer(SQLITE_ROW, sqlite3_errstr(SQLITE_ROW));
    if (error != nullptr) *error = lastError();
  }
  // Done with before the caller hears the outcome: a cached statement keeps no pointers into
  // values that are about to go, and one of its own is finalized as it goes.
  statement->reset();
  sqlite3_clear_bindings(handle);
  return result == SQLITE_DONE;
}

bool LiteDbDarwinDatabase::executeUpdate(const std::string& sql, const LiteDbDarwinValues& values,
                                         NSError* error) {
  return executeUpdateCore(sql, error, &values, nullptr);
}

bool LiteDbDarwinDatabase::executeUpdateWithParameterDictionary(
    const std::string& sql, const LiteDbDarwinNamedValues& values) {
  return executeUpdateCore(sql, nullptr, nullptr, &values);
}

bool LiteDbDarwinDatabase::executeOwnStatement(const std::string& sql, NSError* error) {
  layer_error_.reset();
  if (!checkUsable()) {
    if (error != nullptr) *error = lastError();
    return false;
  }
  // Statements this class runs for itself are prepared once per text and kept apart from the
  // cache, so caching settings never touch them; each is reset after its step.
  auto kept = own_statements_.find(sql);
  if (kept == own_statements_.end()) {
    sqlite3_stmt* handle = nullptr;
    const char* problem = nullptr;
    if (prepareSingleStatement(db_, sql, &handle, &problem) != SQLITE_OK || handle == nullptr) {
      if (problem != nullptr) failLayer(SQLITE_ERROR, problem);
      if (error != nullptr) *error = lastError();
      return false;
    }
    kept = own_statements_.emplace(sql, std::make_unique<LiteDbDarwinStatement>(handle)).first;
  }
  // Nothing is bound, and success means the statement ran to its end.
  const int result = stepStatement(kept->second->statement(), error);
  kept->second->reset();
  return result == SQLITE_DONE;
}

// Unlike the other paths, sqlite3_exec runs every statement the text holds. Each result row
// reaches the callback as a map from column name to text or null, and a non-zero answer from the
// callback aborts the run with SQLITE_ABORT.
bool LiteDbDarwinDatabase::executeStatements(const std::string& sql,
                                             const LiteDbDarwinExecuteStatementsCallback& block) {
  layer_error_.reset();
  if (!checkUsable()) return false;
  struct Context {
    const LiteDbDarwinExecuteStatementsCallback* block;
  } context{&block};
  auto callback = [](void* raw, int columns, char** values, char** names) -> int {
    auto* ctx = static_cast<Context*>(raw);
    std::map<std::string, LiteDbDarwinValue> row;
    for (int i = 0; i < columns; ++i) {
      row[names[i]] = values[i] != nullptr ? LiteDbDarwinValue(std::string(values[i]))
                                           : LiteDbDarwinValue(std::monostate{});
    }
    return (*ctx->block)(row);
  };
  char* message = nullptr;
  // The unary plus turns the capture-free lambda into the plain function pointer sqlite3_exec
  // takes.
  int result = sqlite3_exec(db_, sql.c_str(), block ? +callback : nullptr,
                            block ? &context : nullptr, &message);
  if (message != nullptr) {
    if (logs_errors_) NSLog("Error inserting batch: %s", message);
    sqlite3_free(message);
  }
  return result == SQLITE_OK;
}

// Transactions and savepoints.

bool LiteDbDarwinDatabase::executeTransactionStatement(const char* sql, bool inTransactionAfter) {
  bool ok = executeUpdate(sql);
  // The transaction flag changes only when the statement succeeds.
  if (ok) is_in_transaction_ = inTransactionAfter;
  return ok;
}

// A plain begin takes the exclusive lock at once.
bool LiteDbDarwinDatabase::beginTransaction() { return beginExclusiveTransaction(); }

bool LiteDbDarwinDatabase::beginExclusiveTransaction() {
  return executeTransactionStatement("begin exclusive transaction", true);
}

bool LiteDbDarwinDatabase::beginDeferredTransaction() {
  return executeTransactionStatement("begin deferred transaction", true);
}

bool LiteDbDarwinDatabase::beginImmediateTransaction() {
  return executeTransactionStatement("begin immediate transaction", true);
}

bool LiteDbDarwinDatabase::commit() {
  return executeTransactionStatement("commit transaction", false);
}

bool LiteDbDarwinDatabase::rollback() {
  return executeTransactionStatement("rollback transaction", false);
}

bool LiteDbDarwinDatabase::startSavePointWithName(const std::string& name, NSError* error) {
  // The quoted name lets any name, quotes included, stand as one SQL string.
  return executeUpdate("savepoint '" + quotedSavePointName(name) + "';", {}, error);
}

bool LiteDbDarwinDatabase::releaseSavePointWithName(const std::string& name, NSError* error) {
  return executeUpdate("release savepoint '" + quotedSavePointName(name) + "';", {}, error);
}

bool LiteDbDarwinDatabase::rollbackToSavePointWithName(const std::string& name, NSError* error) {
  return executeUpdate("rollback transaction to savepoint '" + quotedSavePointName(name) + "';",
                       {}, error);
}

std::optional<NSError> LiteDbDarwinDatabase::inSavePoint(
    const std::function<void(bool* rollback)>& block) {
  // A process-wide counter gives each call its own name, so nested calls do not clash.
  static std::atomic<long> save_point_index{0};
  std::string name = "dbSavePoint" + std::to_string(save_point_index++);
  NSError error;
  if (!startSavePointWithName(name, &error)) return error;
  std::optional<NSError> failure;
  bool should_rollback = false;
  if (block) block(&should_rollback);
  // The savepoint is released whether or not it was rolled back: after a rollback to it the
  // release applies nothing. A release failure replaces a rollback failure in the answer.
  if (should_rollback && !rollbackToSavePointWithName(name, &error)) failure = error;
  if (!releaseSavePointWithName(name, &error)) failure = error;
  return failure;
}

// SQL functions.

void LiteDbDarwinDatabase::makeFunctionNamed(const std::string& name, int arguments,
                                             LiteDbDarwinFunction block) {
  // Each function object is kept for the connection's lifetime behind its own pointer, so the
  // pointer passed to SQLite as user data stays valid however the vector grows.
  open_functions_.push_back(std::make_unique<LiteDbDarwinFunction>(std::move(block)));
  sqlite3_create_function(db_, name.c_str(), arguments, SQLITE_UTF8, open_functions_.back().get(),
                          &scalarFunction, nullptr, nullptr);
}

std::optional<LiteDbDarwinData> LiteDbDarwinDatabase::valueData(sqlite3_value* value) {
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_value_blob(value));
  // SQLite answers a null pointer for NULL and for zero-length blobs, so both read as no data
  // here.
  if (bytes == nullptr) return std::nullopt;
  return LiteDbDarwinData(bytes, bytes + sqlite3_value_bytes(value));
}

std::optional<std::string> LiteDbDarwinDatabase::valueString(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (text == nullptr) return std::nullopt;
  // The byte count keeps any zero bytes inside the text, and it is read after the text as SQLite
  // asks.
  return std::string(text, static_cast<size_t>(sqlite3_value_bytes(value)));
}

void LiteDbDarwinDatabase::resultData(const LiteDbDarwinData& data, sqlite3_context* context) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument may go once this returns.
  sqlite3_result_blob64(context, data.data(), data.size(), SQLITE_TRANSIENT);
}

void LiteDbDarwinDatabase::resultString(const std::string& value, sqlite3_context* context) {
  sqlite3_result_text64(context, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void LiteDbDarwinDatabase::resultError(const std::string& error, sqlite3_context* context) {
  // A length of -1 has SQLite read the message up to its terminating zero.
  sqlite3_result_error(context, error.c_str(), -1);
}

// Dates.

std::shared_ptr<NSDateFormatter> LiteDbDarwinDatabase::storeableDateFormat(
    const std::string& format) {
  // A fixed UTC time zone and a fixed locale keep stored date text the same whatever the device's
  // settings.
  auto formatter = std::make_shared<NSDateFormatter>();
  formatter->setDateFormat(format);
  formatter->setTimeZoneSecondsFromGMT(0);
  formatter->setLocaleIdentifier("en_US");
  return formatter;
}

std::optional<std::string> LiteDbDarwinDatabase::stringFromDate(const NSDate& date) const {
  // Without a date format there is no text form of a date to answer.
  if (!date_format_) return std::nullopt;
  return date_format_->stringFromDate(date);
}

std::optional<NSDate> LiteDbDarwinDatabase::dateFromString(const std::string& text) const {
  if (!date_format_) return std::nullopt;
  return date_format_->dateFromString(text);
}

// Checkpoints and keys.

bool LiteDbDarwinDatabase::checkpoint(int mode, const std::optional<std::string>& name,
                                      int* logFrameCount, int* checkpointCount, NSError* error) {
  layer_error_.reset();
  // A null name checkpoints every attached database.
  int result = sqlite3_wal_checkpoint_v2(db_, name ? name->c_str() : nullptr, mode, logFrameCount,
                                         checkpointCount);
  if (result != SQLITE_OK) {
    if (error != nullptr) *error = lastError();
    if (logs_errors_) NSLog("%s", lastErrorMessage().c_str());
    markProgrammingError("checkpoint failed");
    return false;
  }
  return true;
}

bool LiteDbDarwinDatabase::setKey(const std::string& key) {
  // Copying through c_str() stops at the first zero byte, so only the key's bytes before it are
  // kept.
  std::string bytes(key.c_str());
  return setKeyWithData(LiteDbDarwinData(bytes.begin(), bytes.end()));
}

bool LiteDbDarwinDatabase::rekey(const std::string& key) {
  std::string bytes(key.c_str());
  return rekeyWithData(LiteDbDarwinData(bytes.begin(), bytes.end()));
}

bool LiteDbDarwinDatabase::setKeyWithData(const LiteDbDarwinData& /*key*/) { return false; }
bool LiteDbDarwinDatabase::rekeyWithData(const LiteDbDarwinData& /*key*/) { return false; }

std::shared_ptr<LiteDbDarwinResultSet> LiteDbDarwinDatabase::executeQueryWithFormat(
    const std::string& format, const LiteDbDarwinValues& values) {
  // formatStatement turns the format into SQL text and its values, which then run as an ordinary
  // query.
  auto statement = formatStatement(format, values);
  return executeQuery(statement.sql, statement.values);
}

bool LiteDbDarwinDatabase::executeUpdateWithFormat(const std::string& format,
                                                   const LiteDbDarwinValues& values) {
  auto statement = formatStatement(format, values);
  return executeUpdate(statement.sql, statement.values);
}

}  // namespace litedb
