#include "mcp/transport_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenlo::mcp {
namespace {

TEST(IsAllowedOrigin, AllowsOnlyThisMachineAndRequestsWithoutAnOrigin) {
  EXPECT_TRUE(isAllowedOrigin(nullptr));
  struct Row {
    const char* Origin;
    bool Allowed;
  };
  const Row rows[] = {
      {"http://localhost", true},
      {"http://localhost:3000", true},
      {"https://LocalHost:8443", true},
      {"http://127.0.0.1:8080", true},
      {"http://[::1]:6274", true},
      {"vscode-webview://localhost", true},
      {"http://evil.example", false},
      {"http://localhost.evil.example", false},
      {"http://127.0.0.2", false},
      {"http://[::2]", false},
      {"http://0.0.0.0:8080", false},
      {"http://127.1", false},
      {"null", false},
      {"", false},
      {"localhost", false},
      {"http://user@evil.example", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Origin);
    std::string origin = row.Origin;
    EXPECT_EQ(isAllowedOrigin(&origin), row.Allowed);
  }
}

TEST(IsSpokenVersion, NamesTheThreeRevisions) {
  EXPECT_TRUE(isSpokenVersion(nullptr));
  for (const char* version : {"2025-11-25", "2025-06-18", "2025-03-26"}) {
    std::string v = version;
    EXPECT_TRUE(isSpokenVersion(&v)) << version;
  }
  for (const char* version : {"2024-11-05", "2099-01-01", "", "2025-11-25 "}) {
    std::string v = version;
    EXPECT_FALSE(isSpokenVersion(&v)) << version;
  }
}

}  // namespace
}  // namespace quenlo::mcp
