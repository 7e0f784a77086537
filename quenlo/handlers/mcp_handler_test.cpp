#include "handlers/mcp_handler.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <memory>
#include <regex>
#include <set>

#include "app/routes.hpp"
#include "http_server/router.hpp"
#include "streams/sse_manager.hpp"
#include "testing/captured_log.hpp"
#include "testing/raw_client.hpp"

namespace quenlo {
namespace {

using namespace quenlo::testing;

class MCPEndpointTest : public ::testing::Test {
 protected:
  // The routes are complete before the server's threads start.
  static std::unique_ptr<http::Router> Routes() {
    auto router = std::make_unique<http::Router>();
    registerRoutes(*router, NewSSEManager());
    return router;
  }

  std::optional<RawResponse> Send(const std::string& body, const std::string& extraFields = "",
                                  const std::string& method = "POST") {
    RawConnection conn(server_.Port());
    conn.Send(method + " /mcp HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" +
              extraFields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return conn.ReadResponse(5000ms, method == "HEAD");
  }

  CapturedLog log_;
  std::unique_ptr<http::Router> router_ = Routes();
  TestServer server_{shortLimits(), router_->AsHandler()};
};

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

TEST_F(MCPEndpointTest, AnswersARequestWithJsonAndNoSession) {
  auto r = Send(kPing, "Accept: application/json, text/event-stream\r\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
  EXPECT_EQ(r->Header("content-type"), "application/json");
  EXPECT_FALSE(r->HasHeader("mcp-session-id"));
  EXPECT_EQ(boost::json::parse(r->Body),
            boost::json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
}

TEST_F(MCPEndpointTest, AcceptsANotificationWith202AndAnEmptyBody) {
  auto r = Send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                "MCP-Protocol-Version: 2025-11-25\r\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 202);
  EXPECT_EQ(r->Body, "");
  EXPECT_EQ(r->Header("content-length"), "0");
  EXPECT_FALSE(r->HasHeader("content-type"));
}

// Refusals of the transport carry a JSON-RPC error without an id.
TEST_F(MCPEndpointTest, RefusesOtherMethodsForeignOriginsUnknownRevisionsAndHugeMessages) {
  struct Row {
    std::string Method;
    std::string Fields;
    std::string Body;
    int Status;
    int Code = -32000;
    bool EchoesId = false;  // kPing's id 1, once the message was read
  };
  const Row rows[] = {
      {"GET", "Accept: text/event-stream\r\n", "", 405},
      {"DELETE", "", "", 405},
      {"PUT", "", kPing, 405},
      {"POST", "Origin: http://evil.example\r\n", kPing, 403},
      {"GET", "Origin: http://evil.example\r\n", "", 403},
      // Names that only begin like a loopback address, which anyone can point at one.
      {"POST", "Origin: http://127.0.0.1.evil.example\r\n", kPing, 403},
      {"POST", "Origin: https://127.0.0.1.evil.example:8443\r\n", kPing, 403},
      {"POST", "Origin: HTTP://127.0.0.1.EVIL.EXAMPLE\r\n", kPing, 403},
      {"POST", "Origin: http://[::1].evil\r\n", kPing, 403},
      {"POST", "Origin: https://[::1].evil:443\r\n", kPing, 403},
      {"POST", "Origin: null\r\n", kPing, 403},
      {"POST", "Origin: http://localhost/\r\n", kPing, 403},
      // A revision of the stateless era needs its _meta; one of no era is refused as ever.
      {"POST", "MCP-Protocol-Version: 2099-01-01\r\n", kPing, 400, -32602, true},
      {"POST", "MCP-Protocol-Version: 2024-11-05\r\n", kPing, 400, -32000, true},
      {"POST", "MCP-Protocol-Version: 2024-11-05\r\n", R"({"jsonrpc":"2.0","method":"x"})", 400},
      {"POST", "", std::string(1048577, ' '), 413, -32600},
      {"POST", "", "{", 400, -32700},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Method + " " + row.Fields);
    auto r = Send(row.Body, row.Fields, row.Method);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, row.Status);
    EXPECT_EQ(r->Header("allow"), row.Status == 405 ? "POST" : "");
    EXPECT_EQ(r->Header("content-type"), "application/json");
    auto reply = boost::json::parse(r->Body).as_object();
    // Refused before the message is read, or unreadable: no id to echo, and never a null one.
    if (row.EchoesId) {
      EXPECT_EQ(reply.at("id"), 1);
    } else {
      EXPECT_FALSE(reply.contains("id"));
    }
    EXPECT_EQ(reply.at("error").at("code"), row.Code);
  }
}

TEST_F(MCPEndpointTest, AllowsLocalOriginsAndEveryRevisionWeSpeak) {
  for (const std::string fields :
       {"Origin: http://localhost:6274\r\n", "Origin: http://127.0.0.1\r\n",
        "Origin: HTTPS://LOCALHOST:65535\r\n", "Origin: http://[::1]:6274\r\n",
        "MCP-Protocol-Version: 2025-06-18\r\n", "MCP-Protocol-Version: 2025-03-26\r\n"}) {
    SCOPED_TRACE(fields);
    auto r = Send(kPing, fields);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 200);
  }
}

TEST_F(MCPEndpointTest, LogsStartFailureAndCompletionWithMethodToolAndRequestId) {
  auto called = Send(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_current_time","arguments":{"timezone":"Nowhere/City"}}})");
  ASSERT_TRUE(called);
  ASSERT_EQ(log_.AwaitRecords(5).size(), 5u);  // the call's completion follows its reply
  auto refused = Send("[]");
  ASSERT_TRUE(refused);

  auto records = log_.Records();
  const std::string id = "request_id=(req-\\d+-[0-9a-f]{8})";
  std::vector<std::regex> expected{
      std::regex("level=INFO msg=处理MCP请求 " + id),
      std::regex("level=INFO msg=处理获取当前时间请求 format=\"\" timezone=Nowhere/City"),
      std::regex("level=ERROR msg=时间格式化失败 error=未知的时区"),
      std::regex("level=ERROR msg=MCP请求处理失败 " + id +
                 " method=tools/call tool=get_current_time error=\"时间格式化失败: 未知的时区\""),
      std::regex("level=INFO msg=MCP请求处理完成 " + id +
                 " method=tools/call tool=get_current_time"),
      std::regex("level=INFO msg=处理MCP请求 " + id),
      std::regex("level=ERROR msg=解析MCP消息失败 " + id +
                 " error=\"Invalid Request: batches are not supported\""),
  };
  ASSERT_EQ(records.size(), expected.size()) << ::testing::PrintToString(records);
  std::set<std::string> firstIds;
  std::smatch m;
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i]);
    ASSERT_TRUE(std::regex_match(records[i], m, expected[i]));
    if (i < 5 && m.size() > 1 && m[1].matched) {
      firstIds.insert(m[1]);
    }
  }
  EXPECT_EQ(firstIds.size(), 1u) << "one request, one identifier";
}

}  // namespace
}  // namespace quenlo
