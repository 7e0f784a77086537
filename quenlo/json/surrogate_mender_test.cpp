/*
 * Checks that SurrogateMender gives the same output however its input is divided. The helper
 * pushes a list of pieces through one fresh mender, and the test compares the result with the
 * expected text of each table row. The rows mix valid pairs, lone halves, malformed and truncated
 * escapes, and text that must pass unchanged.
 */
#include "json/surrogate_mender.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlo::json {
namespace {

std::string mended(const std::vector<std::string_view>& pieces) {
  SurrogateMender mender;
  std::string out;
  for (auto piece : pieces) {
    mender.Feed(piece, out);
  }
  mender.Finish(out);
  return out;
}

// Each text is mended alike whole, cut in two at every byte, and fed a byte at a time: escapes
// and strings that span pieces keep their state.
TEST(SurrogateMender, MendsLoneSurrogatesWhereverThePiecesEnd) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {R"({"type":"get_current_time","data":{"format":"%Y"}})",
       R"({"type":"get_current_time","data":{"format":"%Y"}})"},
      {R"("\ud800")", R"("\ufffd")"},
      {R"("\udc00")", R"("\ufffd")"},
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},
      {R"("\ud800x\udc00")", R"("\ufffdx\ufffd")"},
      {R"("\ud800\u0041")", R"("\ufffd\u0041")"},
      {R"("\ud800\ud800\udc00")", R"("\ufffd\ud800\udc00")"},
      {R"("a\"\\\ud800"  \ud800)", R"("a\"\\\ufffd"  \ud800)"},  // outside strings: untouched
      {R"("\u12G4\ud800")", R"("\u12G4\ufffd")"},
      {R"("\uDBFF\uDFFF")", R"("\uDBFF\uDFFF")"},
      {"\"\xE5\x8C\x97\xE4\xBA\xAC\\ud800\"", "\"\xE5\x8C\x97\xE4\xBA\xAC\\ufffd\""},
      {R"("unterminated \ud8)", R"("unterminated \ud8)"},
      {"", ""},
  };
  for (const auto& [text, expected] : table) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(mended({text}), expected);
    // Cutting at 0 or at text.size() leaves one piece empty, which Feed must accept.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      EXPECT_EQ(mended({text.substr(0, cut), text.substr(cut)}), expected) << "cut at " << cut;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
      bytes.push_back(text.substr(i, 1));
    }
    EXPECT_EQ(mended(bytes), expected);
  }
}

}  // namespace
}  // namespace quenlo::json
