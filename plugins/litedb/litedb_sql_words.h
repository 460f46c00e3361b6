// The few words of a statement's text the plug-in looks at before SQLite runs it.
#pragma once

#include <string_view>

namespace litedb {

// Whether `sql` is a statement that changes rows (INSERT, REPLACE, UPDATE, DELETE, or one behind
// WITH) and so takes a LiteDbChangeScope. Statements that steer transactions, PRAGMA and VACUUM
// take none: SQLite refuses or ignores several of them inside a transaction.
bool changesRows(std::string_view sql);
// The statement's first word, past blanks, comments and empty statements, as written.
std::string_view firstWordOf(std::string_view sql);
// Whether two words are the same in any case; `upper` is in upper case.
bool sameWord(std::string_view word, std::string_view upper);

}  // namespace litedb
