// What carries a SQL call onto its database's work queue and its answer back: one unit of SQL
// work, as a method call or as an entry of a batch, with what to run and where its answer goes.
// Its arguments are read as the argument reader's lenient reads read a map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/flutter/argument_reader.h"
#include "platform/flutter/flutter_codec.h"

namespace litedb {

class LiteDbOperation : public flutter::ArgumentReads<LiteDbOperation, std::string_view> {
 public:
  virtual ~LiteDbOperation() = default;

  virtual std::string getMethod() const = 0;
  // Empty when the operation carries no statement. Lives as long as the operation's arguments.
  virtual const std::string& getSql() const = 0;
  // The arguments as they are bound (see toSqlArguments); empty when there are none.
  virtual flutter::ValueList getSqlArguments() const = 0;
  virtual bool getNoResult() const { return false; }
  virtual bool getContinueOnError() const { return false; }
  virtual void success(flutter::Value /*result*/) {}
  virtual void error(FlutterError /*error*/) {}
  // The raw argument, or null when it is absent.
  virtual const flutter::Value* getArgument(std::string_view key) const = 0;
  // The argument, or null when it is absent or null.
  const flutter::Value* find(std::string_view key) const;

  // "transactionId" when it is an integer.
  std::optional<int64_t> getTransactionId() const;
  // "inTransaction" when it is present and not null.
  std::optional<bool> getInTransactionChange() const;
  // Whether "transactionId" is present and null.
  bool hasNullTransactionId() const;
  // "cursorPageSize" when it is an integer.
  std::optional<int64_t> getCursorPageSize() const;
};

}  // namespace litedb
