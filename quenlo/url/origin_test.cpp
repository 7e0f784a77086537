#include "url/origin.hpp"

#include <gtest/gtest.h>

namespace quenlo::url {
namespace {

TEST(ReadSerializedOrigin, ReadsSchemeHostAndPortOfTheWholeText) {
  struct Row {
    const char* Text;
    const char* Scheme;
    const char* Host;
    int Port;  // -1: none written
  };
  const Row rows[] = {
      {"http://localhost", "http", "localhost", -1},
      {"https://example.com:8443", "https", "example.com", 8443},
      {"vscode-webview://abc-123", "vscode-webview", "abc-123", -1},
      {"a+b.c-d://x", "a+b.c-d", "x", -1},
      {"http://[::1]:6274", "http", "[::1]", 6274},
      {"http://[2001:db8::1.2.3.4]", "http", "[2001:db8::1.2.3.4]", -1},
      {"http://127.0.0.1.evil.example:1", "http", "127.0.0.1.evil.example", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    auto origin = readSerializedOrigin(row.Text);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->Scheme, row.Scheme);
    EXPECT_EQ(origin->Host, row.Host);
    EXPECT_EQ(origin->Port ? int{*origin->Port} : -1, row.Port);
  }
}

TEST(ReadSerializedOrigin, RefusesEverythingElse) {
  for (const char* text : {"",
                           "null",
                           "localhost",
                           "http:localhost",
                           "http:/localhost",
                           "http://",
                           "http:///x",
                           "://x",
                           "1a://x",
                           "h_t://x",
                           "http://a/",
                           "http://a?",
                           "http://a#",
                           "http://u@a",
                           "http://u:p@a",
                           "http://a b",
                           "http://a%62",
                           "http://a_b",
                           "http://ä",
                           "http://a:",
                           "http://a:0",
                           "http://a:00",
                           "http://a:065535",
                           "http://a:65536",
                           "http://a:123456",
                           "http://a:1a",
                           "http://a::1",
                           "http://[]",
                           "http://[::1",
                           "http://::1]",
                           "http://[::1]x",
                           "http://[::1]:",
                           "http://[::1]]",
                           "http://[g::1]",
                           "http://[::1%25eth0]"}) {
    EXPECT_FALSE(readSerializedOrigin(text)) << text;
  }
}

}  // namespace
}  // namespace quenlo::url
