#include "names/name_key.hpp"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace quenlo::names {
namespace {

bool isBlank(char c) { return c == ' ' || c == '_' || c == '-'; }

// Control characters name nothing, and NUL would cut the text short for utf8proc.
bool holdsControl(std::string_view text) {
  for (auto c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> nameKey(std::string_view text) {
  if (text.size() > kMaxInputBytes || holdsControl(text)) {
    return std::nullopt;
  }
  utf8proc_uint8_t* mapped = nullptr;
  // Decomposed, folded and stripped of marks, then composed again: what remains compares as
  // people read it.
  auto options =
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT |
                                     UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK | UTF8PROC_LUMP);
  auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                             static_cast<utf8proc_ssize_t>(text.size()), &mapped, options);
  if (length < 0) {
    return std::nullopt;  // not UTF-8
  }
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
  std::string_view folded(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
  std::string key;
  key.reserve(folded.size());
  bool blank = false;
  for (auto c : folded) {
    if (isBlank(c) || c == '\t') {
      blank = !key.empty();
      continue;
    }
    if (blank) {
      key.push_back(' ');
      blank = false;
    }
    key.push_back(c);
  }
  return key;
}

}  // namespace quenlo::names
