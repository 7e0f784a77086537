// The last few answers an operation built on this thread, for answers that depend only on their
// arguments (a year, a zone): a request asking again is given a copy instead of a rebuilt tree.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "json/value.hpp"

namespace quenlo {

// At most `Size` answers, the oldest replaced first. Not shared: keep one per thread
// (thread_local), so that no lock is taken and no answer is seen half built.
template <typename Key, std::size_t Size>
class RecentAnswers {
 public:
  // The answer kept for `key`, or nullptr.
  [[nodiscard]] const json::Value* Find(const Key& key) const {
    for (const auto& entry : entries_) {
      if (entry && entry->first == key) {
        return &entry->second;
      }
    }
    return nullptr;
  }

  // Keeps `answer` for `key` in place of the oldest one kept.
  const json::Value& Keep(Key key, json::Value answer) {
    auto& entry = entries_[next_];
    next_ = (next_ + 1) % Size;
    entry.emplace(std::move(key), std::move(answer));
    return entry->second;
  }

 private:
  std::array<std::optional<std::pair<Key, json::Value>>, Size> entries_;
  std::size_t next_ = 0;
};

}  // namespace quenlo
