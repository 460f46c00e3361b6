/*
 * Reads a method call's argument map for the SQL path and answers through its FlutterResult; each
 * getter reads the map anew through an argument reader.
 */
#include "plugins/litedb/litedb_method_call_operation.h"

#include "platform/flutter/argument_reader.h"
#include "plugins/litedb/litedb_sql_values.h"

namespace litedb {

std::shared_ptr<LiteDbMethodCallOperation> LiteDbMethodCallOperation::newWithCall(
    std::shared_ptr<const FlutterMethodCall> call, FlutterResult result) {
  return std::make_shared<LiteDbMethodCallOperation>(std::move(call), std::move(result));
}

const flutter::Value* LiteDbMethodCallOperation::getArgument(std::string_view key) const {
  // NullEntry::kValue makes a key that is present with null come back as a value rather than as
  // absent.
  return flutter::ArgumentReader(flutter_method_call_->arguments, flutter::NullEntry::kValue)
      .find(key);
}

const std::string& LiteDbMethodCallOperation::getSql() const {
  // A static empty string, so the returned reference stays valid when "sql" is absent or not a
  // string.
  static const std::string kNone;
  const flutter::Value* sql = getArgument("sql");
  return sql != nullptr && sql->asString() != nullptr ? *sql->asString() : kNone;
}

flutter::ValueList LiteDbMethodCallOperation::getSqlArguments() const {
  return toSqlArguments(getArgument("arguments"));
}

bool LiteDbMethodCallOperation::getNoResult() const {
  return flutter::ArgumentReader(flutter_method_call_->arguments).isTrue("noResult");
}

bool LiteDbMethodCallOperation::getContinueOnError() const {
  const flutter::Value* value = getArgument("continueOnError");
  // Only a bool true counts; absence, null or a value of another type reads as false.
  return value != nullptr && value->is<bool>() && value->get<bool>();
}

}  // namespace litedb
