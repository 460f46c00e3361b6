// The one argument reader: what each read takes as absent, and how its errors are kept and worded.
#include "platform/flutter/argument_reader.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using flutter::ArgumentErrors;
using flutter::ArgumentErrorStyle;
using flutter::ArgumentReader;
using flutter::NullEntry;
using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Wording for the style's wrong slot: apostrophed("absent", "a Boolean") gives "Argument 'absent'
// must be a Boolean". When no missing wording is set, a missing key is worded by this too.
std::string apostrophed(std::string_view key, std::string_view requirement) {
  return "Argument '" + std::string(key) + "' must be " + std::string(requirement);
}

// Wording for the style's missing slot: for the key absent it gives "absent" is missing, with the
// key in double quotes.
std::string saysMissing(std::string_view key) { return "\"" + std::string(key) + "\" is missing"; }

// One map holding an entry of each kind the reads tell apart: null, Boolean, small and negative
// int32, an int64 past 32 bits, a double, NaN, byte and int32 typed data, a mixed list, a list of
// strings and a nested map.
Value sample() {
  return Value(ValueMap{{"text", "hi"},
                        {"null", Value()},
                        {"yes", true},
                        {"small", int32_t{7}},
                        {"big", int64_t{1} << 40},
                        {"negative", int32_t{-1}},
                        {"real", 2.5},
                        {"nan", std::numeric_limits<double>::quiet_NaN()},
                        {"bytes", std::vector<uint8_t>{1, 2, 3}},
                        {"words", std::vector<int32_t>{1, 2}},
                        {"list", ValueList{"a", int32_t{1}, "b"}},
                        {"texts", ValueList{"a", "b"}},
                        {"map", ValueMap{{"inner", "x"}}}});
}

// Without an ArgumentErrors the reads record nothing. A missing key, a null entry or a wrong type
// gives an empty optional or a null pointer. number widens integers but not Booleans, int32
// refuses 2^40 rather than narrowing it, and uint32 refuses -1.
TEST(ArgumentReaderTest, LenientReadsTakeMissingNullAndOtherTypesAsAbsent) {
  Value arguments = sample();
  ArgumentReader read(arguments);
  EXPECT_EQ(read.string("text"), "hi");
  EXPECT_FALSE(read.string("small"));
  EXPECT_FALSE(read.string("absent"));
  // By default a null entry counts as missing. The reader built with NullEntry::kValue below sees
  // it as present, yet it is still no string.
  EXPECT_FALSE(read.has("null"));
  EXPECT_TRUE(read.isTrue("yes"));
  EXPECT_FALSE(read.isTrue("small"));
  EXPECT_EQ(read.integer("big"), int64_t{1} << 40);
  EXPECT_FALSE(read.integer("real"));
  EXPECT_FALSE(read.floatingPoint("small"));
  EXPECT_EQ(read.number("small"), 7.0);
  EXPECT_EQ(read.number("real"), 2.5);
  EXPECT_FALSE(read.number("yes"));
  EXPECT_EQ(read.int32("small"), 7);
  EXPECT_FALSE(read.int32("big"));
  EXPECT_FALSE(read.uint32("negative"));
  EXPECT_EQ(read.uint32("small"), 7u);
  ASSERT_NE(read.map("map"), nullptr);
  EXPECT_EQ(read.map("list"), nullptr);
  EXPECT_EQ(read.list("list")->size(), 3u);

  ArgumentReader with_null(arguments, NullEntry::kValue);
  EXPECT_TRUE(with_null.has("null"));
  EXPECT_FALSE(with_null.string("null"));

  // Null, a string or a list as the whole arguments gives a reader with no map and no keys,
  // instead of a failure.
  for (const Value& not_a_map : {Value(), Value("text"), Value(ValueList{"text"})}) {
    ArgumentReader empty(not_a_map);
    EXPECT_FALSE(empty.isMap());
    EXPECT_FALSE(empty.has("text"));
  }
}

// strings needs every element to be a string. stringElements keeps the strings and skips the rest:
// {"a", 1, "b"} gives {"a", "b"}, and an entry that is not a list gives an empty vector.
TEST(ArgumentReaderTest, ListsAndTypedDataReadTheirElements) {
  Value arguments = sample();
  ArgumentReader read(arguments);
  EXPECT_EQ(read.strings("texts"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(read.strings("list")) << "one element that is not a string spoils the list";
  EXPECT_EQ(read.stringElements("list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(read.stringElements("text").empty());

  // bytes views typed data of any element width as raw bytes, so two int32 words give eight bytes.
  // A plain list is not typed data.
  auto bytes = read.bytes("bytes");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(read.bytes("words")->size(), 2 * sizeof(int32_t));
  EXPECT_FALSE(read.bytes("list"));

  // integers takes plain lists of either width and int32 or int64 typed data, widening each
  // element to int64. A double in the list, even 2.0, or byte typed data gives an empty optional.
  const Value integers(ValueMap{{"list", ValueList{int32_t{1}, int64_t{1} << 40}},
                                {"words", std::vector<int32_t>{-1, 2}},
                                {"longs", std::vector<int64_t>{3}},
                                {"mixed", ValueList{int32_t{1}, 2.0}},
                                {"bytes", std::vector<uint8_t>{1}}});
  ArgumentReader numbers(integers);
  EXPECT_EQ(numbers.integers("list"), (std::vector<int64_t>{1, int64_t{1} << 40}));
  EXPECT_EQ(numbers.integers("words"), (std::vector<int64_t>{-1, 2}));
  EXPECT_EQ(numbers.integers("longs"), (std::vector<int64_t>{3}));
  EXPECT_FALSE(numbers.integers("mixed")) << "one element that is not an integer spoils the list";
  EXPECT_FALSE(numbers.integers("bytes"));
}

// numericInt32 clamps to the int32 range. 2^32 + 720 gives the maximum, -2^40 gives the minimum,
// -2.9 truncates toward zero to -2 and infinity gives the maximum. NaN gives 0, true gives 1, and
// text is refused.
TEST(ArgumentReaderTest, SaturatedAndFiniteReadsNeverWrapOrPassNonFiniteValues) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const Value arguments(ValueMap{{"huge", (int64_t{1} << 32) + 720},
                                 {"tiny", -(int64_t{1} << 40)},
                                 {"real", -2.9},
                                 {"large", 1e30},
                                 {"nan", std::numeric_limits<double>::quiet_NaN()},
                                 {"infinity", std::numeric_limits<double>::infinity()},
                                 {"yes", true},
                                 {"text", "4294967296"},
                                 {"junk", "junk"},
                                 {"map", ValueMap{}}});
  ArgumentReader read(arguments);
  EXPECT_EQ(read.numericInt32("huge"), kMax);
  EXPECT_EQ(read.numericInt32("tiny"), kMin);
  EXPECT_EQ(read.numericInt32("real"), -2);
  EXPECT_EQ(read.numericInt32("infinity"), kMax);
  EXPECT_EQ(read.numericInt32("nan"), 0);
  EXPECT_EQ(read.numericInt32("yes"), 1);
  EXPECT_FALSE(read.numericInt32("text"));

  // truncatedInt32 clamps the same way, so 1e30 gives the maximum, but it refuses NaN, infinity
  // and Booleans.
  EXPECT_EQ(read.truncatedInt32("huge"), kMax);
  EXPECT_EQ(read.truncatedInt32("real"), -2);
  EXPECT_EQ(read.truncatedInt32("large"), kMax);
  EXPECT_FALSE(read.truncatedInt32("nan"));
  EXPECT_FALSE(read.truncatedInt32("infinity"));
  EXPECT_FALSE(read.truncatedInt32("yes"));

  // int32Value also reads text. "4294967296" is 2^32 and clamps to the maximum, and text that is
  // not a number gives 0. A map is refused.
  EXPECT_EQ(read.int32Value("text"), kMax);
  EXPECT_EQ(read.int32Value("junk"), 0);
  EXPECT_EQ(read.int32Value("huge"), kMax);
  EXPECT_EQ(read.int32Value("yes"), 1);
  EXPECT_FALSE(read.int32Value("map"));

  // The integer is widened exactly, since 2^32 + 720 fits in a double's 53-bit mantissa.
  EXPECT_EQ(read.finiteNumber("real"), -2.9);
  EXPECT_EQ(read.finiteNumber("huge"), static_cast<double>((int64_t{1} << 32) + 720));
  EXPECT_FALSE(read.finiteNumber("nan"));
  EXPECT_FALSE(read.finiteNumber("infinity"));
  EXPECT_FALSE(read.finiteNumber("yes"));
}

// Coercions convert whichever scalar is present: 7 reads as true, 2.5 as 2 and true as 1.0. An
// absent key or a null entry gives nothing.
TEST(ArgumentReaderTest, CoercionsAnswerWhateverThePresentValueIs) {
  Value arguments = sample();
  ArgumentReader read(arguments);
  EXPECT_EQ(read.boolValue("small"), true);
  EXPECT_EQ(read.intValue("real"), 2);
  EXPECT_EQ(read.doubleValue("yes"), 1.0);
  EXPECT_FALSE(read.boolValue("absent"));
  EXPECT_FALSE(read.doubleValue("null"));
}

TEST(ArgumentReaderTest, RequiredReadsKeepTheFirstErrorInThePluginsWording) {
  Value arguments = sample();
  ArgumentReader read(arguments);
  // The style sets only a code and the wrong wording, so a missing key is worded by apostrophed as
  // well.
  ArgumentErrors errors(ArgumentErrorStyle{.code = "BAD", .wrong = &apostrophed});
  EXPECT_EQ(read.string("text", errors), "hi");
  EXPECT_TRUE(errors.ok());
  // Before any failure ok() holds, yet error() still builds an error with the style's code and the
  // generic message "Invalid arguments".
  EXPECT_EQ(errors.error(), (FlutterError{"BAD", "Invalid arguments", Value()}));

  EXPECT_FALSE(read.boolean("absent", errors));
  // This second failure leaves the first error in place, so the message below names absent, not
  // small.
  EXPECT_FALSE(read.string("small", errors));
  EXPECT_FALSE(errors.ok());
  EXPECT_EQ(errors.error(), (FlutterError{"BAD", "Argument 'absent' must be a Boolean", Value()}));
}

// With NullEntry::kValue a null entry is present, so it is worded as a wrong type rather than
// missing. Wrong type and out of range are worded apart: a double is "must be an integer" while an
// integer too wide is "must be a 32-bit integer".
TEST(ArgumentReaderTest, RequiredReadsWordMissingWrongAndOutOfRangeApart) {
  Value arguments = sample();
  ArgumentReader read(arguments, NullEntry::kValue);
  // Each read gets its own ArgumentErrors, so the returned message is that read's first error, or
  // an empty string if it recorded none.
  auto first = [&](auto reading) {
    ArgumentErrors errors(ArgumentErrorStyle{.code = "C", .missing = &saysMissing});
    EXPECT_FALSE(reading(errors));
    return errors.first().value_or(FlutterError{}).message.value_or("");
  };
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.string("absent", e); }),
            "\"absent\" is missing");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.string("null", e); }),
            "\"null\" must be a string");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.int32("real", e); }),
            "\"real\" must be an integer");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.int32("big", e); }),
            "\"big\" must be a 32-bit integer");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.finiteNumber("text", e); }),
            "\"text\" must be a number");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.finiteNumber("nan", e); }),
            "\"nan\" must be a finite number");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.bytes("list", e); }),
            "\"list\" must be typed data");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.map("list", e, "a map of keys"); }),
            "\"list\" must be a map of keys");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.list("map", e); }),
            "\"map\" must be a list");
}

// When the arguments are not a map and notAMap is unset, a keyed read fails as if the key held the
// wrong type. When notAMap is set, its message replaces the per-key one.
TEST(ArgumentReaderTest, ArgumentsThatAreNotAMapAreRefusedOnlyWhereTheStyleSaysSo) {
  Value text("doc-1");
  ArgumentReader read(text);
  ArgumentErrors lenient(ArgumentErrorStyle{.code = "C"});
  EXPECT_FALSE(read.string("documentID", lenient));
  EXPECT_EQ(lenient.error().message, "\"documentID\" must be a string");

  ArgumentErrors strict(ArgumentErrorStyle{.code = "C", .notAMap = "The arguments must be a map"});
  EXPECT_FALSE(read.string("documentID", strict));
  EXPECT_EQ(strict.error().message, "The arguments must be a map");

  ArgumentErrors whole(ArgumentErrorStyle{.code = "C", .notAMap = "unused"});
  // wholeString reads the arguments themselves, so notAMap plays no part. A failure is worded with
  // the given requirement alone, without a key.
  EXPECT_EQ(read.wholeString(whole, "must be an id"), "doc-1");
  EXPECT_TRUE(whole.ok());
  EXPECT_FALSE(ArgumentReader(Value(int32_t{1})).wholeString(whole, "must be an id"));
  EXPECT_EQ(whole.error().message, "must be an id");
}

}  // namespace

namespace {

using flutter::ArgumentList;

// The message of the error a failing `reading` keeps, worded by default.
template <typename Reading>
std::string first(Reading reading) {
  // A style with only a code shows each read's default wording.
  ArgumentErrors errors(ArgumentErrorStyle{.code = "C"});
  EXPECT_FALSE(reading(errors));
  return errors.first().value_or(FlutterError{}).message.value_or("");
}

TEST(ArgumentReaderTest, NarrowAndMixedReadsKeepTheirOwnRequirement) {
  Value arguments = sample();
  ArgumentReader read(arguments);
  ArgumentErrors errors(ArgumentErrorStyle{.code = "C"});
  // uint32 refuses -1 with its own unsigned wording. A caller's requirement replaces that wording
  // for a value too wide.
  EXPECT_EQ(read.uint32("small", errors), 7u);
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.uint32("negative", e); }),
            "\"negative\" must be an unsigned 32-bit integer");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.uint32("big", e, "a key index"); }),
            "\"big\" must be a key index");

  // booleanOrInteger takes a Boolean or any integer and reads -1 as true, recording nothing for
  // either. A double is refused with the Boolean wording.
  EXPECT_EQ(read.booleanOrInteger("yes", errors), true);
  EXPECT_EQ(read.booleanOrInteger("negative", errors), true);
  EXPECT_TRUE(errors.ok());
  EXPECT_EQ(first([&](ArgumentErrors& e) { return read.booleanOrInteger("real", e); }),
            "\"real\" must be a Boolean");
  // The numeric reads also take doubles: 2.5 is true and truncates to 2, true is 1, and text gives
  // an empty optional.
  EXPECT_EQ(read.numericBoolean("real"), true);
  EXPECT_EQ(read.numericBoolean("text"), std::nullopt);
  EXPECT_EQ(read.numericInteger("real"), 2);
  EXPECT_EQ(read.numericInteger("yes"), 1);
  EXPECT_EQ(read.numericInteger("text"), std::nullopt);

  // Every key of the sample is a string. One integer key, or arguments that are not a map, fail
  // the check.
  EXPECT_TRUE(read.isMapWithStringKeys());
  Value numbered(ValueMap{{Value(int32_t{1}), Value("one")}, {Value("two"), Value("2")}});
  EXPECT_FALSE(ArgumentReader(numbered).isMapWithStringKeys());
  EXPECT_FALSE(ArgumentReader(Value("text")).isMapWithStringKeys());
}

// Positional arguments use the position, written in decimal, as the key in messages. A null
// element counts as absent, and at() past the end gives a null value rather than failing.
TEST(ArgumentReaderTest, ArgumentsByPositionNameTheirPositionAndTakeNullAsAbsent) {
  Value message(ValueList{Value(int32_t{3}), Value(), Value(std::vector<uint8_t>{1, 2}),
                          Value(std::vector<int32_t>{1}), Value(ValueMap{{Value("k"), Value("v")}}),
                          Value(ValueMap{{Value("k"), Value(int32_t{1})}})});
  ArgumentList list(message);
  EXPECT_EQ(list.size(), 6u);
  EXPECT_EQ(list.integer(0), 3);
  EXPECT_FALSE(list.has(1));
  EXPECT_TRUE(list.at(9).isNull());
  EXPECT_EQ(first([&](ArgumentErrors& e) { return list.string(1, e); }), "\"1\" must be a string");
  EXPECT_EQ(first([&](ArgumentErrors& e) { return list.integer(9, e); }),
            "\"9\" must be an integer");

  ArgumentErrors errors(ArgumentErrorStyle{.code = "C"});
  // byteList wants byte typed data and refuses int32 typed data. stringMap wants every value to be
  // a string, so a map to an integer is refused.
  EXPECT_EQ(list.byteList(2, errors)->size(), 2u);
  EXPECT_EQ(first([&](ArgumentErrors& e) { return list.byteList(3, e); }),
            "\"3\" must be a byte list");
  EXPECT_EQ(list.stringMap(4, errors), (std::map<std::string, std::string>{{"k", "v"}}));
  EXPECT_TRUE(errors.ok());
  EXPECT_EQ(first([&](ArgumentErrors& e) { return list.stringMap(5, e); }),
            "\"5\" must be a map of strings to strings");

  ArgumentErrors size(ArgumentErrorStyle{.code = "C"});
  // holds passes for these six elements and fails for seven, and it fails on arguments that are
  // not a list. Only the first failure, worded with its own given text, is kept.
  EXPECT_TRUE(list.holds(6, size, "unused"));
  EXPECT_FALSE(list.holds(7, size, "too short"));
  EXPECT_FALSE(ArgumentList(Value("text")).holds(0, size, "unused"));
  EXPECT_EQ(size.error().message, "too short");
}

}  // namespace
