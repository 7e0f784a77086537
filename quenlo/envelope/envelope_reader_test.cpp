#include "envelope/envelope_reader.hpp"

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
  Status Result;
  MCPRequest Request;
  std::string Failure;
};

Outcome read(std::string_view body) {
  auto read = readEnvelope(body);
  if (!read) {
    return {Status::kRefused, {}, read.error()};
  }
  return {Status::kDone, std::move(*read), {}};
}

// The same body fed one byte at a time.
Outcome readByteByByte(std::string_view body) {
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
    o.Request = std::move(reader.Request());
  }
  return o;
}

TEST(EnvelopeReader, AcceptsAndRefusesBodiesByTheRules) {
  struct Case {
    const char* Name;
    std::string Body;
    bool Accepted;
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
    SCOPED_TRACE(c.Name);
    auto whole = read(c.Body);
    EXPECT_EQ(whole.Result, c.Accepted ? Status::kDone : Status::kRefused) << whole.Failure;
    if (!c.Accepted) {
      EXPECT_FALSE(whole.Failure.empty());
    }
    auto pieces = readByteByByte(c.Body);
    EXPECT_EQ(pieces.Result, whole.Result) << pieces.Failure;
  }
}

TEST(EnvelopeReader, FillsTheFields) {
  auto o =
      read(R"({"data":{"format":"%Y","interval":2.9,"n":[1,null,"x"]},"type":"get_current_time",)"
           R"("metadata":{"a":"b","c":null},"timestamp":-42} trailing)");
  ASSERT_EQ(o.Result, Status::kDone) << o.Failure;
  EXPECT_EQ(o.Request.Type, "get_current_time");
  EXPECT_EQ(o.Request.Timestamp, -42);
  EXPECT_EQ(o.Request.Metadata, (std::map<std::string, std::string>{{"a", "b"}, {"c", ""}}));
  Object data{{"format", Value("%Y")},
              {"interval", Value(2.9)},
              {"n", Value(Array{Value(1.0), Value(nullptr), Value("x")})}};
  EXPECT_EQ(o.Request.Data, Value(data));
}

TEST(EnvelopeReader, MatchesKeysExactlyThenByCaseFolding) {
  struct Case {
    std::string Body;
    std::string Type;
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
    SCOPED_TRACE(c.Body);
    auto o = read(c.Body);
    ASSERT_EQ(o.Result, Status::kDone) << o.Failure;
    EXPECT_EQ(o.Request.Type, c.Type);
  }
  auto folded = read("{\"time\xC5\xBFtamp\":5}");
  ASSERT_EQ(folded.Result, Status::kDone);
  EXPECT_EQ(folded.Request.Timestamp, 5);
  auto kelvin = read(
      "{\"metadata\":{},\"\xE2\x84\xAA"
      "ey\":1,\"data\":{\"\xE2\x84\xAA\":1}}");
  EXPECT_EQ(kelvin.Result, Status::kDone);
  auto tmeta = read("{\"metadata\":{},\"TIMESTAMP\":\"x\"}");
  EXPECT_EQ(tmeta.Result, Status::kRefused);
}

TEST(EnvelopeReader, ReplacesInvalidTextWithReplacementCharacters) {
  auto o = read(
      "{\"type\":\"a\xFF\xC0\xAF"
      R"(\ud800\udc00\ud800x\udc00\ud83d\ude00\ud800\u0041")"
      "}");
  ASSERT_EQ(o.Result, Status::kDone) << o.Failure;
  EXPECT_EQ(o.Request.Type,
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x90\x80\x80\xEF\xBF\xBDx\xEF\xBF\xBD"
            "\xF0\x9F\x98\x80\xEF\xBF\xBD"
            "A");
}

TEST(EnvelopeReader, ResolvesNumbersToTheNearestDouble) {
  auto o = read(R"({"data":[18512.5e-167, 2.2250738585072011e-308, -0, 1E2, 9007199254740993]})");
  ASSERT_EQ(o.Result, Status::kDone) << o.Failure;
  const auto& a = std::get<Array>(o.Request.Data.Held);
  EXPECT_EQ(*a[0].AsDouble(), 18512.5e-167);
  EXPECT_EQ(*a[1].AsDouble(), 2.2250738585072011e-308);
  EXPECT_EQ(*a[2].AsDouble(), 0.0);
  EXPECT_EQ(*a[3].AsDouble(), 100.0);
  EXPECT_EQ(*a[4].AsDouble(), 9007199254740992.0);
}

std::string nested(int depth) {
  // The outermost object is level 1; the rest are arrays under "data".
  return R"({"data":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(EnvelopeReader, NestsAtMostTenThousandLevels) {
  EXPECT_EQ(read(nested(10000)).Result, Status::kDone);
  EXPECT_EQ(read(nested(10001)).Result, Status::kRefused);
  EXPECT_EQ(read(R"({"x":)" + std::string(9999, '[') + std::string(9999, ']') + "}").Result,
            Status::kDone);
}

TEST(EnvelopeReader, RefusesAFirstValueLargerThanOneMebibyte) {
  auto filler = [](std::size_t valueBytes) {
    // {"x":"aaa...a"} of exactly valueBytes bytes.
    return R"({"x":")" + std::string(valueBytes - 8, 'a') + R"("})";
  };
  auto exact = filler(EnvelopeReader::kMaxValueBytes);
  EXPECT_EQ(read(exact).Result, Status::kDone);
  EXPECT_EQ(read(exact + std::string(5000000, ' ')).Result, Status::kDone);
  auto over = read(filler(EnvelopeReader::kMaxValueBytes + 1));
  EXPECT_EQ(over.Result, Status::kRefused);
  EXPECT_NE(over.Failure.find("1048576"), std::string::npos);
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
std::vector<std::filesystem::path> suiteCases(char kind) {
  std::vector<std::filesystem::path> cases;
  for (const auto& entry : std::filesystem::directory_iterator(JSONTESTSUITE_DIR)) {
    if (entry.path().filename().string().front() == kind) {
      cases.push_back(entry.path());
    }
  }
  return cases;
}

bool startsWithObjectOrNull(std::string_view body) {
  auto first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (body[first] == '{' || body[first] == 'n');
}

// Every well-formed text is accepted as the value of a field the envelope does not know, and
// alone when it is an object or null, the only first values an envelope may be.
TEST_F(JsonTestSuite, AcceptsEveryValidTextUnderAnUnknownKeyAndObjectsAndNullAlone) {
  auto cases = suiteCases('y');
  ASSERT_FALSE(cases.empty());
  for (const auto& path : cases) {
    SCOPED_TRACE(path.filename().string());
    auto body = Contents(path);
    auto plain = read(body);
    EXPECT_EQ(plain.Result == Status::kDone, startsWithObjectOrNull(body)) << plain.Failure;
    auto wrapped = read("{\"x\":" + body + "}");
    EXPECT_EQ(wrapped.Result, Status::kDone) << wrapped.Failure;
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
  auto cases = suiteCases('n');
  ASSERT_FALSE(cases.empty());
  for (const auto& path : cases) {
    auto name = path.filename().string();
    SCOPED_TRACE(name);
    auto plain = read(Contents(path));
    EXPECT_EQ(plain.Result == Status::kDone, firstValueThenJunk.count(name) == 1) << plain.Failure;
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
  auto cases = suiteCases('i');
  ASSERT_FALSE(cases.empty());
  for (const auto& path : cases) {
    auto name = path.filename().string();
    SCOPED_TRACE(name);
    auto wrapped = read("{\"x\":" + Contents(path) + "}");
    EXPECT_EQ(wrapped.Result == Status::kDone, refused.count(name) == 0) << wrapped.Failure;
  }
}

}  // namespace
}  // namespace quenlo
