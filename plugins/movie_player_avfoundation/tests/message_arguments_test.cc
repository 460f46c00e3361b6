// The wording of every malformed-argument answer of the message layer: code, message and details
// are what the Dart side matches on.
#include "plugins/movie_player_avfoundation/message_arguments.h"

#include <gtest/gtest.h>

#include "plugins/movie_player_avfoundation/messages.g.h"

namespace movie_player_avfoundation {
namespace {

using flutter::Value;
using flutter::ValueList;

// Records a test failure when the read holds a value instead of an error, then returns an empty
// FlutterError so the comparison that follows fails too, rather than std::get throwing.
template <typename T>
FlutterError errorOf(const ArgumentOr<T>& read) {
  EXPECT_TRUE(std::holds_alternative<FlutterError>(read));
  return std::holds_alternative<FlutterError>(read) ? std::get<FlutterError>(read) : FlutterError{};
}

// Every refusal shares the code "invalid-argument" and a null details value; only the message
// differs.
FlutterError invalid(const std::string& message) {
  return FlutterError{"invalid-argument", message, Value()};
}

TEST(MessageArgumentsTest, NullReadsAsAbsentAndOtherTypesAreWordedByPosition) {
  // Positions hold null, string, int32, double and bool in turn, so a read at a position of the
  // wrong type shows the wording for that position.
  const ValueList list{Value(), Value("text"), Value(int32_t{3}), Value(1.5), Value(true)};
  // Null reads as zero, 0.0, false or nullopt here, yet a record read of the same null is refused
  // below.
  EXPECT_EQ(std::get<int64_t>(integerArgument(list, 0)), 0);
  EXPECT_EQ(std::get<double>(doubleArgument(list, 0)), 0.0);
  EXPECT_FALSE(std::get<bool>(boolArgument(list, 0)));
  EXPECT_EQ(std::get<std::optional<std::string>>(optionalStringArgument(list, 0)), std::nullopt);
  EXPECT_EQ(std::get<int64_t>(integerArgument(list, 2)), 3);
  EXPECT_EQ(std::get<double>(doubleArgument(list, 3)), 1.5);
  EXPECT_TRUE(std::get<bool>(boolArgument(list, 4)));
  EXPECT_EQ(std::get<std::optional<std::string>>(optionalStringArgument(list, 1)), "text");

  // A double is never narrowed to an integer, nor an integer widened to a double.
  EXPECT_EQ(errorOf(integerArgument(list, 3)), invalid("argument 3 must be an integer"));
  EXPECT_EQ(errorOf(doubleArgument(list, 2)), invalid("argument 2 must be a double"));
  EXPECT_EQ(errorOf(boolArgument(list, 2)), invalid("argument 2 must be a boolean"));
  EXPECT_EQ(errorOf(optionalStringArgument(list, 4)),
            invalid("argument 4 must be a string or null"));
  EXPECT_EQ(errorOf(recordArgument<CreationOptions>(list, 0)),
            invalid("argument 0 must be a CreationOptions"));
  EXPECT_EQ(errorOf(recordArgument<CreationOptions>(list, 1)),
            invalid("argument 1 must be a CreationOptions"));
}

TEST(MessageArgumentsTest, AMessageThatIsNotAListOfEnoughArgumentsIsRefused) {
  const Value two = ValueList{Value(), Value()};
  // The reader hands back a pointer to the message's own list, so equality is by address.
  EXPECT_EQ(std::get<const ValueList*>(argumentList(two, 2, "op")), two.asList());
  EXPECT_EQ(errorOf(argumentList(two, 3, "op")), invalid("op expects a list of 3 argument(s)"));
  // A value that is not a list is refused with the same wording, even when zero arguments are
  // expected.
  EXPECT_EQ(errorOf(argumentList(Value("text"), 0, "op")),
            invalid("op expects a list of 0 argument(s)"));
}

}  // namespace
}  // namespace movie_player_avfoundation
