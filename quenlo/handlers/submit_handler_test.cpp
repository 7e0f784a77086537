#include "handlers/submit_handler.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <regex>

#include "app/routes.hpp"
#include "http_server/router.hpp"
#include "testing/captured_log.hpp"
#include "testing/raw_client.hpp"
#include "util/uuid.hpp"

namespace quenlo {
namespace {

using namespace quenlo::testing;

class SubmitTest : public ::testing::Test {
 protected:
  SubmitTest() { registerRoutes(router_, NewSSEManager()); }

  std::optional<RawResponse> Post(TestServer& server, const std::string& body,
                                  std::string_view method = "POST") {
    RawConnection conn(server.Port());
    conn.Send(std::string(method) + " /mcp/v1/submit HTTP/1.1\r\nHost: t\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
    return conn.ReadResponse(5000ms, method == "HEAD");
  }

  // The reply's keys in the order they were written.
  static std::vector<std::string> Keys(const std::string& body) {
    std::vector<std::string> keys;
    auto v = boost::json::parse(body).as_object();
    for (const auto& kv : v) {
      keys.emplace_back(kv.key());
    }
    return keys;
  }

  CapturedLog log_;
  http::Router router_;
};

TEST_F(SubmitTest, RefusesUnreadableBodiesWith400) {
  TestServer server(shortLimits(), router_.AsHandler());
  for (const std::string body :
       {"", "  \r\n", "{\"type\":", "\xEF\xBB\xBF{}", "[]", "{\"type\":1}", "{\"timestamp\":1.5}",
        "{\"metadata\":{\"a\":1}}", "{\"data\":{\"x\":1e400}}"}) {
    SCOPED_TRACE(body);
    auto r = Post(server, body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 400);
    EXPECT_EQ(r->Body, "无效的请求体\n");
    EXPECT_EQ(r->Body.size(), 19u);
    EXPECT_EQ(r->Header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r->Header("x-content-type-options"), "nosniff");
  }
  auto records = log_.Records();
  ASSERT_GE(records.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      records[0], std::regex(R"(level=INFO msg=处理MCP提交请求 request_id=req-\d+-[0-9a-f]{8})")))
      << records[0];
  EXPECT_TRUE(std::regex_match(
      records[1],
      std::regex(R"(level=ERROR msg=解析请求体失败 request_id=req-\d+-[0-9a-f]{8} error=.+)")))
      << records[1];
  for (const auto& record : records) {
    EXPECT_EQ(record.find("MCP提交请求处理完成"), std::string::npos);
  }
  auto head = Post(server, "", "HEAD");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Status, 400);
  EXPECT_EQ(head->Header("content-length"), "19");
}

// Whether body bytes come with the head or after it must not change the answer.
TEST_F(SubmitTest, ChunkedBodiesGetTheSameAnswerInOneOrTwoSegments) {
  TestServer server(shortLimits(), router_.AsHandler());
  const std::string head =
      "POST /mcp/v1/submit HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Row {
    const char* Name;
    std::string Body;
    int Status;
  };
  const Row table[] = {
      {"broken chunk inside the first value", "5\r\n{\"typ\r\nZZ\r\nxx\r\n0\r\n\r\n", 400},
      {"broken chunk after the first value", "c\r\n{\"type\":\"x\"}\r\nZZ\r\nxx\r\n0\r\n\r\n", 200},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> bodies;
    for (bool split : {false, true}) {
      RawConnection conn(server.Port());
      if (split) {
        conn.Send(head);
        std::this_thread::sleep_for(50ms);
        conn.Send(row.Body);
      } else {
        conn.Send(head + row.Body);
      }
      auto r = conn.ReadResponse();
      ASSERT_TRUE(r) << "split " << split;
      EXPECT_EQ(r->Status, row.Status) << "split " << split;
      bodies.push_back(r->Status == 200 ? r->Header("content-type") : r->Body);
    }
    EXPECT_EQ(bodies[0], bodies[1]);
  }
}

TEST_F(SubmitTest, TheStreamAddressNamesAWellFormedHostField) {
  TestServer server(shortLimits(), router_.AsHandler());
  const std::string body = R"({"type":"subscribe_time_stream","data":{"interval":3}})";
  struct Row {
    std::string HostField;  // the whole field line, or none
    const char* Address;
  };
  const Row table[] = {
      {"Host: localhost:8080\r\n", "http://localhost:8080/sse?interval=3"},
      {"Host: time.example.org\r\n", "http://time.example.org/sse?interval=3"},
      {"Host: [::1]:9000\r\n", "http://[::1]:9000/sse?interval=3"},
      {"Host: user@evil.example\r\n", "http://localhost:8080/sse?interval=3"},
      {"Host: evil.example/x?\r\n", "http://localhost:8080/sse?interval=3"},
      {"", "http://localhost:8080/sse?interval=3"},  // HTTP/1.0 without Host
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.HostField);
    RawConnection conn(server.Port());
    conn.Send(std::string("POST /mcp/v1/submit HTTP/1.") + (row.HostField.empty() ? "0" : "1") +
              "\r\n" + row.HostField + "Content-Length: " + std::to_string(body.size()) +
              "\r\n\r\n" + body);
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    auto reply = boost::json::parse(r->Body).as_object();
    EXPECT_EQ(reply["data"].as_object()["sse_url"].as_string(), row.Address);
  }
}

TEST_F(SubmitTest, AnswersUnsupportedTypesWithAFailureEnvelope) {
  TestServer server(shortLimits(), router_.AsHandler());
  for (const std::string body :
       {"null", "{}", "{\"data\":{}}", "{\"type\":\"GET_CURRENT_TIME\"}",
        "{\"type\":\" get_current_time\"}", "{\"type\":\"x\"} trailing junk"}) {
    SCOPED_TRACE(body);
    auto r = Post(server, body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(r->Header("content-type"), "application/json");
    ASSERT_FALSE(r->Body.empty());
    EXPECT_EQ(r->Body.back(), '\n');
    EXPECT_NE(r->Body[r->Body.size() - 2], '\n');
    EXPECT_EQ(Keys(r->Body),
              (std::vector<std::string>{"success", "message", "request_id", "timestamp"}));
    auto v = boost::json::parse(r->Body).as_object();
    EXPECT_EQ(v["success"], false);
    EXPECT_EQ(v["message"], "不支持的请求类型");
  }
}

TEST_F(SubmitTest, DispatchesByTypeWithFoldedKeysAndResolvedEscapes) {
  TestServer server(shortLimits(), router_.AsHandler());
  for (const std::string body :
       {R"({"type":"get_current_time","data":{}})", R"({"TYPE":"get_current_time","data":{}})",
        R"({"type":"get\u005fcurrent_time","Data":{}})",
        R"({"type":"get_current_time","data":{}}{"type":"x"})"}) {
    SCOPED_TRACE(body);
    auto r = Post(server, body);
    ASSERT_TRUE(r);
    EXPECT_EQ(Keys(r->Body),
              (std::vector<std::string>{"success", "message", "data", "request_id", "timestamp"}));
    auto v = boost::json::parse(r->Body).as_object();
    EXPECT_EQ(v["success"], true);
    EXPECT_EQ(v["message"], "获取当前时间成功");
    auto& data = v["data"].as_object();
    EXPECT_NE(r->Body.find(R"("data":{"current_time":")"), std::string::npos);
    EXPECT_GE(v["timestamp"].as_int64(), data["timestamp"].as_int64());
    EXPECT_TRUE(std::regex_match(std::string(v["request_id"].as_string()),
                                 std::regex(R"(req-\d{19}-[0-9a-f]{8})")));
  }
  auto missing = Post(server, R"({"type":"get_current_time"})");
  ASSERT_TRUE(missing);
  auto v = boost::json::parse(missing->Body).as_object();
  EXPECT_EQ(v["success"], false);
  EXPECT_EQ(v["message"], "数据格式无效");
  EXPECT_FALSE(v.contains("data"));
}

// A failure of one argument says how to mend the call in "error", after the message; other
// failures have no such member.
TEST_F(SubmitTest, AFailedArgumentIsNamedWithItsValueFormsAndSuggestions) {
  TestServer server(shortLimits(), router_.AsHandler());
  auto r = Post(server, R"({"type":"convert_time","data":{"source_timezone":"UTC","time":"09:00",)"
                        R"("target_timezone":"Bejing"}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(Keys(r->Body),
            (std::vector<std::string>{"success", "message", "error", "request_id", "timestamp"}));
  auto v = boost::json::parse(r->Body).as_object();
  EXPECT_EQ(v["message"], "时间转换失败: 未知的时区");
  auto& error = v["error"].as_object();
  EXPECT_EQ(error["argument"], "target_timezone");
  EXPECT_EQ(error["value"], "Bejing");
  EXPECT_NE(std::string(error["expected"].as_string()).find("IANA time zone name"),
            std::string::npos);
  ASSERT_FALSE(error["suggestions"].as_array().empty());
  EXPECT_EQ(error["suggestions"].as_array()[0], "Beijing");
  auto plain = Post(server, R"({"type":"get_current_time"})");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(boost::json::parse(plain->Body).as_object().contains("error"));
}

TEST_F(SubmitTest, EscapesHtmlCharactersEchoedFromTheRequest) {
  TestServer server(shortLimits(), router_.AsHandler());
  auto r = Post(server, R"({"type":"subscribe_time_stream","data":{"format":"<b>&x"}})");
  ASSERT_TRUE(r);
  EXPECT_NE(r->Body.find(R"("format":"\u003cb\u003e\u0026x")"), std::string::npos) << r->Body;
  EXPECT_NE(r->Body.find(R"("sse_url":"http://t/sse?interval=1\u0026format=%3Cb%3E%26x")"),
            std::string::npos)
      << r->Body;
}

TEST_F(SubmitTest, SameRequestIdentifierInRepliesAndRecords) {
  TestServer server(shortLimits(), router_.AsHandler());
  auto r = Post(server, R"({"type":"get_current_time","data":{"format":"%Y"}})");
  ASSERT_TRUE(r);
  auto id = std::string(boost::json::parse(r->Body).as_object()["request_id"].as_string());
  auto records = log_.AwaitRecords(4);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], "level=INFO msg=处理MCP提交请求 request_id=" + id);
  EXPECT_EQ(records[1], "level=INFO msg=处理获取当前时间请求 format=%Y");
  EXPECT_EQ(records[3], "level=INFO msg=MCP提交请求处理完成 request_id=" + id);
}

// A page of another origin reads every answer: successes, failures and refusals of the body.
TEST_F(SubmitTest, EveryAnswerAllowsAnyOrigin) {
  TestServer server(shortLimits(), router_.AsHandler());
  struct Row {
    const char* Method;
    std::string Body;
    int Status;
  };
  const Row rows[] = {
      {"POST", R"({"type":"get_current_time","data":{}})", 200},
      {"POST", R"({"type":"get_current_time","data":{"timezone":"Mars/Olympus"}})", 200},
      {"POST", R"({"type":"no_such_type"})", 200},
      {"POST", "{\"type\":", 400},
      {"POST", "", 400},
      {"HEAD", "", 400},
      {"OPTIONS", "", 400},  // not a preflight: the answer of any other method
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Method) + " " + row.Body);
    auto r = Post(server, row.Body, row.Method);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, row.Status);
    EXPECT_EQ(r->Header("access-control-allow-origin"), "*");
    EXPECT_FALSE(r->HasHeader("access-control-allow-methods"));
  }
}

// A browser's preflight gets what lets a page POST JSON, and runs nothing; the connection goes
// on to the request itself.
TEST_F(SubmitTest, AnswersAPreflightWith204AndRunsNothing) {
  TestServer server(shortLimits(), router_.AsHandler());
  struct Row {
    const char* Fields;
  };
  const Row rows[] = {
      {"Origin: http://127.0.0.1:5173\r\nAccess-Control-Request-Method: POST\r\n"
       "Access-Control-Request-Headers: content-type\r\n"},
      {"Origin: https://example.org\r\naccess-control-request-method: POST\r\n"},
      {"Access-Control-Request-Method: PUT\r\n"},  // the browser refuses what is not allowed
      {"Origin: null\r\nAccess-Control-Request-Method:\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Fields);
    RawConnection conn(server.Port());
    conn.Send(std::string("OPTIONS /mcp/v1/submit HTTP/1.1\r\nHost: t\r\n") + row.Fields + "\r\n");
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 204);
    EXPECT_EQ(r->Body, "");
    EXPECT_EQ(r->Header("access-control-allow-origin"), "*");
    EXPECT_EQ(r->Header("access-control-allow-methods"), "POST");
    EXPECT_EQ(r->Header("access-control-allow-headers"), "Content-Type");
    EXPECT_GT(std::stoi(r->Header("access-control-max-age")), 0);
    EXPECT_FALSE(r->HasHeader("content-length"));
    const std::string body = R"({"type":"get_current_time","data":{}})";
    conn.Send(
        "POST /mcp/v1/submit HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    auto then = conn.ReadResponse();
    ASSERT_TRUE(then);
    EXPECT_EQ(then->Status, 200);
    EXPECT_EQ(boost::json::parse(then->Body).as_object()["success"], true);
  }
  // The four records of each request, none of a preflight.
  log_.AwaitRecords(4 * std::size(rows));
  EXPECT_EQ(log_.Records().size(), 4 * std::size(rows));
}

TEST_F(SubmitTest, AFailingRandomSourceAbortsTheRequest) {
  TestServer server(shortLimits(), router_.AsHandler());
  setUuidSourceFailing(true);
  RawConnection conn(server.Port());
  conn.Send("POST /mcp/v1/submit HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\n{}");
  bool closed = false;
  auto got = conn.ReadUntilClose(2000ms, &closed);
  setUuidSourceFailing(false);
  EXPECT_TRUE(closed);
  EXPECT_EQ(got, "");
  EXPECT_TRUE(log_.Lines().empty());
  EXPECT_NE(server.Diagnostics().find("aborted: random source failed"), std::string::npos);
  EXPECT_TRUE(Post(server, "{}"));
}

}  // namespace
}  // namespace quenlo
