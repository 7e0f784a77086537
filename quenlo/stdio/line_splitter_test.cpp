#include "stdio/line_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlo {
namespace {

// What the pieces were, "!" standing for a line too long; the rest at the end after "|".
std::string split(std::size_t maxLine, const std::vector<std::string>& reads) {
  LineSplitter lines(maxLine);
  std::string seen;
  for (const auto& read : reads) {
    EXPECT_TRUE(lines.Feed(read, [&](const LineSplitter::Piece& piece) {
      if (piece.Kind == LineSplitter::Piece::Kind::kTooLong) {
        seen.push_back('!');
      } else {
        seen.push_back('[');
        seen.append(piece.Line);
        seen.push_back(']');
      }
      return true;
    }));
  }
  seen.push_back('|');
  seen.append(lines.Rest());
  return seen;
}

TEST(LineSplitter, SplitsLinesWhereverReadsEndAndSkipsLongOnesOnce) {
  struct Case {
    std::size_t Max;
    std::vector<std::string> Reads;
    const char* Pieces;
  };
  const Case cases[] = {
      {4, {"ab\ncd\n"}, "[ab][cd]|"},
      {4, {"a", "b\nc", "d\n", "e"}, "[ab][cd]|e"},
      {4, {"\n\n"}, "[][]|"},
      {4, {"abcd\n"}, "[abcd]|"},                   // at the limit
      {4, {"abcde\nok\n"}, "![ok]|"},               // one over
      {4, {"ab", "cde", "fgh", "ij\nok"}, "!|ok"},  // long across reads, reported once
      {4, {"abcdefghij"}, "!|"},                    // still long at the end of input: nothing left
      {4, {"abcdefghij\n", "abcdefghij\n"}, "!!|"},
      {0, {"\na\n\n"}, "[]![]|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pieces);
    EXPECT_EQ(split(c.Max, c.Reads), c.Pieces);
  }
}

TEST(LineSplitter, StopsWhenTheReceiverSaysSo) {
  LineSplitter lines(8);
  int calls = 0;
  EXPECT_FALSE(lines.Feed("a\nb\nc\n", [&](const LineSplitter::Piece&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace quenlo
