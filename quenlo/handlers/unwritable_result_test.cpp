// A result that the JSON writer cannot write, through the submit endpoint and MCP's tools/call:
// counted and recorded as the failure it is, with the replies each path has always given it.
#include <gtest/gtest.h>

#include <array>
#include <boost/json/parse.hpp>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/routes.hpp"
#include "http_server/router.hpp"
#include "metrics/counters.hpp"
#include "operations/operation_table.hpp"
#include "streams/sse_manager.hpp"
#include "testing/captured_log.hpp"
#include "testing/raw_client.hpp"

namespace quenlo {
namespace {

using namespace quenlo::testing;

// Results hold a NaN while it lives, and never after, whatever the test's end.
class UnwritableResults {
 public:
  UnwritableResults() { setResultsUnwritable(true); }
  ~UnwritableResults() { setResultsUnwritable(false); }
  UnwritableResults(const UnwritableResults&) = delete;
  UnwritableResults& operator=(const UnwritableResults&) = delete;
};

// quenlo_operations_total of one operation: [success, failure].
std::array<std::uint64_t, 2> operationCounts(std::string_view name) {
  const auto* operation = findOperation(name);
  auto index = static_cast<std::size_t>(operation - operationTable().data());
  return metrics::collect().Operations.at(index);
}

// The index of the first record that holds every one of `parts`, or -1.
int recordWith(const std::vector<std::string>& records, std::initializer_list<std::string> parts) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    bool all = true;
    for (const auto& part : parts) {
      all = all && records[i].find(part) != std::string::npos;
    }
    if (all) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The records from `from` on, up to the completion record, which is written after the reply.
std::vector<std::string> recordsThrough(CapturedLog& log, std::size_t from,
                                        const std::string& completion) {
  for (auto n = from + 1;; ++n) {
    auto all = log.AwaitRecords(n);
    std::vector<std::string> records(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    if (all.size() < n || recordWith(records, {completion}) >= 0) {
      return records;
    }
  }
}

class UnwritableResultTest : public ::testing::Test {
 protected:
  static std::unique_ptr<http::Router> Routes() {
    auto router = std::make_unique<http::Router>();
    registerRoutes(*router, NewSSEManager());
    return router;
  }

  std::optional<RawResponse> Post(const std::string& path, const std::string& fields,
                                  const std::string& body) {
    RawConnection conn(server_.Port());
    conn.Send("POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" +
              fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return conn.ReadResponse(5000ms);
  }

  CapturedLog log_;
  std::unique_ptr<http::Router> router_ = Routes();
  TestServer server_{shortLimits(), router_->AsHandler()};
};

TEST_F(UnwritableResultTest, IsAFailureOnEveryPath) {
  const std::string meta = R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                           R"("io.modelcontextprotocol/clientCapabilities":{}})";
  struct Row {
    const char* Name;
    std::string Path;
    std::string Fields;
    std::string Body;
    const char* Operation;
    std::string Succeeded;  // what the reply of a written result holds
    // The failure's record, after the operation's own and before the completion's.
    std::string Failure;
    std::string Completion;
  };
  const std::string accept = "Accept: application/json, text/event-stream\r\n";
  const std::string sendFailed = R"(msg=发送响应失败)";
  const std::string notWritten = R"(error="json: unsupported value: NaN or infinity")";
  const std::string toolFailed = R"(msg=MCP请求处理失败)";
  const std::string internal = R"(error="Internal error: a result could not be written")";
  const Row rows[] = {
      {"submit", "/mcp/v1/submit", "", R"({"type":"get_current_time","data":{}})",
       "get_current_time", R"({"success":true,)", sendFailed, "msg=MCP提交请求处理完成"},
      {"submit, a list", "/mcp/v1/submit", "",
       R"({"type":"list_timezones","data":{"query":"tokyo"}})", "list_timezones",
       R"({"success":true,)", sendFailed, "msg=MCP提交请求处理完成"},
      {"tools/call of 2025", "/mcp", accept + "MCP-Protocol-Version: 2025-11-25\r\n",
       R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_current_time"}})",
       "get_current_time", R"("result":{)", toolFailed, "msg=MCP请求处理完成"},
      {"tools/call of 2026-07-28", "/mcp",
       accept +
           "MCP-Protocol-Version: 2026-07-28\r\nMcp-Method: tools/call\r\nMcp-Name: zone_info\r\n",
       R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"zone_info",)" + meta +
           "}}",
       "zone_info", R"("result":{)", toolFailed, "msg=MCP请求处理完成"},
  };
  for (const auto& row : rows) {
    for (bool unwritable : {false, true}) {
      SCOPED_TRACE(std::string(row.Name) + (unwritable ? ", unwritable" : ", written"));
      auto before = operationCounts(row.Operation);
      auto recordsBefore = log_.Records().size();
      std::optional<RawResponse> r;
      {
        std::optional<UnwritableResults> nan;
        if (unwritable) {
          nan.emplace();
        }
        r = Post(row.Path, row.Fields, row.Body);
      }
      ASSERT_TRUE(r);
      auto after = operationCounts(row.Operation);
      EXPECT_EQ(after[0] - before[0], unwritable ? 0u : 1u);
      EXPECT_EQ(after[1] - before[1], unwritable ? 1u : 0u);
      EXPECT_EQ(r->Status, 200);
      auto records = recordsThrough(log_, recordsBefore, row.Completion);
      auto completion = recordWith(records, {row.Completion});
      auto failure = recordWith(records, {"level=ERROR", row.Failure});
      ASSERT_GE(completion, 0);
      if (!unwritable) {
        EXPECT_EQ(recordWith(records, {"level=ERROR"}), -1);
        EXPECT_NE(r->Body.find(row.Succeeded), std::string::npos) << r->Body;
        continue;
      }
      ASSERT_GE(failure, 0);
      EXPECT_LT(failure, completion);
      if (row.Path == "/mcp") {
        EXPECT_NE(records[failure].find(internal), std::string::npos) << records[failure];
        EXPECT_NE(records[failure].find(std::string("tool=") + row.Operation), std::string::npos)
            << records[failure];
        // The reply it always had: JSON-RPC's internal error, for the request's id.
        auto reply = boost::json::parse(r->Body).as_object();
        EXPECT_EQ(reply.size(), 3u);
        EXPECT_EQ(reply.at("jsonrpc").as_string(), "2.0");
        EXPECT_EQ(reply.at("id").as_int64(), 7);
        const auto& error = reply.at("error").as_object();
        EXPECT_EQ(error.size(), 2u);
        EXPECT_EQ(error.at("code").as_int64(), -32603);
        EXPECT_EQ(error.at("message").as_string(), "Internal error: a result could not be written");
      } else {
        EXPECT_NE(records[failure].find(notWritten), std::string::npos) << records[failure];
        // No reply could be written: the body is empty, as it always was, and claims nothing.
        EXPECT_EQ(r->Body, "");
      }
    }
  }
}

}  // namespace
}  // namespace quenlo
