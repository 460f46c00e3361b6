#include "plugins/litedb/litedb_partial_changes.h"

#include <sqlite3.h>

#include <array>
#include <string>
#include <vector>

#include "plugins/litedb/litedb_sql_words.h"

namespace litedb {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds `lowerWord` in any case (a longer word that holds it counts too).
bool mentions(std::string_view text, std::string_view lowerWord) {
  const char first[] = {lowerWord[0], static_cast<char>(lowerWord[0] - 'a' + 'A'), '\0'};
  for (size_t at = text.find_first_of(first); at != std::string_view::npos;
       at = text.find_first_of(first, at + 1)) {
    if (text.size() - at < lowerWord.size()) return false;
    size_t i = 1;
    while (i < lowerWord.size() && asciiLower(text[at + i]) == lowerWord[i]) ++i;
    if (i == lowerWord.size()) return true;
  }
  return false;
}

std::string quotedName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted.push_back(c);
    if (c == '"') quoted.push_back('"');
  }
  return quoted + "\"";
}

// Whether any attached database's schema says FAIL; true when it cannot be read.
bool schemaSaysFail(LiteDbDarwinDatabase& db) {
  std::vector<std::string> names;
  {
    auto databases = db.executeQuery("PRAGMA database_list");
    if (!databases) return true;
    while (databases->next()) {
      auto name = databases->stringForColumnIndex(1);
      if (!name) return true;
      names.push_back(*name);
    }
    databases->close();
  }
  for (const std::string& name : names) {
    auto found = db.executeQuery("SELECT 1 FROM " + quotedName(name) +
                                 ".sqlite_schema WHERE sql LIKE '%fail%' LIMIT 1");
    if (!found) return true;
    const bool says_fail = found->next();
    found->close();
    if (says_fail) return true;
  }
  return false;
}

}  // namespace

const LiteDbPartialChanges::Words& LiteDbPartialChanges::wordsOf(std::string_view sql) {
  if (last_words_ && last_words_->sql == sql) return *last_words_;
  // Rolling back may bring back a trigger dropped since, and a new transaction may see what
  // another program changed after the last one.
  static constexpr std::array<std::string_view, 8> kSchemaWords = {
      "CREATE", "DROP", "ALTER", "ATTACH", "DETACH", "PRAGMA", "ROLLBACK", "BEGIN"};
  Words words{std::string(sql), changesRows(sql), mentions(sql, "fail"), mentions(sql, "sqlite_")};
  const std::string_view first = firstWordOf(sql);
  for (std::string_view schema_word : kSchemaWords) {
    words.mayChangeSchema = words.mayChangeSchema || sameWord(first, schema_word);
  }
  last_words_ = std::move(words);
  return *last_words_;
}

bool LiteDbPartialChanges::savepointNeeded(LiteDbDarwinDatabase& db, std::string_view sql) {
  const Words& words = wordsOf(sql);
  if (!words.changesRows) return false;
  // Outside a transaction nothing holds the schema still between two entries.
  if (db.sqliteHandle() == nullptr || sqlite3_get_autocommit(db.sqliteHandle()) != 0) {
    schema_says_fail_.reset();
    return true;
  }
  if (words.saysFail) return true;
  if (!schema_says_fail_) schema_says_fail_ = schemaSaysFail(db);
  return *schema_says_fail_;
}

void LiteDbPartialChanges::ran(std::string_view sql) {
  if (wordsOf(sql).mayChangeSchema) schema_says_fail_.reset();
}

}  // namespace litedb
