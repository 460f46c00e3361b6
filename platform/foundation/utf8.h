// UTF-8: validation for text that arrives from outside the process, and encoding of code points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace foundation {
// True for well-formed UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The code point that starts `text` and how many bytes it takes, when its first sequence is
// well-formed as isValidUtf8 takes it; nullopt when it is not, or `text` is empty.
std::optional<std::pair<char32_t, size_t>> decodeUtf8First(std::string_view text);

// Appends the UTF-8 form of `codePoint`, a scalar value (no surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);
}  // namespace foundation
