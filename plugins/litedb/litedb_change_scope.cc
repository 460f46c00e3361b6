#include "plugins/litedb/litedb_change_scope.h"

#include <sqlite3.h>

#include <array>
#include <cctype>

namespace litedb {
namespace {

// Its name is never the caller's to reach: it is always the innermost savepoint, and only
// statements that change rows (which cannot name a savepoint) run inside it.
constexpr const char* kBegin = "SAVEPOINT litedb_statement";
constexpr const char* kRelease = "RELEASE litedb_statement";
constexpr const char* kRollBackTo = "ROLLBACK TO litedb_statement";

// The statement's first word, past blanks and comments.
std::string_view firstWord(std::string_view sql) {
  size_t at = 0;
  for (;;) {
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
    if (sql.substr(at, 2) == "--") {
      const size_t end = sql.find('\n', at);
      at = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(at, 2) == "/*") {
      const size_t end = sql.find("*/", at + 2);
      at = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  size_t end = at;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  return sql.substr(at, end - at);
}

bool sameWord(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
  }
  return true;
}

}  // namespace

bool changesRows(std::string_view sql) {
  const std::string_view word = firstWord(sql);
  static constexpr std::array<std::string_view, 5> kChanging = {"INSERT", "REPLACE", "UPDATE",
                                                                "DELETE", "WITH"};
  for (std::string_view changing : kChanging) {
    if (sameWord(word, changing)) return true;
  }
  return false;
}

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
  const bool undone = db_.executeOwnStatement(kRollBackTo) && db_.executeOwnStatement(kRelease);
  // A release that failed to commit, or a rollback the statement asked for itself, may leave a
  // transaction that only this scope began: it ends here, whole.
  sqlite3* handle = db_.sqliteHandle();
  if (!undone && began_transaction_ && handle != nullptr && !sqlite3_get_autocommit(handle)) {
    db_.executeOwnStatement("ROLLBACK");
  }
}

}  // namespace litedb
