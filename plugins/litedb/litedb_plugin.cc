/*
 * Routes each channel call through one table and keeps the process's open databases under
 * map_lock_, in a map by id and a second map by path for single-instance opens. An open checks the
 * registry on the main thread, creates folders and opens the file on a global queue, then returns
 * to the main queue in finishOpen to register the database and answer. While a single-instance
 * open of a path is under way, later opens and deletes of that path are parked and re-run
 * afterwards in arrival order. Deletion checks the database file and its companions before closing
 * anything, and removes them only after the database's queued work has finished.
 */
#include "plugins/litedb/litedb_plugin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/flutter_method_channel.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_process_info.h"
#include "platform/foundation/system_error.h"
#include "plugins/litedb/litedb_arguments.h"
#include "plugins/litedb/litedb_method_call_operation.h"
#include "plugins/litedb/litedb_reply_limit.h"
#include "plugins/litedb/litedb_sqlite_setup.h"

namespace litedb {
namespace {

// The channel every call of this plug-in arrives on.
constexpr const char* kChannelName = "com.velmora.litedb";

// What every plug-in instance of the process shares.
struct ProcessState {
  // Read through logLevel(), set by "options" and "debugMode"; above 0 turns on the per-call logs,
  // and 2 or more adds the open-count messages.
  std::atomic<int32_t> log_level{0};
  // Pre-incremented in finishOpen, so the first id is 1; nothing in this file lowers it, so an id
  // is not reused while the process runs.
  std::atomic<int64_t> last_database_id{0};
  // Raised in finishOpen and lowered in closeDatabase; it only decides when the first-open and
  // last-close messages are logged.
  std::atomic<int64_t> open_database_count{0};
};

ProcessState& processState() {
  // Made on first use and never deleted, so no exit-time destructor runs on it while a queue may
  // still read it.
  static auto* const state = new ProcessState();
  return *state;
}

int32_t logLevel() { return processState().log_level.load(); }

// Every answer reaches the engine from a later turn of the main queue, whichever thread produced
// it. One produced off the main thread is encoded there, by the engine's result, whose encoded
// reply then hops to the main queue: the main thread only hands the frame on.
FlutterResult answeredOnMainQueue(FlutterResult engineResult) {
  // The wrapper takes the place of the engine's result for every answer of every method.
  return FlutterResult([engineResult](FlutterMethodResponse response) {
    // Off the main thread, the held alternative (value, error or not-implemented) goes to
    // engineResult straight away as its own type.
    if (!dispatch::isMainThread()) {
      std::visit([&](auto& value) { engineResult(std::move(value)); }, response);
      return;
    }
    // Shared, so that a large page is never copied along with the block.
    auto answer = std::make_shared<FlutterMethodResponse>(std::move(response));
    dispatch_async(dispatch_get_main_queue(), [engineResult, answer] {
      std::visit([&](auto& value) { engineResult(std::move(value)); }, *answer);
    });
  });
}

// Examples: "/a/b.db" gives "/a", "/b.db" gives "/", and a bare "b.db" gives the empty string.
std::string parentDirectory(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the missing folders above a database about to be opened for writing. A failure shows
// in the open that follows.
void createParentDirectory(const std::string& path) {
  std::string parent = parentDirectory(path);
  auto files = NSFileManager::defaultManager();
  // An empty parent means a bare file name, so there is no folder to make.
  if (parent.empty() || files->fileExistsAtPath(parent)) return;
  if (logLevel() > 0) NSLog("Creating parent dir %s", parent.c_str());
  files->createDirectoryAtPath(parent, true);
}

// Opens the database's connection and sets it up; null when it did not open. The connection's
// file system checks every file on the descriptor it opened (LiteDbSqliteSetup).
std::shared_ptr<LiteDbDarwinDatabaseQueue> openQueue(const std::string& path, int flags) {
  auto queue = LiteDbDarwinDatabaseQueue::databaseQueueWithPath(path, flags);
  // A null queue reaches finishOpen, which answers "open_failed".
  if (!queue) return nullptr;
  queue->inDatabase([](LiteDbDarwinDatabase* db) {
    if (db == nullptr) return;
    // Every error then carries its extended code.
    sqlite3_extended_result_codes(db->sqliteHandle(), 1);
    // No string or blob longer than an answer can carry is ever made.
    sqlite3_limit(db->sqliteHandle(), SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxReplyBytes));
  });
  return queue;
}

}  // namespace

void LiteDbPlugin::registerWithRegistrar(FlutterPluginRegistrar& registrar) {
  // At start-up, before anything else in the process can have used SQLite.
  LiteDbSqliteSetup::vfsName();
  auto channel = FlutterMethodChannel::methodChannelWithName(kChannelName, registrar.messenger());
  // The plug-in must be owned by a shared_ptr, because handleOpenDatabaseCall calls
  // shared_from_this to stay alive across its two hops.
  registrar.addMethodCallDelegate(std::make_shared<LiteDbPlugin>(), channel);
}

const std::map<std::string, LiteDbPlugin::Method>& LiteDbPlugin::methodTable() {
  // Built once on first lookup; a C++ function-local static is initialised safely even when first
  // reached from two threads. An OnMainThread entry gets the raw call, while the other two kinds
  // first need the call's "id" resolved to an open database.
  static const std::map<std::string, Method> table = {
      {"getPlatformVersion", OnMainThread{&LiteDbPlugin::handleGetPlatformVersion}},
      {"openDatabase", OnMainThread{&LiteDbPlugin::handleOpenDatabaseCall}},
      {"insert", OnDatabaseQueue{&LiteDbDatabase::dbInsert}},
      {"query", OnDatabaseQueue{&LiteDbDatabase::dbQuery}},
      {"update", OnDatabaseQueue{&LiteDbDatabase::dbUpdate}},
      {"execute", OnDatabaseQueue{&LiteDbDatabase::dbExecute}},
      {"batch", OnDatabaseQueue{&LiteDbDatabase::dbBatch}},
      {"queryCursorNext", OnDatabaseQueue{&LiteDbDatabase::dbQueryCursorNext}},
      {"getDatabasesPath", OnMainThread{&LiteDbPlugin::handleGetDatabasesPath}},
      {"closeDatabase", OnMainThreadWithDatabase{&LiteDbPlugin::handleCloseDatabaseCall}},
      {"deleteDatabase", OnMainThread{&LiteDbPlugin::handleDeleteDatabaseCall}},
      {"databaseExists", OnMainThread{&LiteDbPlugin::handleDatabaseExistsCall}},
      {"options", OnMainThread{&LiteDbPlugin::handleOptionsCall}},
      {"debug", OnMainThread{&LiteDbPlugin::handleDebugCall}},
      {"debugMode", OnMainThread{&LiteDbPlugin::handleDebugModeCall}},
      {"darwinCreateUnprotectedFolder",
       OnMainThread{&LiteDbPlugin::handleDarwinCreateUnprotectedFolder}},
  };
  return table;
}

void LiteDbPlugin::handleOwnedMethodCall(FlutterMethodCall call, FlutterResult engineResult) {
  // Wrapped before the lookup, so even the not-implemented and argument errors below reach the
  // engine the same way.
  FlutterResult result = answeredOnMainQueue(std::move(engineResult));
  auto found = methodTable().find(call.method);
  if (found == methodTable().end()) return result(FlutterMethodNotImplemented);
  const Method& method = found->second;
  if (const auto* onMainThread = std::get_if<OnMainThread>(&method)) {
    return (this->*onMainThread->handler)(call, std::move(result));
  }
  // For the two remaining kinds, a missing database has already been answered, so returning is all
  // that is left.
  auto database = getDatabaseOrError(call, result);
  if (!database) return;
  if (const auto* withDatabase = std::get_if<OnMainThreadWithDatabase>(&method)) {
    return (this->*withDatabase->handler)(database, std::move(result));
  }
  // The other two alternatives returned above, so this std::get cannot throw.
  runOnDatabaseQueue(database, std::move(call), result,
                     std::get<OnDatabaseQueue>(method).operation);
}

// Passing by value copies the call into handleOwnedMethodCall.
void LiteDbPlugin::handleMethodCall(const FlutterMethodCall& call, FlutterResult result) {
  handleOwnedMethodCall(call, std::move(result));
}

// Flags that are false are left out rather than sent as false; for example, (3, true, false) gives
// {"id": 3, "recovered": true}.
flutter::Value LiteDbPlugin::makeOpenResult(int64_t databaseId, bool recovered,
                                            bool recoveredInTransaction) {
  flutter::ValueMap answer;
  answer.append(flutter::Value("id"), flutter::Value(databaseId));
  if (recovered) answer.append(flutter::Value("recovered"), flutter::Value(true));
  if (recoveredInTransaction) {
    answer.append(flutter::Value("recoveredInTransaction"), flutter::Value(true));
  }
  return flutter::Value(std::move(answer));
}

void LiteDbPlugin::handleGetPlatformVersion(const FlutterMethodCall& /*call*/,
                                            FlutterResult result) {
  // The answer is "macOS " followed by the host's version string.
  result(flutter::Value("macOS " + NSProcessInfo::processInfo().operatingSystemVersionString()));
}

// Opening and closing.

void LiteDbPlugin::handleOpenDatabaseCall(const FlutterMethodCall& call, FlutterResult result) {
  LiteDbArguments arguments(call.arguments);
  auto path = arguments.absolutePath("path", true);
  auto read_only = arguments.flag("readOnly");
  auto single_instance_argument = arguments.flag("singleInstance");
  // Every argument is read before this single check, and the dereferences below rely on it.
  if (!arguments.ok()) return result(arguments.error());
  const bool in_memory = isInMemoryPath(*path);
  // SQLite gives each connection its own memory database, so ":memory:" always gets a new
  // database, never a shared one.
  const bool single_instance = *single_instance_argument && !in_memory;
  if (logLevel() > 0) {
    NSLog("opening %s %s %s", path->c_str(), *read_only ? " read-only" : "",
          single_instance ? "" : " new instance");
  }

  if (single_instance) {
    std::lock_guard lock(map_lock_);
    auto found = single_instance_database_map_.find(*path);
    if (found != single_instance_database_map_.end()) {
      const auto& database = found->second;
      if (logLevel() > 0) {
        NSLog("re-opened %ssingleInstance %s id %lld",
              database->inTransaction() ? "(in transaction) " : "", path->c_str(),
              static_cast<long long>(database->databaseId));
      }
      // The existing connection is reused, so the caller learns whether it is mid-transaction.
      return result(makeOpenResult(database->databaseId, true, database->inTransaction()));
    }
    // The first open of the path is under way: this one is handled again once it is done.
    if (deferBehindOpen(*path, call, result, &LiteDbPlugin::handleOpenDatabaseCall)) return;
    // Inserts an empty waiting list, marking the path as opening; deferBehindOpen parks later
    // calls on it until finishOpen erases it. The lock is released before any file work starts.
    single_instance_opens_under_way_[*path];
  }

  // A read-only open never creates the file; a writing open creates it when it is missing.
  const int flags = *read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const bool create_parent = !in_memory && !*read_only;
  // Folders and files are made and opened off the main thread, which must never wait on a file.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [self = shared_from_this(), path = *path, flags, create_parent, single_instance,
                  result = std::move(result)] {
                   if (create_parent) createParentDirectory(path);
                   auto queue = openQueue(path, flags);
                   // Back on the main queue, so the registry changes and the answer happen on the
                   // same thread as the other handlers.
                   dispatch_async(dispatch_get_main_queue(),
                                  [self, path, single_instance, queue, result] {
                                    self->finishOpen(path, single_instance, queue, result);
                                  });
                 });
}

// Returns false when no open of the path is under way, and the caller then goes on as usual. A
// parked call runs its handler again later; a parked open then finds the new entry and answers
// "recovered".
bool LiteDbPlugin::deferBehindOpen(const std::string& path, const FlutterMethodCall& call,
                                   const FlutterResult& result, CallHandler handler) {
  auto under_way = single_instance_opens_under_way_.find(path);
  if (under_way == single_instance_opens_under_way_.end()) return false;
  under_way->second.push_back(DeferredCall{call, result, handler});
  return true;
}

void LiteDbPlugin::finishOpen(const std::string& path, bool singleInstance,
                              std::shared_ptr<LiteDbDarwinDatabaseQueue> queue,
                              const FlutterResult& result) {
  std::vector<DeferredCall> deferred;
  std::shared_ptr<LiteDbDatabase> database;
  {
    std::lock_guard lock(map_lock_);
    if (singleInstance) {
      auto under_way = single_instance_opens_under_way_.find(path);
      // The entry was made by the open that led here and only this method erases it, so the lookup
      // finds it.
      deferred = std::move(under_way->second);
      single_instance_opens_under_way_.erase(under_way);
    }
    if (queue) {
      database = std::make_shared<LiteDbDatabase>();
      // Taken under map_lock_, so the id and both map entries appear together.
      database->databaseId = ++processState().last_database_id;
      database->setInTransaction(false);
      database->fmDatabaseQueue = std::move(queue);
      database->singleInstance = singleInstance;
      database->path = path;
      database->logLevel = logLevel();
      // Registered before the answer is sent, so a call that uses the id straight after the answer
      // finds it.
      database_map_[database->databaseId] = database;
      if (singleInstance) single_instance_database_map_[path] = database;
      // The comparison uses the old value, so the message is logged only when going from none open
      // to one.
      if (processState().open_database_count++ == 0 && logLevel() >= 2) {
        NSLog("Creating operation queue");
      }
    }
  }
  if (database) {
    result(makeOpenResult(database->databaseId, false, false));
  } else {
    NSLog("Could not open db.");
    // A failed open leaves no entry, so a parked open re-runs as a fresh open of its own, and a
    // parked delete finds nothing open.
    result(FlutterError{"sqlite_error", "open_failed " + path, nullptr});
  }
  // Calls on the path that waited for this open, in the order they came.
  for (auto& waiting : deferred) (this->*waiting.handler)(waiting.call, std::move(waiting.result));
}

// Pointers are copied under the lock and cursors are closed outside it, so closeCursors never runs
// while map_lock_ is held.
void LiteDbPlugin::dartSideSessionDidEnd() {
  std::vector<std::shared_ptr<LiteDbDatabase>> databases;
  {
    std::lock_guard lock(map_lock_);
    for (const auto& [id, database] : database_map_) databases.push_back(database);
  }
  for (const auto& database : databases) database->closeCursors();
}

// A missing "id" and an unknown id both answer databaseClosedError; only a malformed "id" gives
// the argument error.
std::shared_ptr<LiteDbDatabase> LiteDbPlugin::getDatabaseOrError(const FlutterMethodCall& call,
                                                                 const FlutterResult& result) {
  LiteDbArguments arguments(call.arguments);
  auto id = arguments.optionalInteger("id");
  if (!arguments.ok()) {
    result(arguments.error());
    return nullptr;
  }
  std::shared_ptr<LiteDbDatabase> database;
  if (id) {
    std::lock_guard lock(map_lock_);
    auto found = database_map_.find(*id);
    if (found != database_map_.end()) database = found->second;
  }
  if (!database) {
    NSLog("db not found.");
    result(databaseClosedError());
  }
  return database;
}

void LiteDbPlugin::handleCloseDatabaseCall(const std::shared_ptr<LiteDbDatabase>& database,
                                           FlutterResult result) {
  if (database->logLevel > 0) NSLog("closing %s", database->path.c_str());
  // The close answers null once the database has closed.
  closeDatabase(database, [result] { result(flutter::Value()); });
}

// The database is unregistered before it closes, so calls arriving with its id answer
// "database_closed" while its queued work drains.
void LiteDbPlugin::closeDatabase(const std::shared_ptr<LiteDbDatabase>& database,
                                 std::function<void()> callback) {
  if (database->logLevel > 0) NSLog("closing %s", database->path.c_str());
  {
    std::lock_guard lock(map_lock_);
    database_map_.erase(database->databaseId);
    if (database->singleInstance) single_instance_database_map_.erase(database->path);
    // Pre-decrement: the message is logged only when the last open database goes.
    if (--processState().open_database_count == 0 && logLevel() >= 2) {
      NSLog("No more databases open");
    }
  }
  // Called outside the lock.
  database->close(std::move(callback));
}

// SQL calls.

void LiteDbPlugin::runOnDatabaseQueue(const std::shared_ptr<LiteDbDatabase>& database,
                                      FlutterMethodCall call, const FlutterResult& result,
                                      SqlOperation sqlOperation) {
  // A bad call is refused here, on the main thread, before anything is queued.
  if (auto error = LiteDbArguments(call.arguments).checkSqlCall(call.method)) {
    return result(*error);
  }
  // The call is moved into one shared const copy that the operation holds until the queued work
  // has run.
  auto operation = LiteDbMethodCallOperation::newWithCall(
      std::make_shared<const FlutterMethodCall>(std::move(call)), result);
  // The block captures the database, which keeps it alive until the work runs, even if it was
  // closed and unregistered in the meantime.
  database->inDatabase([database, operation, sqlOperation](LiteDbDarwinDatabase* db) {
    // A null connection means the database closed before this work reached it.
    if (db == nullptr) {
      operation->error(databaseClosedError());
      return;
    }
    // Converted to the base pointer that the SqlOperation signature takes.
    std::shared_ptr<LiteDbOperation> base = operation;
    ((*database).*sqlOperation)(*db, base);
  });
}

// Files.

void LiteDbPlugin::handleGetDatabasesPath(const FlutterMethodCall& /*call*/, FlutterResult result) {
  // Answers the first Documents folder in the user domain, or null when the search finds none.
  auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  result(paths.empty() ? flutter::Value() : flutter::Value(paths.front()));
}

void LiteDbPlugin::handleDeleteDatabaseCall(const FlutterMethodCall& call, FlutterResult result) {
  LiteDbArguments arguments(call.arguments);
  auto path = arguments.absolutePath("path", true);
  // Only "path" is read, so a missing or bad path is the only error here.
  if (!path) return result(arguments.error());
  // A memory database has no file; the name is never looked up on disk.
  if (isInMemoryPath(*path)) return result(flutter::Value());
  std::shared_ptr<LiteDbDatabase> open;
  {
    std::lock_guard lock(map_lock_);
    // A single instance being opened is deleted once it is open, as if the open had come first.
    if (deferBehindOpen(*path, call, result, &LiteDbPlugin::handleDeleteDatabaseCall)) return;
    // Only single-instance databases are found by path; other open instances of the same file stay
    // registered and open.
    auto found = single_instance_database_map_.find(*path);
    if (found != single_instance_database_map_.end()) {
      open = found->second;
      if (logLevel() > 0) {
        NSLog("Deleting opened %s id %lld", path->c_str(),
              static_cast<long long>(open->databaseId));
      }
    }
  }
  // Checked before an open database is closed, so that a refusal changes nothing.
  if (auto refused = checkDeletable(*path)) return result(*refused);
  if (!open) {
    if (auto failed = deleteDatabaseFile(*path)) return result(*failed);
    return result(flutter::Value());
  }
  // The files go only in the close callback, after the database's queued work has finished;
  // deleteDatabaseFile checks them again first.
  closeDatabase(open, [path = *path, result] {
    if (auto failed = deleteDatabaseFile(path)) return result(*failed);
    result(flutter::Value());
  });
}

namespace {

// The empty suffix is the database file itself; the others are SQLite's shared-memory,
// write-ahead-log and rollback-journal companions.
constexpr const char* kDatabaseSuffixes[] = {"", "-shm", "-wal", "-journal"};

FlutterError deleteFailed(const std::string& why) {
  return FlutterError{"fs_error", "error deleting database: " + why, flutter::Value()};
}

}  // namespace

std::optional<FlutterError> LiteDbPlugin::checkDeletable(const std::string& path) {
  // lstat only: a pipe or a device is looked at, never opened.
  for (const char* suffix : kDatabaseSuffixes) {
    const std::string file = path + suffix;
    struct stat item {};
    if (::lstat(file.c_str(), &item) != 0) {
      // A missing file or missing folder only means that companion is absent, so it is skipped.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return deleteFailed(file + " cannot be looked at: " + foundation::describeSystemError(errno));
    }
    // A symbolic link is accepted because deleteSimpleFile unlinks the link itself.
    if (!S_ISREG(item.st_mode) && !S_ISLNK(item.st_mode)) {
      return deleteFailed(file + " is not a regular file");
    }
  }
  return std::nullopt;
}

std::optional<FlutterError> LiteDbPlugin::deleteDatabaseFile(const std::string& path) {
  if (logLevel() > 0) NSLog("Deleting db %s", path.c_str());
  // Neither a directory that happens to carry a database's name nor a pipe or a device node (a
  // host run as root could remove /dev/zero) is ever removed; with one there, nothing is.
  if (auto refused = checkDeletable(path)) return refused;
  // Stops at the first failure; files already removed stay removed. For example, if "-wal" fails,
  // the main file and "-shm" are already gone.
  for (const char* suffix : kDatabaseSuffixes) {
    if (!deleteSimpleFile(path + suffix)) {
      return deleteFailed(path + suffix +
                          " could not be removed: " + foundation::describeSystemError(errno));
    }
  }
  return std::nullopt;
}

bool LiteDbPlugin::deleteSimpleFile(const std::string& path) {
  struct stat item {};
  // Absent counts as removed.
  if (::lstat(path.c_str(), &item) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (logLevel() > 0) NSLog("Deleting file %s", path.c_str());
  // A link goes, never what it names.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool LiteDbPlugin::databaseExists(const std::string& path) {
  return NSFileManager::defaultManager()->fileExistsAtPath(path);
}

void LiteDbPlugin::handleDatabaseExistsCall(const FlutterMethodCall& call, FlutterResult result) {
  LiteDbArguments arguments(call.arguments);
  auto path = arguments.absolutePath("path", true);
  if (!path) return result(arguments.error());
  if (logLevel() > 0) NSLog("databaseExists %s", path->c_str());
  // A memory path answers false without any disk lookup.
  result(flutter::Value(!isInMemoryPath(*path) && databaseExists(*path)));
}

void LiteDbPlugin::handleDarwinCreateUnprotectedFolder(const FlutterMethodCall& call,
                                                       FlutterResult result) {
  LiteDbArguments arguments(call.arguments);
  auto parent = arguments.absolutePath("parent");
  auto name = arguments.path("name");
  if (!arguments.ok()) return result(arguments.error());
  auto files = NSFileManager::defaultManager();
  // The result is not checked; a failure here shows when the folder itself cannot be created
  // below.
  if (!files->fileExistsAtPath(*parent)) files->createDirectoryAtPath(*parent, true);
  // Both "/a" and "/a/" with name "x" give "/a/x".
  std::string folder = *parent + (parent->ends_with('/') ? "" : "/") + *name;
  // An existing folder is kept; a file, a FIFO or anything else of that name makes the creation
  // below fail, so the caller learns there is no folder.
  bool is_directory = false;
  // An existing folder is kept as it is, and its protection attribute is not changed.
  if (files->fileExistsAtPath(folder, &is_directory) && is_directory) {
    return result(flutter::Value());
  }
  NSError error;
  // The folder is created with no data-protection class, and missing folders in between are
  // created too.
  if (!files->createDirectoryAtPath(folder, true, {{NSFileProtectionKey, NSFileProtectionNone}},
                                    &error)) {
    return result(FlutterError{"fs_error", "error creating unprotected dir: " + error.description(),
                               nullptr});
  }
  result(flutter::Value());
}

// Configuration.

void LiteDbPlugin::handleOptionsCall(const FlutterMethodCall& call, FlutterResult result) {
  LiteDbArguments arguments(call.arguments);
  auto level = arguments.optionalInteger("logLevel", true);
  if (!arguments.ok()) return result(arguments.error());
  // With no "logLevel" the level stays as it was, and the call still answers null.
  if (level) {
    processState().log_level = static_cast<int32_t>(*level);
    NSLog("LiteDb: logLevel %d", static_cast<int32_t>(*level));
  }
  result(flutter::Value());
}

void LiteDbPlugin::handleDebugModeCall(const FlutterMethodCall& call, FlutterResult result) {
  // Null and a boolean are accepted; null counts as off.
  if (!call.arguments.isNull() && !call.arguments.is<bool>()) {
    return result(badParam("Invalid argument: expected a boolean"));
  }
  bool on = call.arguments.is<bool>() && call.arguments.get<bool>();
  NSLog("Debug mode %d", on ? 1 : 0);
  // This replaces any level set by "options"; for example, 2 becomes 1 when debug mode is turned
  // on.
  processState().log_level = on ? 1 : 0;
  result(flutter::Value());
}

void LiteDbPlugin::handleDebugCall(const FlutterMethodCall& call, FlutterResult result) {
  flutter::ValueMap answer;
  // Any "cmd" other than "get" answers an empty map.
  const bool get = flutter::ArgumentReader(call.arguments).string("cmd") == "get";
  if (get) {
    std::lock_guard lock(map_lock_);
    // The "databases" key is left out when nothing is open.
    if (!database_map_.empty()) {
      flutter::ValueMap databases;
      for (const auto& [id, database] : database_map_) {
        flutter::ValueMap info;
        info.append(flutter::Value("path"), flutter::Value(database->path));
        info.append(flutter::Value("singleInstance"), flutter::Value(database->singleInstance));
        if (database->logLevel > 0) {
          info.append(flutter::Value("logLevel"), flutter::Value(database->logLevel));
        }
        // Ids are written as string keys, for example "3".
        databases.append(flutter::Value(std::to_string(id)), flutter::Value(std::move(info)));
      }
      answer.append(flutter::Value("databases"), flutter::Value(std::move(databases)));
    }
  }
  // The process level is included only when it is above 0.
  if (get && logLevel() > 0) {
    answer.append(flutter::Value("logLevel"), flutter::Value(logLevel()));
  }
  result(flutter::Value(std::move(answer)));
}

}  // namespace litedb
