#include "operations/time_operations.hpp"

#include <cmath>
#include <string>

#include "log/logger.hpp"
#include "operations/data_member.hpp"
#include "operations/zone_argument.hpp"
#include "timefmt/time_format.hpp"
#include "url/encoding.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kFormatFailedPrefix = "时间格式化失败: ";
constexpr std::string_view kSubscribeFailedPrefix = "时间流订阅失败: ";
constexpr std::string_view kGetSucceeded = "获取当前时间成功";
constexpr std::string_view kSubscribeSucceeded = "时间流订阅成功";
constexpr std::string_view kStreamDescription = "请通过SSE连接接收实时时间更新";

}  // namespace

std::int64_t normalizedInterval(const json::Object& data) {
  auto it = data.find("interval");
  if (it == data.end()) {
    return 1;
  }
  std::int64_t interval = 0;
  if (const auto* d = it->second.AsDouble()) {
    // 2^63 is exact as a double; anything at or beyond it, or below -2^63, is out of range.
    constexpr double kLimit = 9223372036854775808.0;
    double x = std::trunc(*d);
    interval =
        (x >= kLimit || x < -kLimit || std::isnan(x)) ? INT64_MIN : static_cast<std::int64_t>(x);
  } else if (const auto* i = it->second.AsInt()) {
    interval = *i;
  }
  return interval <= 0 ? 1 : interval;
}

OperationOutcome handleGetCurrentTimeRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  std::string layout(textArgument(*object, "format"));
  auto zoneName = textArgument(*object, "timezone");
  names::Candidates ambiguous;
  auto zone = readZoneArgument(*object, "timezone", &ambiguous);
  auto moment = timefmt::Moment::Now();
  // Without a zone of the caller's, the time is the process's local time.
  moment.Zone = zone && zone->Given ? zone->Zone : nullptr;
  auto& logger = log::defaultLogger();
  if (!zoneName.empty()) {
    logger.Info("处理获取当前时间请求",
                {log::text("format", layout), log::text("timezone", zoneName)});
  } else {
    logger.Info("处理获取当前时间请求", {log::text("format", layout)});
  }
  if (!zone) {
    return failedOutcome("时间格式化失败", kFormatFailedPrefix, zone.error(),
                         zoneHint(*object, "timezone", ambiguous));
  }
  std::string formatted;
  if (!layout.empty()) {
    auto rendered = timefmt::formatTime(moment, layout);
    if (!rendered) {
      return failedOutcome("时间格式化失败", kFormatFailedPrefix, rendered.error(),
                           argumentHint("format"));
    }
    formatted = std::move(*rendered);
  } else {
    formatted = timefmt::defaultRendering(moment);
  }
  auto seconds = moment.UnixSeconds();
  json::Object result;
  if (zone->Given) {
    const auto& calendar = timefmt::calendarOf(moment);
    bool isDst = calendar.tm_isdst > 0;
    auto offset = timefmt::utcOffsetText(calendar.tm_gmtoff);
    logger.Info("获取当前时间请求处理完成",
                {log::map("result", {{"current_time", formatted},
                                     {"is_dst", isDst ? "true" : "false"},
                                     {"timestamp", std::to_string(seconds)},
                                     {"timezone", zone->Zone->Name()},
                                     {"utc_offset", offset}})});
    result.emplace("timezone", zone->Name);
    addResolvedFrom(result, *zone);
    result.emplace("utc_offset", std::move(offset));
    result.emplace("is_dst", isDst);
  } else {
    logger.Info("获取当前时间请求处理完成",
                {log::map("result",
                          {{"current_time", formatted}, {"timestamp", std::to_string(seconds)}})});
  }
  result.emplace("current_time", std::move(formatted));
  result.emplace("timestamp", seconds);
  return {std::move(result), std::string(kGetSucceeded), true};
}

OperationOutcome handleSubscribeTimeStreamRequest(const json::Value& data, std::string_view host) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto interval = normalizedInterval(*object);
  std::string layout(textArgument(*object, "format"));
  auto zoneName = textArgument(*object, "timezone");
  names::Candidates ambiguous;
  auto zone = readZoneArgument(*object, "timezone", &ambiguous);
  auto& logger = log::defaultLogger();
  if (!zoneName.empty()) {
    logger.Info("处理时间流订阅请求",
                {log::integer("interval", interval), log::text("format", layout),
                 log::text("timezone", zoneName)});
  } else {
    logger.Info("处理时间流订阅请求",
                {log::integer("interval", interval), log::text("format", layout)});
  }
  if (!zone) {
    return failedOutcome("时间流订阅失败", kSubscribeFailedPrefix, zone.error(),
                         zoneHint(*object, "timezone", ambiguous));
  }
  auto moment = timefmt::Moment::Now();
  auto streamID = "time-stream-" + timefmt::compactLocalStamp(moment);
  // The address carries the stream's parameters, so that following it gives this stream: the
  // zone by the name answers give it, which the stream resolves to the same zone.
  std::string address = "http://" + std::string(host) + "/sse";
  address += "?interval=" + std::to_string(interval);
  if (zone->Given) {
    address += "&timezone=" + url::formEncode(zone->Name);
  }
  if (!layout.empty()) {
    address += "&format=" + url::formEncode(layout);
  }
  json::Object result;
  result.emplace("stream_id", streamID);
  result.emplace("sse_url", std::move(address));
  result.emplace("interval", interval);
  result.emplace("format", std::move(layout));
  result.emplace("description", std::string(kStreamDescription));
  if (zone->Given) {
    result.emplace("timezone", zone->Name);
    addResolvedFrom(result, *zone);
  }
  logger.Info("时间流订阅成功", {log::text("stream_id", streamID)});
  return {std::move(result), std::string(kSubscribeSucceeded), true};
}

}  // namespace quenlo
