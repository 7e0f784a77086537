// An ordered list of header fields with case-insensitive names, kept compactly: one text of all
// fields and where each begins, so that a head of many small fields costs a few bytes per byte
// it was sent in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::http {

[[nodiscard]] bool equalsIgnoreCase(std::string_view a, std::string_view b);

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
  [[nodiscard]] std::size_t Size() const { return starts_.size(); }
  [[nodiscard]] Field At(std::size_t index) const;
  [[nodiscard]] Iterator begin() const { return {this, 0}; }
  [[nodiscard]] Iterator end() const { return {this, starts_.size()}; }
  // Forgets every field; the memory is kept for the next ones when it is small, and given back
  // otherwise.
  void Clear();

 private:
  std::string text_;                   // each field as name, ':', value, one after another
  std::vector<std::uint32_t> starts_;  // where each field begins in text_
};

// `text` without the blanks and tabs around it.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

// True when the comma-separated header value holds `token`, case ignored.
[[nodiscard]] bool hasToken(std::string_view value, std::string_view token);

}  // namespace quenlo::http
