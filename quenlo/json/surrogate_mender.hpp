// Rewrites unpaired UTF-16 surrogate escapes inside JSON strings to \ufffd, in a stream.
#pragma once

#include <string>
#include <string_view>

namespace quenlo::json {

// The JSON parser refuses "\ud800" and "\udc00" outright, where the envelope rules read them as
// U+FFFD. Both escapes are six bytes long, so the rewrite keeps every byte offset unchanged.
// Bytes of an escape that may still be half of a pair are held back until the next piece.
class SurrogateMender {
 public:
  void Feed(std::string_view piece, std::string& out);
  // Releases whatever is held back at the end of the input.
  void Finish(std::string& out);

 private:
  enum class State { kOutside, kString, kEscape, kHex, kAfterHigh, kLowEscape, kLowHex };
  void Step(char c, std::string& out);
  void Refeed(std::string_view rest, std::string& out);

  State state_ = State::kOutside;
  std::string held_;
  int hexLeft_ = 0;
};

}  // namespace quenlo::json
