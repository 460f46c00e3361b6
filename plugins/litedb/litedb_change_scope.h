// One statement's changes, all or none: a savepoint around the statement, released once it has
// finished well and rolled back otherwise. SQLite keeps the rows a failing statement changed
// before it failed when a conflict clause or a trigger says FAIL, and a statement with RETURNING
// has made all its changes by its first step, so without the savepoint an error answer could
// leave a change behind. In autocommit mode the release is the commit, so the change is durable
// before its call is answered.
#pragma once

#include <optional>

#include "platform/foundation/ns_error.h"
#include "plugins/litedb/litedb_darwin_database.h"

namespace litedb {

class LiteDbChangeScope {
 public:
  // Opens the savepoint; `failure()` says when that did not work.
  explicit LiteDbChangeScope(LiteDbDarwinDatabase& db);
  // Rolls back what was not released.
  ~LiteDbChangeScope();
  LiteDbChangeScope(const LiteDbChangeScope&) = delete;
  LiteDbChangeScope& operator=(const LiteDbChangeScope&) = delete;

  const std::optional<NSError>& failure() const { return failure_; }
  // Keeps the statement's changes (commits them when the scope began the transaction). On
  // failure everything is rolled back and the error answered.
  std::optional<NSError> release();
  // Undoes the statement's changes. The statement must be reset first.
  void rollBack();

 private:
  LiteDbDarwinDatabase& db_;
  // The savepoint began the transaction: rolling back may end it whole.
  bool began_transaction_ = false;
  bool open_ = false;
  std::optional<NSError> failure_;
};

}  // namespace litedb
