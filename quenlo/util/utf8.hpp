// UTF-8 decoding, strict: overlong forms, surrogates and code points above U+10FFFF are invalid.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlo::util {

// The length of the valid UTF-8 sequence at text[i] (i < text.size()), with its code point in
// `rune`; 0 when the byte there starts no valid sequence.
std::size_t decodeRune(std::string_view text, std::size_t i, char32_t& rune);

}  // namespace quenlo::util
