#include "log/logfmt.hpp"

#include <gtest/gtest.h>

namespace quenlo::log {
namespace {

struct Case {
  const char* Name;
  std::string Input;
  std::string Written;
};

TEST(Logfmt, ValuesAreQuotedOnlyWhenTheRuleSaysSo) {
  const Case cases[] = {
      {"blank forces quotes", "Quenlo 启动成功", "\"Quenlo 启动成功\""},
      {"Chinese alone stays bare", "服务器关闭失败", "服务器关闭失败"},
      {"empty", "", "\"\""},
      {"equals sign", "a=b", "\"a=b\""},
      {"double quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"backslash alone", "C:\\dir", "C:\\dir"},
      {"short escapes", "a\nb\tc\r\a\b\f\v", "\"a\\nb\\tc\\r\\a\\b\\f\\v\""},
      {"other controls", std::string("x\x01y\x1b", 4), "\"x\\x01y\\x1b\""},
      {"delete", "x\x7f", "\"x\\x7f\""},
      {"invalid bytes", "ok\xff\xc0\xaf", "\"ok\\xff\\xc0\\xaf\""},
      {"truncated sequence", "\xe4\xb8", "\"\\xe4\\xb8\""},
      {"replacement character", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"no-break space",
       "a\xc2\xa0"
       "b",
       "\"a\\u00a0b\""},
      {"ideographic space", "a\xe3\x80\x80", "\"a\\u3000\""},
      {"zero width space", "a\xe2\x80\x8b", "\"a\\u200b\""},
      {"private use beyond BMP", "\xf3\xb0\x80\x80", "\"\\U000f0000\""},
      {"emoji stays bare", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"map value", "map[current_time:2026-12-15T07:11:40Z timestamp:1765782700]",
       "\"map[current_time:2026-12-15T07:11:40Z timestamp:1765782700]\""},
      {"punctuation", ":8080", ":8080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string out;
    appendValue(out, c.Input);
    EXPECT_EQ(out, c.Written);
  }
}

}  // namespace
}  // namespace quenlo::log
