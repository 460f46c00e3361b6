/*
 * Builds typed reads of the transaction and cursor arguments on the raw getArgument of each
 * operation kind.
 */
#include "plugins/litedb/litedb_operation.h"

namespace litedb {

const flutter::Value* LiteDbOperation::find(std::string_view key) const {
  const flutter::Value* value = getArgument(key);
  // Here a null argument reads as absent, unlike in getArgument.
  return value != nullptr && !value->isNull() ? value : nullptr;
}

std::optional<int64_t> LiteDbOperation::getTransactionId() const {
  return integer("transactionId");
}

std::optional<bool> LiteDbOperation::getInTransactionChange() const {
  return boolean("inTransaction");
}

bool LiteDbOperation::hasNullTransactionId() const {
  // getArgument, unlike the lenient reads, returns a key that is present with null, which tells an
  // explicit null apart from absence.
  return getArgument("transactionId") != nullptr && !has("transactionId");
}

std::optional<int64_t> LiteDbOperation::getCursorPageSize() const {
  return integer("cursorPageSize");
}

}  // namespace litedb
