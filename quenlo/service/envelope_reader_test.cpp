#include "service/envelope_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace quenlo {
namespace {

using json::Array;
using json::Object;
using json::Value;
using Status = EnvelopeReader::Status;

struct Outcome {
  Status status;
  MCPRequest request;
  std::string failure;
};

Outcome Read(std::string_view body) {
  auto read = ReadEnvelope(body);
  if (!read) {
    return {Status::kRefused, {}, read.error()};
  }
  return {Status::kDone, std::move(*read), {}};
}

// The same body fed one byte at a time.
Outcome ReadByteByByte(std::string_view body) {
  EnvelopeReader reader;
  Status status = Status::kNeedMore;
  for (char c : body) {
    status = reader.Write(std::string_view(&c, 1));
    if (status != Status::kNeedMore) {
      break;
    }
  }
  if (status == Status::kNeedMore) {
    status = reader.Finish();
  }
  Outcome o{status, {}, reader.Failure()};
  if (status == Status::kDone) {
    o.request = std::move(reader.Request());
  }
  return o;
}

TEST(EnvelopeReader, AcceptsAndRefusesBodiesByTheRules) {
  struct Case {
    const char* name;
    std::string body;
    bool accepted;
  };
  const Case cases[] = {
      {"empty body", "", false},
      {"whitespace only", " \t\r\n", false},
      {"truncated object", R"({"type":"x")", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"form feed before the value", "\f{}", false},
      {"null", "null", true},
      {"empty object", "{}", true},
      {"leading whitespace", " \t\r\n{}", true},
      {"array", "[]", false},
      {"string", R"("x")", false},
      {"number", "12", false},
      {"true", "true", false},
      {"object then junk", "{}\x01\xff garbage", true},
      {"object then second object", R"({"type":"a"}{"type":"b"})", true},
      {"raw control character in a string", "{\"type\":\"a\x01\"}", false},
      {"type as a number", R"({"type":1})", false},
      {"type as an array", R"({"type":[]})", false},
      {"type as an object", R"({"type":{}})", false},
      {"type null", R"({"type":null})", true},
      {"timestamp 1.5", R"({"timestamp":1.5})", false},
      {"timestamp 1e3", R"({"timestamp":1e3})", false},
      {"timestamp 1.0", R"({"timestamp":1.0})", false},
      {"timestamp quoted", R"({"timestamp":"12"})", false},
      {"timestamp past int64", R"({"timestamp":9223372036854775808})", false},
      {"timestamp below int64", R"({"timestamp":-9223372036854775809})", false},
      {"timestamp negative", R"({"timestamp":-5})", true},
      {"timestamp zero", R"({"timestamp":0})", true},
      {"timestamp null", R"({"timestamp":null})", true},
      {"metadata numeric member", R"({"metadata":{"a":1}})", false},
      {"metadata null member", R"({"metadata":{"a":null}})", true},
      {"metadata null", R"({"metadata":null})", true},
      {"metadata array", R"({"metadata":[]})", false},
      {"metadata nested object", R"({"metadata":{"a":{}}})", false},
      {"huge number in data", R"({"data":{"x":1e400}})", false},
      {"huge negative number in data", R"({"data":[-1e309]})", false},
      {"huge number under an unknown key", R"({"other":1e400})", true},
      {"tiny number in data", R"({"data":1e-400})", true},
      {"unknown key with odd but valid value", R"({"zzz":[{"a":[true,null]}]})", true},
      {"unknown key with invalid value", R"({"zzz":[tru]})", false},
      {"repeated key whose first value is refused", R"({"type":1,"type":"ok"})", false},
      {"refused value after a complete read", R"({"data":{},"timestamp":"1"})", false},
      {"lone high surrogate", R"({"type":"\ud800"})", true},
      {"lone low surrogate in a key", R"({"\udc00":1})", true},
      {"trailing comma", R"({"type":"a",})", false},
      {"comment", R"({/*c*/})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = Read(c.body);
    EXPECT_EQ(whole.status, c.accepted ? Status::kDone : Status::kRefused) << whole.failure;
    if (!c.accepted) {
      EXPECT_FALSE(whole.failure.empty());
    }
    auto pieces = ReadByteByByte(c.body);
    EXPECT_EQ(pieces.status, whole.status) << pieces.failure;
  }
}

TEST(EnvelopeReader, FillsTheFields) {
  auto o =
      Read(R"({"data":{"format":"%Y","interval":2.9,"n":[1,null,"x"]},"type":"get_current_time",)"
           R"("metadata":{"a":"b","c":null},"timestamp":-42} trailing)");
  ASSERT_EQ(o.status, Status::kDone) << o.failure;
  EXPECT_EQ(o.request.Type, "get_current_time");
  EXPECT_EQ(o.request.Timestamp, -42);
  EXPECT_EQ(o.request.Metadata, (std::map<std::string, std::string>{{"a", "b"}, {"c", ""}}));
  Object data{{"format", Value("%Y")},
              {"interval", Value(2.9)},
              {"n", Value(Array{Value(1.0), Value(nullptr), Value("x")})}};
  EXPECT_EQ(o.request.Data, Value(data));
}

TEST(EnvelopeReader, MatchesKeysExactlyThenByCaseFolding) {
  struct Case {
    std::string body;
    std::string type;
  };
  const Case cases[] = {
      {R"({"TYPE":"a"})", "a"},
      {R"({"tYpE":"a"})", "a"},
      {R"({"typ\u0065":"a"})", "a"},
      {R"({"type":"get\u005fcurrent_time"})", "get_current_time"},
      {"{\"type\":\"a\",\"Type\":\"b\"}", "b"},
      {"{\"typ\xC3\xA9\":\"a\"}", ""},                   // not a fold of "type"
      {"{\"\xC5\xBFype\":\"a\"}", ""},                   // long s folds to s, not t
      {"{\"time\xC5\xBFtamp\":5,\"type\":\"a\"}", "a"},  // long s in timestamp
      {"{\"t\xC4\xB1me\":1,\"type\":\"a\"}", "a"},       // dotless i is no "i"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto o = Read(c.body);
    ASSERT_EQ(o.status, Status::kDone) << o.failure;
    EXPECT_EQ(o.request.Type, c.type);
  }
  auto folded = Read("{\"time\xC5\xBFtamp\":5}");
  ASSERT_EQ(folded.status, Status::kDone);
  EXPECT_EQ(folded.request.Timestamp, 5);
  auto kelvin = Read(
      "{\"metadata\":{},\"\xE2\x84\xAA"
      "ey\":1,\"data\":{\"\xE2\x84\xAA\":1}}");
  EXPECT_EQ(kelvin.status, Status::kDone);
  auto tmeta = Read("{\"metadata\":{},\"TIMESTAMP\":\"x\"}");
  EXPECT_EQ(tmeta.status, Status::kRefused);
}

TEST(EnvelopeReader, ReplacesInvalidTextWithReplacementCharacters) {
  auto o = Read(
      "{\"type\":\"a\xFF\xC0\xAF"
      R"(\ud800\udc00\ud800x\udc00\ud83d\ude00\ud800\u0041")"
      "}");
  ASSERT_EQ(o.status, Status::kDone) << o.failure;
  EXPECT_EQ(o.request.Type,
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x90\x80\x80\xEF\xBF\xBDx\xEF\xBF\xBD"
            "\xF0\x9F\x98\x80\xEF\xBF\xBD"
            "A");
}

TEST(EnvelopeReader, ResolvesNumbersToTheNearestDouble) {
  auto o = Read(R"({"data":[18512.5e-167, 2.2250738585072011e-308, -0, 1E2, 9007199254740993]})");
  ASSERT_EQ(o.status, Status::kDone) << o.failure;
  const auto& a = std::get<Array>(o.request.Data.v);
  EXPECT_EQ(*a[0].AsDouble(), 18512.5e-167);
  EXPECT_EQ(*a[1].AsDouble(), 2.2250738585072011e-308);
  EXPECT_EQ(*a[2].AsDouble(), 0.0);
  EXPECT_EQ(*a[3].AsDouble(), 100.0);
  EXPECT_EQ(*a[4].AsDouble(), 9007199254740992.0);
}

std::string Nested(int depth) {
  // The outermost object is level 1; the rest are arrays under "data".
  return R"({"data":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(EnvelopeReader, NestsAtMostTenThousandLevels) {
  EXPECT_EQ(Read(Nested(10000)).status, Status::kDone);
  EXPECT_EQ(Read(Nested(10001)).status, Status::kRefused);
  EXPECT_EQ(Read(R"({"x":)" + std::string(9999, '[') + std::string(9999, ']') + "}").status,
            Status::kDone);
}

TEST(EnvelopeReader, RefusesAFirstValueLargerThanOneMebibyte) {
  auto filler = [](std::size_t valueBytes) {
    // {"x":"aaa...a"} of exactly valueBytes bytes.
    return R"({"x":")" + std::string(valueBytes - 8, 'a') + R"("})";
  };
  auto exact = filler(EnvelopeReader::kMaxValueBytes);
  EXPECT_EQ(Read(exact).status, Status::kDone);
  EXPECT_EQ(Read(exact + std::string(5000000, ' ')).status, Status::kDone);
  auto over = Read(filler(EnvelopeReader::kMaxValueBytes + 1));
  EXPECT_EQ(over.status, Status::kRefused);
  EXPECT_NE(over.failure.find("1048576"), std::string::npos);
  // Fed in pieces, the refusal comes without the rest of the body.
  EnvelopeReader reader;
  std::string piece(65536, ' ');
  piece[0] = '[';
  Status status = Status::kNeedMore;
  std::size_t pieces = 0;
  while (status == Status::kNeedMore && pieces < 100) {
    status = reader.Write(pieces == 0 ? "{\"x\":" : piece);
    ++pieces;
  }
  EXPECT_EQ(status, Status::kRefused);
  EXPECT_LE(pieces, 18u);
}

// The public JSONTestSuite parsing cases, when they are beside the checkout.
class JsonTestSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(JSONTESTSUITE_DIR)) {
      GTEST_SKIP() << "JSONTestSuite cases not present";
    }
  }
  static std::string Contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// The suite's cases of one kind ('y' must be accepted, 'n' refused, 'i' either), by file name.
std::vector<std::filesystem::path> SuiteCases(char kind) {
  std::vector<std::filesystem::path> cases;
  for (const auto& entry : std::filesystem::directory_iterator(JSONTESTSUITE_DIR)) {
    if (entry.path().filename().string().front() == kind) {
      cases.push_back(entry.path());
    }
  }
  return cases;
}

bool StartsWithObjectOrNull(std::string_view body) {
  auto first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (body[first] == '{' || body[first] == 'n');
}

// Every well-formed text is accepted as the value of a field the envelope does not know, and
// alone when it is an object or null, the only first values an envelope may be.
TEST_F(JsonTestSuite, AcceptsEveryValidTextUnderAnUnknownKeyAndObjectsAndNullAlone) {
  auto cases = SuiteCases('y');
  ASSERT_FALSE(cases.empty());
  for (const auto& path : cases) {
    SCOPED_TRACE(path.filename().string());
    auto body = Contents(path);
    auto plain = Read(body);
    EXPECT_EQ(plain.status == Status::kDone, StartsWithObjectOrNull(body)) << plain.failure;
    auto wrapped = Read("{\"x\":" + body + "}");
    EXPECT_EQ(wrapped.status, Status::kDone) << wrapped.failure;
  }
}

// Every malformed text is refused, except an object followed by junk: the reader stops at the
// end of the first value.
TEST_F(JsonTestSuite, RefusesEveryInvalidTextExceptAnObjectFollowedByJunk) {
  const std::set<std::string> firstValueThenJunk = {
      "n_object_trailing_comment.json",
      "n_object_trailing_comment_open.json",
      "n_object_trailing_comment_slash_open.json",
      "n_object_trailing_comment_slash_open_incomplete.json",
      "n_object_with_trailing_garbage.json",
      "n_structure_object_followed_by_closing_object.json",
      "n_structure_object_with_trailing_garbage.json",
      "n_structure_trailing_#.json",
  };
  auto cases = SuiteCases('n');
  ASSERT_FALSE(cases.empty());
  for (const auto& path : cases) {
    auto name = path.filename().string();
    SCOPED_TRACE(name);
    auto plain = Read(Contents(path));
    EXPECT_EQ(plain.status == Status::kDone, firstValueThenJunk.count(name) == 1) << plain.failure;
  }
}

// The cases the JSON grammar leaves to the implementation, as this reader decides them under a
// field it does not know: numbers out of range are accepted (such a field is skipped, never
// converted), so are strings of bad UTF-8 or lone surrogates (mended on reading); a byte-order
// mark and UTF-16 text are refused as syntax errors, and an exponent beyond what the scanner
// holds as exponent overflow.
TEST_F(JsonTestSuite, DecidesImplementationDefinedCasesAsDocumented) {
  const std::set<std::string> refused = {
      "i_number_huge_exp.json",
      "i_string_UTF-16LE_with_BOM.json",
      "i_string_utf16BE_no_BOM.json",
      "i_string_utf16LE_no_BOM.json",
      "i_structure_UTF-8_BOM_empty_object.json",
  };
  auto cases = SuiteCases('i');
  ASSERT_FALSE(cases.empty());
  for (const auto& path : cases) {
    auto name = path.filename().string();
    SCOPED_TRACE(name);
    auto wrapped = Read("{\"x\":" + Contents(path) + "}");
    EXPECT_EQ(wrapped.status == Status::kDone, refused.count(name) == 0) << wrapped.failure;
  }
}

}  // namespace
}  // namespace quenlo
