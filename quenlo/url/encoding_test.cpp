/*
 * Runs tables of queries, values and authorities through the encoding functions, including a round
 * trip in which formValue must recover what formEncode wrote.
 */
#include "url/encoding.hpp"

#include <gtest/gtest.h>

namespace quenlo::url {
namespace {

TEST(UrlEncoding, DecodesFormValuesLikeAQueryString) {
  struct Case {
    std::string Query;
    std::string Value;
  };
  // The first usable pair wins: 5 comes before 7, but "%zz" is malformed and gives way to 4, and
  // "x=1;interval=2" is dropped whole, leaving 9.
  const Case cases[] = {
      {"interval=5", "5"},
      {"interval=5&interval=7", "5"},
      {"a=1&interval=%2B3", "+3"},
      {"interval=+3", " 3"},
      {"interval=3;x=1", ""},
      {"interval=%zz&interval=4", "4"},
      {"x=1;interval=2&interval=9", "9"},
      {"interval", ""},
      {"", ""},
      {"format=%25Y-%25m+%E6%97%B6", "%Y-%m 时"},
  };
  for (const auto& c : cases) {
    // rfind from position 0 can match only at the start, so this asks whether the query begins
    // with "format".
    auto key = c.Query.rfind("format", 0) == 0 ? "format" : "interval";
    EXPECT_EQ(formValue(c.Query, key), c.Value) << c.Query;
  }
}

TEST(UrlEncoding, FormEncodingRoundTrips) {
  // The values hold "&", ";" and "+", which formValue would split on, skip or read as a blank if
  // they were left unescaped.
  for (const std::string& value : std::initializer_list<std::string>{
           "%Y-%m-%d %H:%M:%S", "100% 时间 a+b&c=d;", std::string("\x01\xff", 2)}) {
    auto encoded = formEncode(value);
    EXPECT_EQ(formValue("format=" + encoded, "format"), value) << encoded;
  }
  EXPECT_EQ(formEncode("%Y %H:%M é"), "%25Y+%25H%3A%25M+%C3%A9");
}

TEST(UrlEncoding, TakesOnlyAHostWithAnOptionalPortAsAnAuthority) {
  struct Row {
    const char* Text;
    bool Valid;
  };
  // "[v1.fe]" follows the grammar for future IP literals but is none of the three accepted host
  // types.
  const Row table[] = {
      {"localhost:8080", true},
      {"localhost", true},
      {"time.example.org", true},
      {"time.example.org:443", true},
      {"127.0.0.1:8080", true},
      {"[::1]:8080", true},
      {"[2001:db8::7]", true},
      {"xn--bcher-kva.example", true},
      {"", false},
      {":8080", false},
      {"host:", false},
      {"host:80a", false},
      {"user@host", false},
      {"host/path", false},
      {"host?x", false},
      {"::1", false},
      {"[::1", false},
      {"[v1.fe]", false},
      {"a b", false},
      {"evil.example\r\nX: y", false},
      {"<script>", false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(isHostAndPort(row.Text), row.Valid) << row.Text;
  }
}

TEST(UrlEncoding, DecodesEscapesAndRefusesMalformedOnes) {
  EXPECT_EQ(percentDecode("a%20b+c", false), "a b+c");
  EXPECT_EQ(percentDecode("a%20b+c", true), "a b c");
  // The length 4 covers three UTF-8 bytes and the NUL, which would otherwise end the expected
  // string.
  EXPECT_EQ(percentDecode("%E6%97%B6%00", false), std::string("时\0", 4));
  for (const char* bad : {"%", "%2", "%zz", "a%g1", "100%"}) {
    EXPECT_EQ(percentDecode(bad, true), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quenlo::url
