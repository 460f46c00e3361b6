/*
 * Turns a printf-style format and its values into SQL with ? placeholders plus the values to bind,
 * so arguments are bound instead of pasted into the text. formatStatement walks the format one
 * character at a time. Each recognised conversion takes the next argument from ArgumentReader,
 * converts it as a C variadic read of that type would, and appends one ? and one value together.
 * %@ with a null argument becomes the literal NULL with nothing bound. Unknown conversions are
 * copied as their letter without the % and take no argument.
 */
#include "plugins/litedb/litedb_darwin_format_statement.h"

#include <cstdlib>

namespace litedb {
namespace {

// The next argument as a C integer or floating-point value, as a variadic read would give it.
class ArgumentReader {
 public:
  explicit ArgumentReader(const LiteDbDarwinValues& arguments) : arguments_(arguments) {}

  const LiteDbDarwinValue& object() {
    static const LiteDbDarwinValue kNull;
    // Each call advances by one; past the end it keeps returning a null value, so missing
    // arguments read as null, 0 or "".
    return next_ < arguments_.size() ? arguments_[next_++] : kNull;
  }

  int64_t integer() { return number<int64_t>(); }
  double real() { return number<double>(); }

  std::string text() {
    const LiteDbDarwinValue& value = object();
    // A null argument for %s becomes an empty string rather than being described.
    if (std::holds_alternative<std::monostate>(value)) return "";
    return describeValue(value);
  }

 private:
  // Numbers convert; text is read as strtoll or strtod reads it; anything else is 0.
  template <typename Number>
  Number number() {
    return std::visit(
        [](const auto& v) -> Number {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_arithmetic_v<T>) {
            return static_cast<Number>(v);
          } else if constexpr (std::is_same_v<T, std::string> ||
                               std::is_same_v<T, std::string_view>) {
            std::string text(v);
            if constexpr (std::is_integral_v<Number>) {
              // Text is read as leading decimal digits: "12abc" gives 12, and text with no digits
              // gives 0.
              return std::strtoll(text.c_str(), nullptr, 10);
            } else {
              return std::strtod(text.c_str(), nullptr);
            }
          } else {
            // Null and any non-numeric, non-text value, such as bytes, convert to 0.
            return 0;
          }
        },
        object());
  }

  const LiteDbDarwinValues& arguments_;
  size_t next_ = 0;
};

}  // namespace

LiteDbDarwinFormattedStatement formatStatement(const std::string& format,
                                               const LiteDbDarwinValues& arguments) {
  LiteDbDarwinFormattedStatement out;
  ArgumentReader reader(arguments);
  // Each ? is pushed with its value, so the nth ? in the SQL binds values[n].
  auto placeholder = [&](LiteDbDarwinValue value) {
    out.sql.push_back('?');
    out.values.push_back(std::move(value));
  };
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A % at the very end of the format is dropped.
    if (c != '%' || i + 1 >= format.size()) {
      if (c != '%') out.sql.push_back(c);
      continue;
    }
    char next = format[++i];
    auto peek = [&](size_t offset) { return i + offset < format.size() ? format[i + offset] : '\0'; };
    // A 64-bit conversion whose letter stands `offset` on: `signedLetter` or 'u'. Takes the
    // letters it read; false, taking nothing, when there is no such letter.
    auto wide = [&](size_t offset, char signedLetter) {
      char letter = peek(offset);
      if (letter == signedLetter) {
        placeholder(reader.integer());
      } else if (letter == 'u') {
        // The signed read is reinterpreted, so an argument of -1 binds as 18446744073709551615.
        placeholder(static_cast<uint64_t>(reader.integer()));
      } else {
        return false;
      }
      // Moves i onto the final letter, e.g. for "%lld" i sits on the first 'l' and offset 2
      // reaches 'd'.
      i += offset;
      return true;
    };
    switch (next) {
      case '@': {
        const LiteDbDarwinValue& value = reader.object();
        if (std::holds_alternative<std::monostate>(value)) {
          out.sql += "NULL";
        } else {
          placeholder(value);
        }
        break;
      }
      case 'c':
        // Only the low byte of the integer is kept, bound as a one-character string.
        placeholder(std::string(1, static_cast<char>(reader.integer())));
        break;
      case 's':
        placeholder(reader.text());
        break;
      case 'd':
      case 'D':
      case 'i':
        // Truncated to 32 bits, e.g. 4294967297 binds as 1.
        placeholder(static_cast<int32_t>(reader.integer()));
        break;
      case 'u':
      case 'U':
        placeholder(static_cast<uint32_t>(reader.integer()));
        break;
      case 'f':
        placeholder(reader.real());
        break;
      case 'g':
        // Rounded to float precision before binding.
        placeholder(static_cast<float>(reader.real()));
        break;
      case '%':
        out.sql.push_back('%');
        break;
      case 'h':
        if (peek(1) == 'i') {
          // Truncated to 16 bits and sign-extended, so 65535 binds as -1; the 'hu' branch below
          // binds it as 65535.
          placeholder(static_cast<int32_t>(static_cast<int16_t>(reader.integer())));
          ++i;
        } else if (peek(1) == 'u') {
          placeholder(static_cast<int32_t>(static_cast<uint16_t>(reader.integer())));
          ++i;
        } else {
          // A lone 'h' is copied literally and takes no argument.
          out.sql.push_back('h');
        }
        break;
      case 'q':
        if (!wide(1, 'i')) out.sql.push_back('q');
        break;
      case 'l':
        // Tries "lld"/"llu" first, then "ld"/"lu". For "%llx" both fail, so 'l' is written and the
        // rest is copied on later passes.
        if (!(peek(1) == 'l' && wide(2, 'd')) && !wide(1, 'd')) out.sql.push_back('l');
        break;
      default:
        // For example, "%x" writes "x" and leaves the next argument for the next conversion.
        out.sql.push_back(next);
    }
  }
  return out;
}

}  // namespace litedb
