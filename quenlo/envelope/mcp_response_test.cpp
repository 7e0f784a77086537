#include "envelope/mcp_response.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quenlo {
namespace {

TEST(MCPResponse, LeavesOutEmptyFieldsButNotAnEmptyResult) {
  MCPResponse empty;
  EXPECT_EQ(*writeResponseLine(empty), "{\"success\":false,\"timestamp\":0}\n");
  MCPResponse full{true, "m", json::Value(json::Object{}), "req-1-abcdef01", -5, nullptr};
  EXPECT_EQ(*writeResponseLine(full),
            "{\"success\":true,\"message\":\"m\",\"data\":{},\"request_id\":\"req-1-abcdef01\","
            "\"timestamp\":-5}\n");
  // How to mend a failed call follows its message.
  MCPResponse failed{false, "m", nullptr, "r", 1, json::Value(json::Object{{"argument", "time"}})};
  EXPECT_EQ(*writeResponseLine(failed),
            "{\"success\":false,\"message\":\"m\",\"error\":{\"argument\":\"time\"},"
            "\"request_id\":\"r\",\"timestamp\":1}\n");
}

TEST(MCPResponse, ANumberJSONCannotHoldIsRefused) {
  MCPResponse response{true, "", json::Value(json::Object{{"x", json::Value(std::nan(""))}}),
                       "",   0,  nullptr};
  auto line = writeResponseLine(response);
  ASSERT_FALSE(line);
}

}  // namespace
}  // namespace quenlo
