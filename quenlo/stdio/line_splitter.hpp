// Lines of standard input, of at most a limit each, found by looking at each byte once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenlo {

class LineSplitter {
 public:
  // A line longer than `maxLine` bytes (its line feed not counted) is never kept.
  explicit LineSplitter(std::size_t maxLine) : maxLine_(maxLine) {}

  struct Piece {
    enum class Kind { kLine, kTooLong };
    Kind Kind;
    std::string_view Line;  // the line without its line feed, with kLine
  };

  // Splits the next bytes read. `onPiece(Piece)` gets each whole line, and kTooLong once for a
  // line as soon as it is longer than the limit, whose bytes up to its line feed are dropped;
  // it returns false to stop, and Feed then returns false.
  template <class OnPiece>
  bool Feed(std::string_view bytes, OnPiece&& onPiece) {
    while (!bytes.empty()) {
      auto end = bytes.find('\n');
      auto part = bytes.substr(0, end);
      if (!skipping_ && pending_.size() + part.size() > maxLine_) {
        skipping_ = true;
        std::string().swap(pending_);
        if (!onPiece(Piece{Piece::Kind::kTooLong, {}})) {
          return false;
        }
      }
      if (!skipping_) {
        pending_.append(part);
      }
      if (end == std::string_view::npos) {
        return true;
      }
      bytes.remove_prefix(end + 1);
      if (skipping_) {
        skipping_ = false;
        continue;
      }
      bool more = onPiece(Piece{Piece::Kind::kLine, pending_});
      pending_.clear();
      if (!more) {
        return false;
      }
    }
    return true;
  }

  // At the end of input: the last line when it had no line feed (empty otherwise).
  [[nodiscard]] std::string_view Rest() const {
    return skipping_ ? std::string_view() : std::string_view(pending_);
  }

 private:
  std::size_t maxLine_;
  std::string pending_;    // the line so far
  bool skipping_ = false;  // the line in hand is over the limit
};

}  // namespace quenlo
