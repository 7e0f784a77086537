// An ordered list of header fields with case-insensitive names, kept compactly: one text of all
// fields, and where each begins and how long its name is, so that a head of many small fields
// costs a few bytes per byte it was sent in, and a field is found without scanning its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::http {

// Inline: most calls compare with a name the compiler knows, and the loop then unrolls.
[[nodiscard]] inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

struct Field {
  std::string_view Name;
  std::string_view Value;
};

class Headers {
 public:
  // Enough of an iterator for range-for.
  class Iterator {
   public:
    Iterator() = default;
    Iterator(const Headers* headers, std::size_t index) : headers_(headers), index_(index) {}
    Field operator*() const { return headers_->At(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const Headers* headers_ = nullptr;
    std::size_t index_ = 0;
  };

  // Replaces every field named `name` with one holding `value`. Names hold no colon.
  void Set(std::string_view name, std::string_view value);
  void Add(std::string_view name, std::string_view value);
  void Del(std::string_view name);
  // The first value under `name`; it lives until the fields change.
  [[nodiscard]] std::optional<std::string_view> Get(std::string_view name) const;
  [[nodiscard]] std::size_t Count(std::string_view name) const;
  [[nodiscard]] std::size_t Size() const { return entries_.size(); }
  [[nodiscard]] Field At(std::size_t index) const {
    const auto& entry = entries_[index];
    std::size_t end = index + 1 < entries_.size() ? entries_[index + 1].Start : text_.size();
    std::size_t valueStart = entry.Start + entry.NameLength + 1;  // past the colon
    return {std::string_view(text_.data() + entry.Start, entry.NameLength),
            std::string_view(text_.data() + valueStart, end - valueStart)};
  }
  [[nodiscard]] Iterator begin() const { return {this, 0}; }
  [[nodiscard]] Iterator end() const { return {this, entries_.size()}; }
  // Forgets every field; the memory is kept for the next ones when it is small, and given back
  // otherwise.
  void Clear();

 private:
  struct Entry {
    std::uint32_t Start;       // where the field begins in text_
    std::uint32_t NameLength;  // its name's length; the colon follows
  };
  std::string text_;  // each field as name, ':', value, one after another
  std::vector<Entry> entries_;
};

// `text` without the blanks and tabs around it.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

// True when the comma-separated header value holds `token`, case ignored.
[[nodiscard]] bool hasToken(std::string_view value, std::string_view token);

}  // namespace quenlo::http
