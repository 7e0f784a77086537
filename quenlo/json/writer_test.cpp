#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quenlo::json {
namespace {

TEST(JsonWriter, EscapesStringsHtmlSafely) {
  struct Case {
    std::string In;
    std::string Out;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"\xff"
       "a\xc0\xaf",
       R"("\ufffda\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"时间 \x7f", "\"时间 \x7f\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Out);
    std::string out;
    appendString(out, c.In);
    EXPECT_EQ(out, c.Out);
  }
}

TEST(JsonWriter, WritesNumbersInShortestForm) {
  struct Case {
    double In;
    const char* Out;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {100, "100"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e-7, "1.5e-7"},
      {1e-6, "0.000001"},
      {123456789.125, "123456789.125"},
      {-2.5e-10, "-2.5e-10"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Out);
    std::string out;
    ASSERT_TRUE(appendDouble(out, c.In));
    EXPECT_EQ(out, c.Out);
  }
  std::string out;
  appendInt(out, INT64_MIN);
  EXPECT_EQ(out, "-9223372036854775808");
}

TEST(JsonWriter, NonFiniteNumbersFailTheWrite) {
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    auto text = writeText(Value(Array{Value(1), Value(d)}));
    ASSERT_FALSE(text);
  }
}

TEST(JsonWriter, WritesCompactTextWithSortedKeys) {
  Object o;
  o["timestamp"] = Value(std::int64_t{1765782700});
  o["current_time"] = Value("2026-12-15 07:11:40");
  o["b"] = Value(Array{Value(nullptr), Value(true), Value(false), Value(Object{})});
  o["\xc3\xa9"] = Value(1.5);
  o["B"] = Value(std::int64_t{INT64_MAX});
  auto text = writeText(Value(o));
  ASSERT_TRUE(text);
  EXPECT_EQ(
      *text,
      R"({"B":9223372036854775807,"b":[null,true,false,{}],"current_time":"2026-12-15 07:11:40",)"
      R"("timestamp":1765782700,"é":1.5})");
  auto line = writeLine(Value(o));
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, *text + "\n");
}

}  // namespace
}  // namespace quenlo::json
