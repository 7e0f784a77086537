#include "operations/timezone_list.hpp"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "log/logger.hpp"
#include "names/zone_facts.hpp"
#include "names/zone_resolver.hpp"
#include "operations/json_schema.hpp"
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

// A zone of the list, its name as a query reads it, and what the list says of it beside its
// offset: the zone a link stands for and the countries that use it.
struct ListedZone {
  std::string_view Name;
  std::string Key;
  const zones::NamedZone* Zone = nullptr;
  std::string Canonical;
  json::Array CountryCodes;
};

const std::vector<ListedZone>& listedZones() {
  static const std::vector<ListedZone> kZones = [] {
    std::vector<ListedZone> listed;
    for (auto name : zones::zoneNameList()) {
      if (const auto* zone = zones::findZone(name)) {
        auto facts = names::zoneFacts(name);
        json::Array codes(facts.CountryCodes.begin(), facts.CountryCodes.end());
        listed.push_back(
            {name, lowerWithBlanks(name), zone, std::move(facts.Canonical), std::move(codes)});
      }
    }
    return listed;
  }();
  return kZones;
}

// Every zone's entry for one second, in the order of listedZones().
struct ListOfSecond {
  std::int64_t Second = 0;
  json::Array Entries;
};

// What a zone says changes at most once a second: each thread keeps the entries of the current
// second, built once (a lookup and an offset's text for each of ~600 zones), so that an answer
// only copies them, and threads share nothing.
const json::Array& entriesAt(std::int64_t second) {
  thread_local ListOfSecond kept;
  if (kept.Second == second && !kept.Entries.empty()) {
    return kept.Entries;
  }
  const auto& listed = listedZones();
  json::Array entries;
  entries.reserve(listed.size());
  for (const auto& zone : listed) {
    auto state = zone.Zone->At(second);
    json::Object entry;
    entry.emplace("timezone", std::string(zone.Name));
    entry.emplace("utc_offset", timefmt::utcOffsetText(state.OffsetSeconds));
    entry.emplace("is_dst", state.IsDst);
    entry.emplace("abbreviation", std::string(state.Abbreviation));
    entry.emplace("canonical", zone.Canonical);
    entry.emplace("country_codes", zone.CountryCodes);
    entries.emplace_back(std::move(entry));
  }
  kept = ListOfSecond{second, std::move(entries)};
  return kept.Entries;
}

// The entries of the zones a query names as a country, a city, an abbreviation, a Windows or a
// localized name ("india", "beijing", "中国", "jst"), zones before links, each with what the query
// matched; `shown` marks them, for the search of the names that follows.
void addNamedZones(std::string_view query, const json::Array& entries, json::Array& zones,
                   std::vector<bool>& shown) {
  const auto& listed = listedZones();
  for (const auto& match : names::zonesNamed(query)) {
    auto at = std::lower_bound(
        listed.begin(), listed.end(), match.Zone->Name(),
        [](const ListedZone& zone, const std::string& name) { return zone.Name < name; });
    if (at == listed.end() || at->Name != match.Zone->Name()) {
      continue;
    }
    auto i = static_cast<std::size_t>(at - listed.begin());
    auto entry = entries[i];
    std::get<json::Object>(entry.Held)
        .emplace("matched", json::Object{{"by", std::string(names::foundText(match.By))},
                                         {"match", match.Match}});
    zones.push_back(std::move(entry));
    shown[i] = true;
  }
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
                         make_error_code(Errc::kInvalidOption), argumentHint("query"));
  }
  auto wanted = query != nullptr ? lowerWithBlanks(*query) : std::string();
  const auto& entries = entriesAt(timefmt::Moment::Now().UnixSeconds());
  json::Array zones;
  if (wanted.empty()) {
    zones = entries;
  } else {
    const auto& listed = listedZones();
    std::vector<bool> shown(listed.size());
    addNamedZones(*query, entries, zones, shown);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (!shown[i] && listed[i].Key.find(wanted) != std::string::npos) {
        zones.push_back(entries[i]);
      }
    }
  }
  auto count = zones.size();
  logger.Info("时区列表查询请求处理完成",
              {log::integer("count", static_cast<std::int64_t>(count))});
  json::Object result{{"count", static_cast<std::int64_t>(count)}, {"timezones", std::move(zones)}};
  return {std::move(result), std::string(kListSucceeded), true};
}

json::Value timezoneListSchema() {
  auto entry = objectSchema(
      {{"timezone", typeSchema("string", "the zone's IANA name, which the other tools take")},
       {"utc_offset", typeSchema("string", "its offset from UTC now, +HH:MM or -HH:MM")},
       {"is_dst", typeSchema("boolean", "whether daylight saving time is in effect there now")},
       {"abbreviation", typeSchema("string", "its abbreviation now, such as CET or +0545")},
       {"canonical", typeSchema("string",
                                "the zone itself, or the zone a link stands for: "
                                "America/New_York for US/Eastern")},
       {"country_codes",
        described(json::Object{{"type", "array"}, {"items", typeSchema("string", "ISO 3166")}},
                  "the countries that use it, ISO 3166 codes (none for Etc/ zones)")},
       {"matched", described(objectSchema({{"by", typeSchema("string",
                                                             "country, city, "
                                                             "abbreviation, windows or "
                                                             "localized_name")},
                                           {"match", typeSchema("string", "the name matched")}},
                                          {"by", "match"}),
                             "what the query matched when it named the zone other than by its "
                             "IANA name (India, Beijing, JST); absent otherwise")}},
      {"timezone", "utc_offset", "is_dst", "abbreviation", "canonical", "country_codes"});
  return objectSchema(
      {{"count", typeSchema("integer", "how many zones are listed")},
       {"timezones", described(json::Object{{"type", "array"}, {"items", entry}},
                               "the zones a query names as a country, city, abbreviation, Windows "
                               "or localized name first, zones before links; then those whose "
                               "names hold the query (every zone without one), in the order of "
                               "their names")}},
      {"count", "timezones"});
}

}  // namespace quenlo
