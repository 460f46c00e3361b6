// The rest of a query's rows, handed out page by page: either its result set, kept open between
// pages, or, for a statement that changed the database, the pages read before its call was
// answered. Dropping the cursor closes the result set, which must happen before its connection
// closes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/flutter/value.h"
#include "plugins/litedb/litedb_darwin_result_set.h"
#include "plugins/litedb/litedb_held_page_bytes.h"
#include "plugins/litedb/litedb_page.h"

namespace litedb {

struct LiteDbCursor {
  LiteDbCursor(int32_t id, int64_t size, std::shared_ptr<LiteDbDarwinResultSet> set,
               std::string statement, flutter::ValueList statementArguments)
      : cursorId(id),
        pageSize(size),
        resultSet(std::move(set)),
        sql(std::move(statement)),
        arguments(std::move(statementArguments)) {}
  LiteDbCursor(int32_t id, int64_t size, std::deque<std::shared_ptr<LiteDbPage>> pages,
               LiteDbHeldPageBytes::Share share)
      : cursorId(id), pageSize(size), heldPages(std::move(pages)), heldShare(std::move(share)) {}
  ~LiteDbCursor() {
    if (resultSet) resultSet->close();
  }
  LiteDbCursor(const LiteDbCursor&) = delete;
  LiteDbCursor& operator=(const LiteDbCursor&) = delete;

  int32_t cursorId;
  int64_t pageSize;
  // Null when the cursor hands out held pages.
  std::shared_ptr<LiteDbDarwinResultSet> resultSet;
  std::deque<std::shared_ptr<LiteDbPage>> heldPages;
  // What the held pages take of the host's bound, until the cursor closes.
  std::optional<LiteDbHeldPageBytes::Share> heldShare;
  // The query behind the cursor, for the details of an error on a later page.
  std::string sql;
  flutter::ValueList arguments;
};

}  // namespace litedb
