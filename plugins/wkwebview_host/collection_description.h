// The platform's description text of a collection value, as a script result's answer gives it:
// an old-style property list's text. Arrays stand in parentheses and dictionaries in braces, each
// entry on a line of its own, four spaces deeper a level. A string stands bare only when it is one
// plain word (ASCII letters, digits and '_'); any other is quoted, with '"', '\' and line breaks
// escaped and every other character outside printable ASCII written as \U and its UTF-16 units in
// hexadecimal, so that a description reads back as the one value it describes. Numbers are written
// in the shortest form that reads back as the same number.
#pragma once

#include <cstddef>
#include <string>

#include "platform/foundation/any_value.h"

namespace wkwebview_host {

// Appends the description of `value` to `out` in one pass; false (and `out` cut short) once `out`
// is longer than `limit` bytes.
bool appendCollectionDescription(const AnyValue& value, std::string& out, size_t limit);

}  // namespace wkwebview_host
