#include "http_protocol/headers.hpp"

#include <algorithm>

namespace quenlo::http {

namespace {

// A field list that grew past this is given back when cleared, so that one large head is not
// paid for by every later request of its connection.
constexpr std::size_t kKeptTextBytes = 4096;
constexpr std::size_t kKeptFields = 64;
constexpr std::size_t kFirstTextBytes = 512;
constexpr std::size_t kFirstFields = 16;

}  // namespace

void Headers::Set(std::string_view name, std::string_view value) {
  Del(name);
  Add(name, value);
}

void Headers::Add(std::string_view name, std::string_view value) {
  // Room for a usual head at once, rather than growing through every size up to it.
  if (entries_.capacity() == 0) {
    entries_.reserve(kFirstFields);
    text_.reserve(kFirstTextBytes);
  }
  entries_.push_back(
      {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size())});
  text_.append(name);
  text_.push_back(':');
  text_.append(value);
}

void Headers::Del(std::string_view name) {
  if (Count(name) == 0) {
    return;
  }
  Headers kept;
  for (const auto& [n, v] : *this) {
    if (!equalsIgnoreCase(n, name)) {
      kept.Add(n, v);
    }
  }
  *this = std::move(kept);
}

std::optional<std::string_view> Headers::Get(std::string_view name) const {
  for (const auto& [n, v] : *this) {
    if (equalsIgnoreCase(n, name)) {
      return v;
    }
  }
  return std::nullopt;
}

std::size_t Headers::Count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& field : *this) {
    n += equalsIgnoreCase(field.Name, name) ? 1 : 0;
  }
  return n;
}

void Headers::Clear() {
  text_.clear();
  entries_.clear();
  if (text_.capacity() > kKeptTextBytes) {
    std::string().swap(text_);
  }
  if (entries_.capacity() > kKeptFields) {
    std::vector<Entry>().swap(entries_);
  }
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

bool hasToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    auto comma = value.find(',');
    auto part = trimBlanks(value.substr(0, comma));
    if (equalsIgnoreCase(part, token)) {
      return true;
    }
    if (comma == std::string_view::npos) {
      break;
    }
    value.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace quenlo::http
