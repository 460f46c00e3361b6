/*
 * Finds the first word of a statement by skipping blanks, semicolons and comments, then compares
 * it without regard to case against INSERT, REPLACE, UPDATE, DELETE and WITH. changesRows relies
 * on firstWordOf and sameWord for this.
 */
#include "plugins/litedb/litedb_sql_words.h"

#include <array>
#include <cctype>

namespace litedb {

std::string_view firstWordOf(std::string_view sql) {
  size_t at = 0;
  for (;;) {
    // Semicolons before it end empty statements, which SQLite skips.
    while (at < sql.size() &&
           (std::isspace(static_cast<unsigned char>(sql[at])) || sql[at] == ';')) {
      ++at;
    }
    // A line comment with no newline after it runs to the end of the text, which leaves an empty
    // word.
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
    const char c = word[i];
    // Only a to z is raised, so "Insert" matches "INSERT".
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
  }
  return true;
}

bool changesRows(std::string_view sql) {
  const std::string_view word = firstWordOf(sql);
  static constexpr std::array<std::string_view, 5> kChanging = {"INSERT", "REPLACE", "UPDATE",
                                                                "DELETE", "WITH"};
  for (std::string_view changing : kChanging) {
    if (sameWord(word, changing)) return true;
  }
  return false;
}

}  // namespace litedb
