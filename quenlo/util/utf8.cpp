/*
 * Decodes one code point through utf8proc, folding that library's negative error results into a
 * length of 0.
 */
#include "util/utf8.hpp"

#include <utf8proc.h>

namespace quenlo::util {

std::size_t decodeRune(std::string_view text, std::size_t i, char32_t& rune) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
  if (n <= 0) {
    // `rune` stays untouched here, so test the length first.
    return 0;
  }
  rune = static_cast<char32_t>(cp);
  return static_cast<std::size_t>(n);
}

}  // namespace quenlo::util
