#include "mcp/message_answer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "json/writer.hpp"
#include "mcp/http_header_rules.hpp"
#include "mcp/server_instructions.hpp"
#include "operations/operation_table.hpp"
#include "testing/captured_log.hpp"
#include "zones/zone_database.hpp"

namespace quenlo::mcp {
namespace {

boost::json::object replyOf(const Answer& answer) {
  return boost::json::parse(answer.Body).as_object();
}

// Every body that is not a message we take: 400, the code, nothing dispatched, and the id echoed
// when it could be read, never a null one.
TEST(AnswerMessage, RefusesWhatIsNotOneJsonRpcMessageEchoingAReadableId) {
  struct Row {
    const char* Body;
    int Code;
    bool EchoesId = false;  // the id 1
  };
  const Row rows[] = {
      {"", -32700},
      {"{", -32700},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"} {})", -32700},  // one message per body
      {"\xff", -32700},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600},  // a batch
      {"[]", -32600},
      {"42", -32600},
      {"null", -32600},
      {R"({"id":1,"method":"ping"})", -32600, true},  // no version
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", -32600, true},
      {R"({"jsonrpc":2.0,"id":1,"method":"ping"})", -32600, true},
      {R"({"jsonrpc":"2.0","id":1,"method":7})", -32600, true},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", -32600},  // MCP ids are never null
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", -32600},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", -32600},
      {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", -32600},
      {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})", -32600},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":"x"})", -32600, true},
      {R"({"jsonrpc":"2.0","id":1})", -32600, true},  // neither kind
      {R"({"jsonrpc":"2.0","id":1,"result":{},"error":{}})", -32600, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Body);
    auto answer = answerMessage(row.Body, "localhost:8080");
    EXPECT_EQ(answer.Status, 400);
    EXPECT_TRUE(answer.Refused);
    EXPECT_FALSE(answer.Failure.empty());
    auto reply = replyOf(answer);
    EXPECT_EQ(reply.at("jsonrpc"), "2.0");
    if (row.EchoesId) {
      EXPECT_EQ(reply.at("id"), 1);
    } else {
      EXPECT_FALSE(reply.contains("id"));
    }
    EXPECT_EQ(reply.at("error").at("code"), row.Code);
  }
}

TEST(AnswerMessage, EchoesTheIdExactly) {
  for (const char* id : {"0", "-7", "9223372036854775807", R"("abc")", R"("")", R"("\u00e9")"}) {
    SCOPED_TRACE(id);
    auto answer =
        answerMessage(std::string(R"({"jsonrpc":"2.0","method":"ping","id":)") + id + "}", "h");
    ASSERT_EQ(answer.Status, 200);
    auto reply = replyOf(answer);
    EXPECT_EQ(boost::json::serialize(reply.at("id")),
              boost::json::serialize(boost::json::parse(id)));
    EXPECT_EQ(reply.at("result"), boost::json::object());
  }
}

TEST(AnswerMessage, AcceptsNotificationsAndClientResponsesWith202AndNoBody) {
  for (const char* body :
       {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})",
        R"({"jsonrpc":"2.0","method":"no/such/notification"})",
        R"({"jsonrpc":"2.0","id":"s1","result":{}})",
        R"({"jsonrpc":"2.0","id":4,"error":{"code":-1,"message":"no"}})"}) {
    SCOPED_TRACE(body);
    auto answer = answerMessage(body, "h");
    EXPECT_EQ(answer.Status, 202);
    EXPECT_TRUE(answer.Body.empty());
    EXPECT_FALSE(answer.Refused);
  }
}

TEST(AnswerMessage, NegotiatesTheRevisionAndNamesTheServer) {
  struct Row {
    const char* Asked;
    const char* Answered;
  };
  const Row rows[] = {{R"("2025-11-25")", "2025-11-25"}, {R"("2025-06-18")", "2025-06-18"},
                      {R"("2025-03-26")", "2025-03-26"}, {R"("2024-11-05")", "2025-11-25"},
                      {R"("2099-01-01")", "2025-11-25"}, {"7", "2025-11-25"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Asked);
    auto answer = answerMessage(
        std::string(
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":)") +
            row.Asked + R"(,"capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
        "h");
    ASSERT_EQ(answer.Status, 200);
    auto result = replyOf(answer).at("result").as_object();
    EXPECT_EQ(result.at("protocolVersion"), row.Answered);
    EXPECT_EQ(result.at("capabilities").at("tools").at("listChanged"), false);
    EXPECT_EQ(result.at("serverInfo").at("name"), "quenlo");
    EXPECT_FALSE(result.at("serverInfo").at("version").as_string().empty());
  }
}

TEST(AnswerMessage, UnknownMethodsAndBadParamsAreErrorsOfTheRequest) {
  struct Row {
    const char* Body;
    int Code;
  };
  const Row rows[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", -32601},
      {R"({"jsonrpc":"2.0","id":1,"method":"prompts/list"})", -32601},
      {R"({"jsonrpc":"2.0","id":1,"method":"logging/setLevel","params":{"level":"info"}})", -32601},
      {R"({"jsonrpc":"2.0","id":1,"method":"Ping"})", -32601},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[1]})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":5}})", -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope"}})", -32602},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Body);
    auto answer = answerMessage(row.Body, "h");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_FALSE(answer.Refused);
    EXPECT_FALSE(answer.Failure.empty());
    auto reply = replyOf(answer);
    EXPECT_EQ(reply.at("id"), 1);
    EXPECT_EQ(reply.at("error").at("code"), row.Code);
    EXPECT_FALSE(reply.contains("result"));
  }
}

TEST(AnswerMessage, ListsEachToolWithSchemasAndAnnotations) {
  auto answer = answerMessage(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "h");
  auto tools = replyOf(answer).at("result").at("tools").as_array();
  struct Expected {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Required;
  };
  const Expected expected[] = {
      {"get_current_time", {"format", "timezone"}, {}},
      {"convert_time",
       {"source_timezone", "target_timezone", "time"},
       {"source_timezone", "time", "target_timezone"}},
      {"subscribe_time_stream", {"format", "interval", "timezone"}, {}},
      {"add_time", {"disambiguation", "duration", "overflow", "time", "timezone"}, {"duration"}},
      {"time_difference",
       {"end", "largest_unit", "rounding_mode", "smallest_unit", "start", "timezone"},
       {}},
      {"zone_info", {"disambiguation", "time", "timezone"}, {}},
      {"list_timezones", {"query"}, {}},
      {"chinese_holidays", {"year"}, {"year"}},
      {"is_workday", {"country", "date"}, {"date"}},
      {"add_workdays", {"country", "date", "days"}, {"date", "days"}},
      {"count_workdays", {"country", "end", "start"}, {"start", "end"}},
      {"chinese_date", {"date", "lunar", "time", "timezone"}, {}},
      {"solar_terms", {"timezone", "year"}, {"year"}},
  };
  // Every operation of the table, in its order; those listed here with their arguments.
  ASSERT_EQ(tools.size(), operationTable().size());
  std::size_t listed = 0;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const auto& tool = tools[i].as_object();
    SCOPED_TRACE(operationTable()[i].Name);
    EXPECT_EQ(tool.at("name").as_string(), operationTable()[i].Name);
    const auto* row = std::find_if(std::begin(expected), std::end(expected),
                                   [&](const Expected& e) { return tool.at("name") == e.Name; });
    EXPECT_FALSE(tool.at("title").as_string().empty());
    EXPECT_NE(tool.at("title"), tool.at("name"));
    EXPECT_EQ(tool.at("annotations").at("title"), tool.at("title"));  // 2025-03-26 reads this one
    EXPECT_FALSE(tool.at("description").as_string().empty());
    const auto& input = tool.at("inputSchema").as_object();
    EXPECT_EQ(input.at("type"), "object");
    EXPECT_EQ(input.at("additionalProperties"), false);
    std::vector<std::string> names;
    for (const auto& property : input.at("properties").as_object()) {
      names.emplace_back(property.key());
      EXPECT_FALSE(property.value().at("description").as_string().empty());
    }
    EXPECT_EQ(tool.at("outputSchema").at("type"), "object");
    EXPECT_EQ(tool.at("annotations").at("readOnlyHint"), true);
    EXPECT_EQ(tool.at("annotations").at("openWorldHint"), false);
    if (row == std::end(expected)) {
      continue;
    }
    ++listed;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, row->Arguments);
    std::vector<std::string> required;
    if (const auto* list = input.if_contains("required")) {
      for (const auto& r : list->as_array()) {
        required.emplace_back(r.as_string());
      }
    }
    EXPECT_EQ(required, row->Required);
  }
  EXPECT_EQ(listed, std::size(expected));
}

std::string call(std::string_view tool, std::string_view arguments) {
  return std::string(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")") +
         std::string(tool) + R"(","arguments":)" + std::string(arguments) + "}}";
}

// The instructions name the server's own zone and ways to name another that the tools take; the
// same text in both eras.
TEST(AnswerMessage, InstructionsNameTheOwnZoneAndWaysToAskForAnother) {
  auto initialized = replyOf(answerMessage(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
      "h"));
  std::string text(initialized.at("result").at("instructions").as_string());
  EXPECT_NE(text.find("Its own zone is " + zones::localZone().Name() + ":"), std::string::npos)
      << text;
  for (const char* named : {"Asia/Shanghai", "+08:00"}) {
    SCOPED_TRACE(named);
    EXPECT_NE(text.find(named), std::string::npos) << text;
    testing::CapturedLog log;
    auto called = replyOf(answerMessage(
        call("get_current_time", std::string(R"({"timezone":")") + named + R"("})"), "h"));
    EXPECT_FALSE(called.at("result").as_object().contains("isError")) << called;
  }
}

// A zone the database could not name goes by "localtime", which no tool takes: the instructions
// never offer it as a name.
TEST(AnswerMessage, InstructionsNeverNameALocalZoneWithoutAName) {
  struct Row {
    const char* OwnZone;
    const char* Named;  // what the instructions say of it
  };
  const Row rows[] = {
      {"Asia/Tokyo", "Its own zone is Asia/Tokyo:"},
      {"+05:30", "Its own zone is +05:30:"},
      {"localtime", "Its own zone is its system's local time, which has no IANA name here:"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.OwnZone);
    auto text = instructionsFor(row.OwnZone);
    EXPECT_NE(text.find(row.Named), std::string::npos) << text;
    EXPECT_EQ(text.find("localtime"), std::string::npos) << text;
  }
}

TEST(AnswerMessage, RefusesArgumentsThatDoNotMatchTheSchemaBeforeTheOperationRuns) {
  testing::CapturedLog log;
  struct Row {
    const char* Tool;
    const char* Arguments;
  };
  const Row rows[] = {
      {"get_current_time", R"({"timezone":5})"},
      {"get_current_time", R"({"format":null})"},
      {"get_current_time", R"({"zone":"UTC"})"},  // no additional properties
      {"get_current_time", "[]"},
      {"get_current_time", R"("x")"},
      {"convert_time", R"({"time":"09:00","target_timezone":"UTC"})"},
      {"convert_time", R"({"source_timezone":"UTC","time":900,"target_timezone":"UTC"})"},
      {"subscribe_time_stream", R"({"interval":2.5})"},
      {"subscribe_time_stream", R"({"interval":"2"})"},
      {"subscribe_time_stream", R"({"interval":true})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Tool) + " " + row.Arguments);
    auto answer = answerMessage(call(row.Tool, row.Arguments), "h");
    EXPECT_EQ(answer.Tool, row.Tool);
    EXPECT_EQ(replyOf(answer).at("error").at("code"), -32602);
  }
  EXPECT_TRUE(log.Records().empty()) << "an operation ran";
}

// structuredContent is exactly the operation's data, and the text item holds the same as JSON.
TEST(AnswerMessage, CallsRunTheOperationsAndCarryTheirDataTwice) {
  struct Row {
    const char* Tool;
    const char* Arguments;
    const char* Key;
    const char* Value;
  };
  const Row rows[] = {
      {"get_current_time", R"({"timezone":"Asia/Kolkata"})", "utc_offset", "+05:30"},
      {"get_current_time", "{}", "current_time", nullptr},
      {"convert_time",
       R"({"source_timezone":"Asia/Kolkata","time":"09:00","target_timezone":"Asia/Kathmandu"})",
       "time_difference", "+0.25h"},
      {"subscribe_time_stream", R"({"interval":3.0,"format":"%H"})", "sse_url",
       "http://time.example:81/sse?interval=3&format=%25H"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Tool);
    auto answer = answerMessage(call(row.Tool, row.Arguments), "time.example:81");
    ASSERT_EQ(answer.Status, 200);
    EXPECT_TRUE(answer.Failure.empty());
    auto result = replyOf(answer).at("result").as_object();
    EXPECT_FALSE(result.contains("isError"));
    const auto& data = result.at("structuredContent").as_object();
    ASSERT_TRUE(data.contains(row.Key)) << boost::json::serialize(data);
    if (row.Value != nullptr) {
      EXPECT_EQ(data.at(row.Key), row.Value);
    }
    const auto& content = result.at("content").as_array();
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].at("type"), "text");
    EXPECT_EQ(boost::json::parse(content[0].at("text").as_string()), data);
  }
}

TEST(AnswerMessage, AFailedOperationIsAToolResultWithIsError) {
  // The text is the failure, then a paragraph on how to mend the call.
  struct Row {
    const char* Tool;
    const char* Arguments;
    const char* Text;
    const char* Hint;
  };
  const Row rows[] = {
      {"get_current_time", R"({"timezone":"Nowhere/City"})", "时间格式化失败: 未知的时区",
       "The argument \"timezone\" was given as \"Nowhere/City\" and refused (未知的时区). "
       "Expected: "},
      {"get_current_time", R"({"format":"no layout"})", "时间格式化失败: 无效的时间格式",
       "The argument \"format\" was given as \"no layout\" and refused (无效的时间格式). "},
      {"convert_time",
       R"({"source_timezone":"UTC","time":"2026-02-30 09:00","target_timezone":"UTC"})",
       "时间转换失败: 无效的时间",
       "The argument \"time\" was given as \"2026-02-30 09:00\" and refused (无效的时间). "},
      {"convert_time", R"({"source_timezone":"UTC","time":"09:00","target_timezone":"Bejing"})",
       "时间转换失败: 未知的时区",
       "The argument \"target_timezone\" was given as \"Bejing\" and refused (未知的时区). "},
      {"time_difference", R"({"largest_unit":"fortnights"})", "时间差计算失败: 无效的选项",
       "The argument \"largest_unit\" was given as \"fortnights\" and refused (无效的选项). "
       "Expected: one of auto, "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Arguments);
    auto answer = answerMessage(call(row.Tool, row.Arguments), "h");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Failure, row.Text);
    auto result = replyOf(answer).at("result").as_object();
    EXPECT_EQ(result.at("isError"), true);
    EXPECT_FALSE(result.contains("structuredContent"));
    std::string text(result.at("content").at(0).at("text").as_string());
    auto head = std::string(row.Text) + "\n\n" + row.Hint;
    EXPECT_EQ(text.substr(0, head.size()), head);
  }
  // A zone's hint names the nearest names the server knows.
  auto answer =
      answerMessage(call("convert_time",
                         R"({"source_timezone":"UTC","time":"09:00","target_timezone":"Bejing"})"),
                    "h");
  std::string text(replyOf(answer).at("result").at("content").at(0).at("text").as_string());
  EXPECT_NE(text.find("Did you mean: Beijing"), std::string::npos) << text;
}

}  // namespace
}  // namespace quenlo::mcp

namespace quenlo::mcp {
namespace {

const std::string kMeta20260728 =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{}})";

std::string request20260728(std::string_view method, std::string_view params = "") {
  return R"({"jsonrpc":"2.0","id":7,"method":")" + std::string(method) + R"(","params":{)" +
         std::string(params) + (params.empty() ? "" : ",") + kMeta20260728 + "}}";
}

// Over HTTP with MCP's fields as the SDK's v2 client sends them; null pointers leave one out.
struct Fields {
  const char* Version = "2026-07-28";
  const char* Method = nullptr;  // the body's method when null and not omitted
  const char* Name = nullptr;
  bool OmitMethod = false;
};

Answer answerOverHttp(const std::string& body, const Fields& f, std::string_view method) {
  auto field = [](const char* value) {
    return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
  };
  std::string methodField = f.Method != nullptr ? f.Method : std::string(method);
  return answerMessage(
      body, Transport{.Tools = {.Streams = true, .StreamHost = "h"}},
      HttpHeaderRules(
          {.ProtocolVersion = field(f.Version),
           .Method = f.OmitMethod ? std::nullopt : std::optional<std::string_view>(methodField),
           .Name = field(f.Name)}));
}

// The era comes from the body; then _meta, the version field, the version spoken, the method
// and name fields, the method: each refusal in that order, with its code and status, and the
// request's id echoed.
TEST(Revision20260728, ChecksEachRuleInOrderWithItsCodeAndStatus) {
  const std::string metaWithout =
      R"({"jsonrpc":"2.0","id":7,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})";
  const std::string unspoken =
      R"({"jsonrpc":"2.0","id":7,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2099-01-01","io.modelcontextprotocol/clientCapabilities":{}}}})";
  const std::string call = request20260728("tools/call", R"("name":"get_current_time")");
  struct Row {
    const char* Name;
    std::string Body;
    std::string_view Method;
    Fields Given;
    int Status;
    int Code;  // 0: a result
  };
  const Row rows[] = {
      {"discover", request20260728("server/discover"), "server/discover", {}, 200, 0},
      {"tools/list", request20260728("tools/list"), "tools/list", {}, 200, 0},
      {"tools/call", call, "tools/call", {.Name = "get_current_time"}, 200, 0},
      {"clientCapabilities missing", metaWithout, "tools/list", {}, 400, -32602},
      {"_meta missing under a 2026-07-28 field",
       R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})",
       "tools/list",
       {},
       400,
       -32602},
      {"no version field",
       request20260728("tools/list"),
       "tools/list",
       {.Version = nullptr},
       400,
       -32020},
      {"a version field unlike _meta's",
       request20260728("tools/list"),
       "tools/list",
       {.Version = "2025-11-25"},
       400,
       -32020},
      {"mismatch before support: an unspoken version in both",
       unspoken,
       "tools/list",
       {.Version = "2026-07-27"},
       400,
       -32020},
      {"an unspoken version", unspoken, "tools/list", {.Version = "2099-01-01"}, 400, -32022},
      {"no Mcp-Method",
       request20260728("tools/list"),
       "tools/list",
       {.OmitMethod = true},
       400,
       -32020},
      {"Mcp-Method unlike the body",
       request20260728("tools/list"),
       "tools/list",
       {.Method = "tools/call"},
       400,
       -32020},
      {"Mcp-Method in another case",
       request20260728("tools/list"),
       "tools/list",
       {.Method = "Tools/List"},
       400,
       -32020},
      {"Mcp-Method with blanks around it",
       request20260728("tools/list"),
       "tools/list",
       {.Method = "  tools/list\t"},
       200,
       0},
      {"Mcp-Method in base64",
       request20260728("tools/list"),
       "tools/list",
       {.Method = "=?base64?dG9vbHMvbGlzdA==?="},
       200,
       0},
      {"no Mcp-Name on tools/call", call, "tools/call", {}, 400, -32020},
      {"Mcp-Name unlike the tool", call, "tools/call", {.Name = "convert_time"}, 400, -32020},
      {"initialize is gone from the revision",
       request20260728("initialize"),
       "initialize",
       {},
       404,
       -32601},
      {"ping is gone", request20260728("ping"), "ping", {}, 404, -32601},
      {"an unknown method", request20260728("resources/list"), "resources/list", {}, 404, -32601},
      {"an unknown tool",
       request20260728("tools/call", R"("name":"nope")"),
       "tools/call",
       {.Name = "nope"},
       200,
       -32602},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    auto answer = answerOverHttp(row.Body, row.Given, row.Method);
    EXPECT_EQ(answer.Status, row.Status);
    auto reply = replyOf(answer);
    EXPECT_EQ(reply.at("id"), 7);
    if (row.Code == 0) {
      ASSERT_TRUE(reply.contains("result")) << answer.Body;
      EXPECT_EQ(reply.at("result").at("resultType"), "complete");
      EXPECT_EQ(reply.at("result").at("_meta").at("io.modelcontextprotocol/serverInfo").at("name"),
                "quenlo");
    } else {
      ASSERT_TRUE(reply.contains("error")) << answer.Body;
      EXPECT_EQ(reply.at("error").at("code"), row.Code);
    }
  }
}

TEST(Revision20260728, AnswersDiscoverListAndCallWithTheirHints) {
  auto discover = replyOf(answerOverHttp(request20260728("server/discover"), {}, "server/discover"))
                      .at("result")
                      .as_object();
  EXPECT_EQ(discover.at("supportedVersions"), boost::json::parse(R"(["2026-07-28"])"));
  EXPECT_TRUE(discover.at("capabilities").at("tools").is_object());
  EXPECT_GE(discover.at("ttlMs").as_int64(), 0);
  EXPECT_EQ(discover.at("cacheScope"), "public");
  auto initialized = replyOf(answerMessage(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
      "h"));
  EXPECT_EQ(discover.at("instructions"), initialized.at("result").at("instructions"));
  auto list = replyOf(answerOverHttp(request20260728("tools/list"), {}, "tools/list"))
                  .at("result")
                  .as_object();
  EXPECT_EQ(list.at("tools").as_array().size(), operationTable().size());
  EXPECT_EQ(list.at("cacheScope"), "public");
  EXPECT_GE(list.at("ttlMs").as_int64(), 0);
  // The same tools as the 2025 revisions list, schemas and all.
  auto handshake = replyOf(answerMessage(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "h"));
  EXPECT_EQ(list.at("tools"), handshake.at("result").at("tools"));
  auto unsupported = replyOf(answerOverHttp(
      R"({"jsonrpc":"2.0","id":7,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2099-01-01","io.modelcontextprotocol/clientCapabilities":{}}}})",
      {.Version = "2099-01-01"}, "tools/list"));
  EXPECT_EQ(unsupported.at("error").at("data"),
            boost::json::parse(R"({"requested":"2099-01-01","supported":["2026-07-28"]})"));
}

// Without _meta a request is of the 2025 revisions, whatever else it carries; initialize too.
TEST(Revision20260728, RequestsWithoutMetaFollowThe2025Revisions) {
  struct Row {
    const char* Body;
    const char* VersionField;  // null: absent
    int Status;
    int Code;
  };
  const Row rows[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
       nullptr, 200, 0},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "2025-06-18", 200, 0},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"_meta":{"progressToken":1}}})",
       "2025-11-25", 200, 0},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "2024-11-05", 400, -32000},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "2026-07-28", 400, -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})", nullptr, 200, -32601},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Body);
    auto answer = answerMessage(
        row.Body, Transport{.Tools = {.Streams = true, .StreamHost = "h"}},
        HttpHeaderRules({.ProtocolVersion = row.VersionField != nullptr
                                                ? std::optional<std::string_view>(row.VersionField)
                                                : std::nullopt}));
    EXPECT_EQ(answer.Status, row.Status);
    auto reply = replyOf(answer);
    EXPECT_EQ(reply.at("id"), 1);
    EXPECT_FALSE(reply.contains("result") && reply.at("result").as_object().contains("resultType"));
    if (row.Code != 0) {
      EXPECT_EQ(reply.at("error").at("code"), row.Code);
    }
  }
}

// Over standard input and output there are no fields to check, and no stream tool.
TEST(Revision20260728, OverStdioNeedsNoFieldsAndOffersNoStreams) {
  Transport stdio{.Tools = {.Streams = false}};
  auto list = replyOf(answerMessage(request20260728("tools/list"), stdio));
  std::vector<std::string> names;
  for (const auto& tool : list.at("result").at("tools").as_array()) {
    names.emplace_back(tool.at("name").as_string());
  }
  // Every operation but the one that hands out a stream of our HTTP server.
  std::vector<std::string> offered;
  for (const auto& operation : operationTable()) {
    if (!operation.NeedsStreams) {
      offered.emplace_back(operation.Name);
    }
  }
  EXPECT_EQ(names, offered);
  EXPECT_EQ(std::count(names.begin(), names.end(), "subscribe_time_stream"), 0);
  auto stream = replyOf(
      answerMessage(request20260728("tools/call", R"("name":"subscribe_time_stream")"), stdio));
  EXPECT_EQ(stream.at("error").at("code"), -32602);
  auto handshake = replyOf(answerMessage(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"subscribe_time_stream"}})",
      stdio));
  EXPECT_EQ(handshake.at("error").at("code"), -32602);
}

// A tools/call reply is written without a tree of its own: it must be byte for byte what the
// writer makes of the tree it stands for (members in ascending byte order), in both eras, for
// data, for a failed operation, and with ids of both kinds.
TEST(ToolCallReplies, AreTheWritersTextOfTheirTree) {
  auto version =
      std::string(replyOf(answerMessage(R"({"jsonrpc":"2.0","id":1,"method":"initialize",)"
                                        R"("params":{"protocolVersion":"2025-06-18"}})",
                                        "h"))
                      .at("result")
                      .at("serverInfo")
                      .at("version")
                      .as_string());
  struct Row {
    const char* Time;    // a valid time runs the operation; an invalid one fails it
    bool WithMeta;       // a request of 2026-07-28, otherwise of the 2025 revisions
    const char* IdText;  // the id as JSON
    json::Value Id;
  };
  const Row rows[] = {
      {"2026-12-15 09:00", false, "7", std::int64_t{7}},
      {"2026-12-15 09:00", true, R"("a\"<\u00e9\u2028")", "a\"<\u00e9\u2028"},
      {"2026-02-30 09:00", false, R"("x")", "x"},
      {"2026-02-30 09:00", true, "-9007199254740993", std::int64_t{-9007199254740993}},
  };
  const auto* convert = findOperation("convert_time");
  ASSERT_NE(convert, nullptr);
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Time) + (row.WithMeta ? " 2026-07-28" : " 2025"));
    json::Object data{{"source_timezone", "America/New_York"},
                      {"time", row.Time},
                      {"target_timezone", "Europe/Berlin"}};
    auto outcome = runOperation(*convert, data, OperationContext{.StreamHost = "h"});
    json::Object result;
    if (outcome.Success) {
      auto text = json::writeText(outcome.Result);
      ASSERT_TRUE(text);
      result = {{"content", json::Array{json::Object{{"type", "text"}, {"text", *text}}}},
                {"structuredContent", outcome.Result}};
    } else {
      result = {
          {"content", json::Array{json::Object{{"type", "text"}, {"text", failureText(outcome)}}}},
          {"isError", true}};
    }
    if (row.WithMeta) {
      result.emplace("resultType", "complete");
      result.emplace("_meta",
                     json::Object{{"io.modelcontextprotocol/serverInfo",
                                   json::Object{{"name", "quenlo"}, {"version", version}}}});
    }
    auto expected =
        json::writeText(json::Object{{"id", row.Id}, {"jsonrpc", "2.0"}, {"result", result}});
    ASSERT_TRUE(expected);

    std::string arguments;
    ASSERT_TRUE(json::appendValue(arguments, data));
    std::string body = R"({"jsonrpc":"2.0","id":)" + std::string(row.IdText) +
                       R"(,"method":"tools/call","params":{"name":"convert_time","arguments":)" +
                       arguments + (row.WithMeta ? "," + kMeta20260728 : std::string()) + "}}";
    auto answer = answerMessage(body, Transport{.Tools = {.Streams = false}});
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Failure, outcome.Success ? "" : outcome.Message);
    EXPECT_EQ(answer.Body, *expected);
  }
}

}  // namespace
}  // namespace quenlo::mcp
