/*
 * Runs the client's steps against the server: a plain GET for health, and two kinds of POST that
 * wrap a JSON payload in an envelope. Both POST steps take the same path: requestEnvelope builds
 * the text, submit sends it and parses the reply, resultOf checks for success and picks out the
 * data object, and the step prints its members. The helper that fails has already printed the
 * failure line, so the step just returns.
 */
#include "exercise.hpp"

#include <cstdio>
#include <ctime>

#include "http_client.hpp"
#include "json_text.hpp"

namespace vantrel {
namespace {

constexpr const char* kSubmitPath = "/mcp/v1/submit";

// %.0f: rounded to a whole number, no decimal point, no exponent.
std::string whole(double value) {
  // The largest double has 309 digits before the point, so 400 bytes also hold a sign and the
  // terminator.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", value);
  return buf;
}

// Posts an envelope and reads the reply as an object, printing the failure line if any step
// fails.
std::optional<boost::json::object> submit(const std::string& serverURL, const std::string& envelope,
                                          std::ostream& out) {
  HttpClient client;
  auto reply = client.PostJson(serverURL + kSubmitPath, envelope);
  if (!reply) {
    out << (reply.error().Stage == HttpFailure::Stage::kRequest ? "发送请求失败: "
                                                                : "读取响应失败: ")
        << reply.error().Text << "\n";
    return std::nullopt;
  }
  // The HTTP status is not consulted: a 400 with a plain-text body is reported as a parse failure,
  // while one with a JSON object is judged by its success member.
  auto object = readReplyObject(reply->Body);
  if (!object) {
    out << "解析响应失败: " << object.error() << "\n";
    return std::nullopt;
  }
  return std::move(*object);
}

// The pointer refers into `reply`, which must outlive it; a missing `data` and one that is not an
// object both give nullptr.
const boost::json::object* dataObject(const boost::json::object& reply) {
  auto it = reply.find("data");
  return it != reply.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

// Strict about the type: only a JSON true counts, so 1 and "true" are failures.
bool succeeded(const boost::json::object& reply) {
  auto it = reply.find("success");
  return it != reply.end() && it->value().is_bool() && it->value().get_bool();
}

// The result object of a reply that reports success; otherwise prints the failure line, which
// starts with `failureLead`, and gives nullptr.
const boost::json::object* resultOf(const boost::json::object& reply, const char* failureLead,
                                    std::ostream& out) {
  if (!succeeded(reply)) {
    out << "❌ " << failureLead << ": " << stringMember(reply, "message").value_or("未知错误")
        << "\n";
    return nullptr;
  }
  const auto* result = dataObject(reply);
  if (result == nullptr) {
    out << "❌ 响应数据格式错误\n";
  }
  return result;
}

}  // namespace

// `dataJson` is spliced in as it stands and must already be valid JSON text, while `type` is plain
// text and gets escaped here.
std::string requestEnvelope(const std::string& type, const std::string& dataJson,
                            long long unixSeconds) {
  std::string out =
      "{\"data\":" + dataJson + ",\"timestamp\":" + std::to_string(unixSeconds) + ",\"type\":";
  appendJsonString(out, type);
  out += "}";
  return out;
}

void testHealthCheck(const std::string& serverURL, std::ostream& out) {
  HttpClient client;
  auto reply = client.Get(serverURL + "/health");
  if (!reply && reply.error().Stage == HttpFailure::Stage::kRequest) {
    out << "健康检查请求失败: " << reply.error().Text << "\n";
    return;
  }
  // A health reply whose body broke off still has its status.
  auto status = reply ? reply->Status : reply.error().Status;
  if (status == 200) {
    out << "✅ 健康检查成功: 服务器正常运行\n";
  } else {
    out << "❌ 健康检查失败: 状态码 " << status << "\n";
  }
}

void testGetCurrentTime(const std::string& serverURL, const std::string& format,
                        std::ostream& out) {
  // An empty format is left out, so the server receives an empty data object rather than a format
  // of "".
  std::string data = "{}";
  if (!format.empty()) {
    data = "{\"format\":";
    appendJsonString(data, format);
    data += "}";
  }
  auto reply =
      submit(serverURL, requestEnvelope("get_current_time", data, std::time(nullptr)), out);
  if (!reply) {
    return;
  }
  const auto* result = resultOf(*reply, "获取当前时间失败", out);
  if (result == nullptr) {
    return;
  }
  out << "✅ 获取当前时间成功 (格式: " << format << "):\n";
  // Success is already established, so a missing or mistyped member prints as an empty text or 0
  // instead of ending the step.
  out << "   时间: " << stringMember(*result, "current_time").value_or("") << "\n";
  out << "   时间戳: " << whole(numberMember(*result, "timestamp").value_or(0)) << "\n";
}

void testSubscribeTimeStream(const std::string& serverURL, std::ostream& out) {
  std::string data = "{\"format\":";
  appendJsonString(data, kDateTimeLayout);
  data += ",\"interval\":2}";
  auto reply =
      submit(serverURL, requestEnvelope("subscribe_time_stream", data, std::time(nullptr)), out);
  if (!reply) {
    return;
  }
  const auto* result = resultOf(*reply, "订阅时间流失败", out);
  if (result == nullptr) {
    return;
  }
  auto streamID = stringMember(*result, "stream_id").value_or("");
  auto sseURL = stringMember(*result, "sse_url").value_or("");
  auto interval = numberMember(*result, "interval").value_or(0);
  // The step ends with the subscription: the SSE URL is printed, not opened.
  out << "✅ 订阅时间流成功:\n";
  out << "   流ID: " << streamID << "\n";
  out << "   SSE URL: " << sseURL << "\n";
  out << "   更新间隔: " << whole(interval) << "秒\n";
  out << "   提示: 可以使用curl或浏览器访问SSE URL来接收实时时间更新\n";
}

}  // namespace vantrel
