#include "envelope/mcp_response.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quenlo {
namespace {

TEST(MCPResponse, LeavesOutEmptyFieldsButNotAnEmptyResult) {
  MCPResponse empty;
  EXPECT_EQ(*writeResponseLine(empty), "{\"success\":false,\"timestamp\":0}\n");
  MCPResponse full{true, "m", json::Value(json::Object{}), "req-1-abcdef01", -5};
  EXPECT_EQ(*writeResponseLine(full),
            "{\"success\":true,\"message\":\"m\",\"data\":{},\"request_id\":\"req-1-abcdef01\","
            "\"timestamp\":-5}\n");
}

TEST(MCPResponse, ANumberJSONCannotHoldIsRefused) {
  MCPResponse response{true, "", json::Value(json::Object{{"x", json::Value(std::nan(""))}}), "",
                       0};
  auto line = writeResponseLine(response);
  ASSERT_FALSE(line);
}

}  // namespace
}  // namespace quenlo
