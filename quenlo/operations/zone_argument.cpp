#include "operations/zone_argument.hpp"

#include <chrono>
#include <variant>

#include "operations/json_schema.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const zones::NamedZone* resolveZoneName(std::string_view name) {
  // A database name in its own spelling or "±HH:MM" costs the one lookup it always did, without
  // the clock.
  if (const auto* zone = zones::findZone(name)) {
    return zone;
  }
  auto resolved = names::resolveZone(name, unixNow());
  return resolved ? resolved->Zone : nullptr;
}

boost::system::result<ZoneArgument> readZoneArgument(const json::Object& data, std::string_view key,
                                                     names::Candidates* ambiguous) {
  auto it = data.find(key);
  const auto* name = it == data.end() ? nullptr : it->second.AsString();
  if (it == data.end() || (name != nullptr && name->empty())) {
    const auto& own = zones::localZone();
    return ZoneArgument{&own, own.Name(), false, std::nullopt};
  }
  if (name == nullptr) {
    return make_error_code(Errc::kUnknownTimeZone);
  }
  if (const auto* zone = zones::findZone(*name)) {
    return ZoneArgument{zone, *name, true, std::nullopt};
  }
  auto resolved = names::resolveZone(*name, unixNow(), ambiguous);
  if (!resolved) {
    return resolved.error();
  }
  ZoneArgument argument{resolved->Zone, std::move(resolved->Name), true, std::nullopt};
  if (!resolved->AsAsked) {
    argument.From = ResolvedFrom{*name, resolved->By, std::move(resolved->Match)};
  }
  return argument;
}

json::Value resolvedFromAnswer(const ResolvedFrom& from) {
  return json::Object{
      {"input", from.Input}, {"by", std::string(names::foundText(from.By))}, {"match", from.Match}};
}

void addResolvedFrom(json::Object& answer, const ZoneArgument& zone) {
  if (zone.From) {
    answer.emplace("resolved_from", resolvedFromAnswer(*zone.From));
  }
}

json::Value resolvedFromSchema() {
  json::Array kinds;
  for (auto by : {names::Found::kDatabase, names::Found::kOffset, names::Found::kWindows,
                  names::Found::kLocalizedName, names::Found::kCountry, names::Found::kCity,
                  names::Found::kAbbreviation}) {
    kinds.emplace_back(std::string(names::foundText(by)));
  }
  auto text = [](const char* description) {
    return json::Object{{"type", "string"}, {"description", description}};
  };
  auto by = text(
      "what the name was read as: database (an IANA name in another case), offset (UTC+8), "
      "windows (China Standard Time), localized_name (中国标准时间, Los Angeles), country (India), "
      "city (Beijing) or abbreviation (JST)");
  by.emplace("enum", std::move(kinds));
  auto schema = objectSchema({{"input", text("the zone name as the request gave it")},
                              {"by", std::move(by)},
                              {"match", text("the name it matched, as its source writes it: "
                                             "Beijing, CN for a city")}},
                             {"input", "by", "match"});
  std::get<json::Object>(schema.Held)
      .emplace("description",
               "how a zone name other than an IANA name in its own spelling or +HH:MM was read; "
               "absent for those");
  return schema;
}

FailureHint zoneHint(const json::Object& data, std::string_view key,
                     const names::Candidates& ambiguous) {
  constexpr std::size_t kSuggestions = 5;
  std::vector<std::string> suggestions(
      ambiguous.Zones.begin(),
      ambiguous.Zones.begin() +
          static_cast<std::ptrdiff_t>(std::min(ambiguous.Zones.size(), kSuggestions)));
  auto it = data.find(key);
  const auto* text = it == data.end() ? nullptr : it->second.AsString();
  if (suggestions.empty() && text != nullptr) {
    suggestions = names::nearestNames(*text, kSuggestions);
  }
  return argumentHint(key, std::move(suggestions));
}

}  // namespace quenlo
