#include "operations/stream_interval.hpp"

#include "util/utf8.hpp"

namespace quenlo {
namespace {

bool isSkippedSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::optional<std::int64_t> readLeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      return std::nullopt;
    }
    char32_t c = 0;
    auto length = util::decodeRune(text, i, c);
    if (length == 0 || !isSkippedSpace(c)) {
      break;
    }
    i += length;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || text[i] < '0' || text[i] > '9') {
    return std::nullopt;
  }
  // Accumulate toward the negative side, which holds one more value than the positive.
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (value < (INT64_MIN + digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == INT64_MIN) {
      return std::nullopt;
    }
    value = -value;
  }
  return value;
}

std::int64_t streamInterval(std::string_view queryValue) {
  std::int64_t interval = 1;
  if (!queryValue.empty()) {
    if (auto read = readLeadingInteger(queryValue)) {
      interval = *read;
    }
  }
  return interval <= 0 ? 1 : interval;
}

}  // namespace quenlo
