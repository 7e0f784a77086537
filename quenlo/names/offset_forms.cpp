#include "names/offset_forms.hpp"

#include <cstdio>

namespace quenlo::names {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool startsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<int> writtenOffset(std::string_view text) {
  if (text.size() == 1 && lower(text[0]) == 'z') {
    return 0;
  }
  bool named = startsWithFolded(text, "utc") || startsWithFolded(text, "gmt");
  if (named) {
    text.remove_prefix(3);
  }
  if (text.empty() || (text[0] != '+' && text[0] != '-')) {
    return std::nullopt;
  }
  bool west = text[0] == '-';
  text.remove_prefix(1);
  std::size_t hourDigits = 0;
  while (hourDigits < text.size() && hourDigits < 2 && isDigit(text[hourDigits])) {
    ++hourDigits;
  }
  // Without "UTC" or "GMT" before it, an hour has two digits, as ISO 8601 writes it.
  if (hourDigits == 0 || (!named && hourDigits != 2)) {
    return std::nullopt;
  }
  int hours = 0;
  for (std::size_t i = 0; i < hourDigits; ++i) {
    hours = hours * 10 + (text[i] - '0');
  }
  text.remove_prefix(hourDigits);
  int minutes = 0;
  if (!text.empty()) {
    if (text[0] == ':') {
      text.remove_prefix(1);
    } else if (hourDigits != 2) {
      return std::nullopt;  // "UTC+530" reads two ways
    }
    if (text.size() != 2 || !isDigit(text[0]) || !isDigit(text[1])) {
      return std::nullopt;
    }
    minutes = (text[0] - '0') * 10 + (text[1] - '0');
  }
  int seconds = hours * 3600 + minutes * 60;
  if (minutes > 59 || seconds > kLargestWrittenOffset) {
    return std::nullopt;
  }
  return west ? -seconds : seconds;
}

std::string offsetZoneName(int seconds) {
  int magnitude = seconds < 0 ? -seconds : seconds;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", seconds < 0 ? '-' : '+', magnitude / 3600,
                magnitude / 60 % 60);
  return text;
}

}  // namespace quenlo::names
