// An ordered map of header fields with case-insensitive names.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlo::http {

[[nodiscard]] bool equalsIgnoreCase(std::string_view a, std::string_view b);

class Headers {
 public:
  // Replaces every field named `name` with one holding `value`.
  void Set(std::string_view name, std::string_view value);
  void Add(std::string_view name, std::string_view value);
  void Del(std::string_view name);
  // The first value under `name`, or nullptr.
  [[nodiscard]] const std::string* Get(std::string_view name) const;
  [[nodiscard]] std::size_t Count(std::string_view name) const;
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& Fields() const {
    return fields_;
  }
  void Clear() { fields_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// `text` without the blanks and tabs around it.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

// True when the comma-separated header value holds `token`, case ignored.
[[nodiscard]] bool hasToken(std::string_view value, std::string_view token);

}  // namespace quenlo::http
