#include "plugins/litedb/litedb_change_scope.h"

#include <sqlite3.h>

namespace litedb {
namespace {

// Its name is never the caller's to reach: it is always the innermost savepoint, and only
// statements that change rows (which cannot name a savepoint) run inside it.
constexpr const char* kBegin = "SAVEPOINT litedb_statement";
constexpr const char* kRelease = "RELEASE litedb_statement";
constexpr const char* kRollBackTo = "ROLLBACK TO litedb_statement";

}  // namespace

LiteDbChangeScope::LiteDbChangeScope(LiteDbDarwinDatabase& db) : db_(db) {
  began_transaction_ = db_.sqliteHandle() != nullptr && sqlite3_get_autocommit(db_.sqliteHandle());
  NSError error;
  open_ = db_.executeOwnStatement(kBegin, &error);
  if (!open_) failure_ = error;
}

LiteDbChangeScope::~LiteDbChangeScope() { rollBack(); }

std::optional<NSError> LiteDbChangeScope::release() {
  if (!open_) return failure_;
  NSError error;
  if (db_.executeOwnStatement(kRelease, &error)) {
    open_ = false;
    return std::nullopt;
  }
  rollBack();
  return error;
}

void LiteDbChangeScope::rollBack() {
  if (!open_) return;
  open_ = false;
  // A transaction that only this scope began ends here, whole: releasing the emptied savepoint
  // would commit, and wait again for the lock whose wait made the release fail.
  if (began_transaction_) {
    sqlite3* handle = db_.sqliteHandle();
    // A rollback the statement asked for itself may have ended it already.
    if (handle != nullptr && !sqlite3_get_autocommit(handle)) db_.executeOwnStatement("ROLLBACK");
    return;
  }
  if (db_.executeOwnStatement(kRollBackTo)) db_.executeOwnStatement(kRelease);
}

}  // namespace litedb
