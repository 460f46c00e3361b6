// Whether a statement that changes rows may keep part of its changes when it fails, and so needs
// a savepoint of its own (LiteDbChangeScope) for its error answer to mean that nothing changed.
// SQLite undoes a failed statement itself unless FAIL conflict resolution applies: OR FAIL in the
// statement, ON CONFLICT FAIL in a table, RAISE(FAIL) or OR FAIL in a trigger. A batch sends many
// entries inside one transaction, where a savepoint per entry would cost a third of its time: it
// reads the schema once while the transaction holds it still, and again after an entry that may
// change it. Outside a transaction, and for a single call, the savepoint is always taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plugins/litedb/litedb_darwin_database.h"

namespace litedb {

class LiteDbPartialChanges {
 public:
  // Whether the change `sql` needs a savepoint of its own: it changes rows (changesRows) and may
  // fail part-way keeping what it did so far. Any doubt answers true.
  bool savepointNeeded(LiteDbDarwinDatabase& db, std::string_view sql);
  // Tells that `sql` ran: a statement that may change the schema, roll back, or begin a
  // transaction makes it be read again.
  void ran(std::string_view sql);

 private:
  // What the plug-in reads of a statement's text; a batch's entries mostly repeat one text.
  struct Words {
    std::string sql;
    bool changesRows = false;
    bool saysFail = false;
    bool mayChangeSchema = false;
  };
  const Words& wordsOf(std::string_view sql);

  std::optional<Words> last_words_;
  // Whether the schema of any attached database says FAIL, as read in the current transaction.
  std::optional<bool> schema_says_fail_;
};

}  // namespace litedb
