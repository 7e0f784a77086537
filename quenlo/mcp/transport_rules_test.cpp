#include "mcp/transport_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenlo::mcp {
namespace {

TEST(IsAllowedOrigin, AllowsOnlyThisMachineAndRequestsWithoutAnOrigin) {
  EXPECT_TRUE(isAllowedOrigin(std::nullopt));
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
      // Names that begin like a loopback address and that anyone can point at one.
      {"http://127.0.0.1.evil.example", false},
      {"https://127.0.0.1.evil.example", false},
      {"http://127.0.0.1.evil.example:8080", false},
      {"HTTP://127.0.0.1.EVIL.EXAMPLE", false},
      {"http://127.0.0.1.nip.io", false},
      {"http://127.0.0.1x", false},
      {"http://[::1].evil", false},
      {"https://[::1].evil:443", false},
      {"http://localhost.", false},
      {"http://localhost.evil", false},
      // Only a serialized origin: no user information, path, query, fragment or escape.
      {"http://user@localhost", false},
      {"http://evil.example@localhost", false},
      {"http://localhost@evil.example", false},
      {"http://localhost/", false},
      {"http://localhost/path", false},
      {"http://localhost?q", false},
      {"http://localhost#f", false},
      {"http://local%68ost", false},
      {"http://localhost ", false},
      {" http://localhost", false},
      {"http://localhost\t", false},
      {"http://", false},
      {"://localhost", false},
      {"1http://localhost", false},
      // Ports 1-65535, as a browser writes them.
      {"http://localhost:1", true},
      {"http://localhost:65535", true},
      {"http://localhost:0", false},
      {"http://localhost:65536", false},
      {"http://localhost:08080", false},
      {"http://localhost:", false},
      {"http://localhost:80:80", false},
      {"http://localhost:+80", false},
      {"http://[::1]:", false},
      // Scheme and host in any case; the loopback addresses only in their serialized form.
      {"HTTP://LOCALHOST:8080", true},
      {"HtTpS://LoCaLhOsT", true},
      {"https://127.0.0.1:443", true},
      {"http://[::1]", true},
      {"http://[0:0:0:0:0:0:0:1]", false},
      {"http://[::ffff:127.0.0.1]", false},
      {"http://0x7f.0.0.1", false},
      {"http://2130706433", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Origin);
    EXPECT_EQ(isAllowedOrigin(std::string_view(row.Origin)), row.Allowed);
  }
}

TEST(IsSpokenVersion, NamesTheThreeRevisions) {
  EXPECT_TRUE(isSpokenVersion(std::nullopt));
  for (const char* version : {"2025-11-25", "2025-06-18", "2025-03-26"}) {
    EXPECT_TRUE(isSpokenVersion(std::string_view(version))) << version;
  }
  for (const char* version : {"2024-11-05", "2099-01-01", "", "2025-11-25 "}) {
    EXPECT_FALSE(isSpokenVersion(std::string_view(version))) << version;
  }
}

}  // namespace
}  // namespace quenlo::mcp
