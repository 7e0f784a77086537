#include "operations/timezone_list.hpp"

#include <string>

#include "log/logger.hpp"
#include "operations/json_schema.hpp"
#include "operations/time_arguments.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "util/errors.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kListSucceeded = "时区列表查询成功";
constexpr std::string_view kListFailedPrefix = "时区列表查询失败: ";

std::string lowerWithBlanks(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    c = c == '_' ? ' ' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return out;
}

}  // namespace

OperationOutcome handleListTimezonesRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  auto it = object->find("query");
  const auto* query = it == object->end() ? nullptr : it->second.AsString();
  logger.Info("处理时区列表查询请求",
              {log::text("query", query != nullptr ? std::string_view(*query) : "")});
  if (it != object->end() && query == nullptr) {
    return failedOutcome("时区列表查询失败", kListFailedPrefix,
                         make_error_code(Errc::kInvalidOption));
  }
  auto wanted = query != nullptr ? lowerWithBlanks(*query) : std::string();
  auto now = timefmt::Moment::Now().UnixSeconds();
  json::Array zones;
  for (auto name : zones::zoneNameList()) {
    if (!wanted.empty() && lowerWithBlanks(name).find(wanted) == std::string::npos) {
      continue;
    }
    const auto* zone = zones::findZone(name);
    if (zone == nullptr) {
      continue;
    }
    auto state = zone->At(now);
    json::Object entry;
    entry.emplace("timezone", std::string(name));
    entry.emplace("utc_offset", timefmt::utcOffsetText(state.OffsetSeconds));
    entry.emplace("is_dst", state.IsDst);
    entry.emplace("abbreviation", std::string(state.Abbreviation));
    zones.emplace_back(std::move(entry));
  }
  auto count = zones.size();
  logger.Info("时区列表查询请求处理完成",
              {log::integer("count", static_cast<std::int64_t>(count))});
  json::Object result{{"count", static_cast<std::int64_t>(count)}, {"timezones", std::move(zones)}};
  return {std::move(result), std::string(kListSucceeded), true};
}

json::Value timezoneListSchema() {
  auto entry = objectSchema({{"timezone", typeSchema("string")},
                             {"utc_offset", typeSchema("string")},
                             {"is_dst", typeSchema("boolean")},
                             {"abbreviation", typeSchema("string")}},
                            {"timezone", "utc_offset", "is_dst", "abbreviation"});
  return objectSchema({{"count", typeSchema("integer")},
                       {"timezones", json::Object{{"type", "array"}, {"items", entry}}}},
                      {"count", "timezones"});
}

}  // namespace quenlo
