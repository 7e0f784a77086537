/*
 * Copies JSON text through a byte-driven state machine and swaps lone surrogate escapes inside
 * strings for kReplacement. Feed moves plain runs in bulk and hands the remaining bytes to Step,
 * which gathers an escape in held_ until it can be judged; a high surrogate waits there for the
 * escape that may complete it. If none comes, Refeed sends the bytes after it through Step again.
 * State lasts from one Feed to the next, so Finish has to follow the last piece.
 */
#include "json/surrogate_mender.hpp"

#include <algorithm>

#include "util/hex.hpp"

namespace quenlo::json {
namespace {

// The code unit of a complete "\uXXXX" escape.
unsigned codeUnit(std::string_view escape) {
  // Needs a whole escape whose four digits Step has already checked: hexDigitValue is negative for
  // a non-digit, which the cast would turn into a huge number.
  unsigned cu = 0;
  for (char c : escape.substr(2, 4)) {
    cu = cu * 16 + static_cast<unsigned>(util::hexDigitValue(c));
  }
  return cu;
}

constexpr std::string_view kReplacement = "\\ufffd";

}  // namespace

void SurrogateMender::Feed(std::string_view piece, std::string& out) {
  while (!piece.empty()) {
    // Outside strings only a quote changes the state, and inside them a quote or a backslash:
    // the bytes before the next one are copied as they are, in one piece.
    std::size_t run = 0;
    if (state_ == State::kOutside) {
      run = std::min(piece.find('"'), piece.size());
    } else if (state_ == State::kString) {
      while (run < piece.size() && piece[run] != '"' && piece[run] != '\\') {
        ++run;
      }
    }
    out.append(piece.substr(0, run));
    piece.remove_prefix(run);
    if (!piece.empty()) {
      Step(piece.front(), out);
      piece.remove_prefix(1);
    }
  }
}

void SurrogateMender::Finish(std::string& out) {
  // Bytes still held mean that the string was never closed, so they go out unmended.
  out += held_;
  held_.clear();
}

// The rest is at most six bytes, the length of one escape: Step may reach kAfterHigh again but
// cannot fail there, so the two nest no deeper.
void SurrogateMender::Refeed(std::string_view rest, std::string& out) {
  std::string copy(rest);
  for (char c : copy) {
    Step(c, out);
  }
}

void SurrogateMender::Step(char c, std::string& out) {
  switch (state_) {
    case State::kOutside:
      out.push_back(c);
      if (c == '"') {
        state_ = State::kString;
      }
      return;
    case State::kString:
      if (c == '\\') {
        held_.assign(1, c);
        state_ = State::kEscape;
        return;
      }
      out.push_back(c);
      if (c == '"') {
        state_ = State::kOutside;
      }
      return;
    case State::kEscape:
      held_.push_back(c);
      if (c == 'u') {
        state_ = State::kHex;
        hexLeft_ = 4;
        return;
      }
      out += held_;
      held_.clear();
      state_ = State::kString;
      return;
    case State::kHex: {
      held_.push_back(c);
      if (util::hexDigitValue(c) < 0) {  // malformed: the parser reports it
        out += held_;
        held_.clear();
        state_ = State::kString;
        return;
      }
      if (--hexLeft_ > 0) {
        return;
      }
      auto cu = codeUnit(held_);
      if (cu >= 0xD800 && cu <= 0xDBFF) {
        state_ = State::kAfterHigh;
        return;
      }
      // A low surrogate judged here had no high one waiting before it.
      out += (cu >= 0xDC00 && cu <= 0xDFFF) ? kReplacement : std::string_view(held_);
      held_.clear();
      state_ = State::kString;
      return;
    }
    case State::kAfterHigh:
    case State::kLowEscape:
    case State::kLowHex: {
      held_.push_back(c);
      bool ok = (state_ == State::kAfterHigh && c == '\\') ||
                (state_ == State::kLowEscape && c == 'u') ||
                (state_ == State::kLowHex && util::hexDigitValue(c) >= 0);
      if (ok) {
        if (state_ == State::kAfterHigh) {
          state_ = State::kLowEscape;
          return;
        }
        if (state_ == State::kLowEscape) {
          state_ = State::kLowHex;
          hexLeft_ = 4;
          return;
        }
        if (--hexLeft_ > 0) {
          return;
        }
        auto low = codeUnit(std::string_view(held_).substr(6));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out += held_;
          held_.clear();
          state_ = State::kString;
          return;
        }
      }
      // The high surrogate stands alone: replace it and read what followed afresh.
      std::string rest = held_.substr(6);
      held_.clear();
      out += kReplacement;
      state_ = State::kString;
      Refeed(rest, out);
      return;
    }
  }
}

}  // namespace quenlo::json
