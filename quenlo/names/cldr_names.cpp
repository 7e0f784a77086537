#include "names/cldr_names.hpp"

#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/ures.h>

#include <map>
#include <memory>
#include <set>

namespace quenlo::names {
namespace {

using icu::Locale;
using icu::StringEnumeration;
using icu::TimeZone;
using icu::TimeZoneNames;
using icu::UnicodeString;

std::string utf8(const UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

UnicodeString unicode(std::string_view text) {
  return UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// ICU counts milliseconds.
UDate icuDate(std::int64_t unixSeconds) { return static_cast<UDate>(unixSeconds) * 1000.0; }

std::vector<std::string> idsOf(StringEnumeration* ids) {
  std::vector<std::string> out;
  if (ids == nullptr) {
    return out;
  }
  std::unique_ptr<StringEnumeration> owner(ids);
  UErrorCode status = U_ZERO_ERROR;
  while (const UnicodeString* id = ids->snext(status)) {
    out.push_back(utf8(*id));
  }
  return out;
}

// Zones with a place (no Etc/...), in CLDR's canonical identifiers; of one region, or all.
std::vector<std::string> placedZones(const char* region) {
  UErrorCode status = U_ZERO_ERROR;
  return idsOf(TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, region,
                                                     nullptr, status));
}

std::unique_ptr<TimeZoneNames> namesIn(const Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<TimeZoneNames> names(TimeZoneNames::createInstance(locale, status));
  return U_SUCCESS(status) ? std::move(names) : nullptr;
}

std::vector<std::string> metazones(const TimeZoneNames& names) {
  UErrorCode status = U_ZERO_ERROR;
  return idsOf(names.getAvailableMetaZoneIDs(status));
}

std::string referenceZone(const TimeZoneNames& names, const std::string& metazone,
                          const char* region) {
  UnicodeString zone;
  names.getReferenceZoneID(unicode(metazone), region, zone);
  return utf8(zone);
}

// The primary zones of countries with several: CLDR's metaZones "primaryZones", which ICU
// keeps in its metaZones bundle ("CN" → "Asia/Shanghai").
std::map<std::string, std::string> primaryZones() {
  std::map<std::string, std::string> zones;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_openDirect(nullptr, "metaZones", &status);
  UResourceBundle* table = ures_getByKey(bundle, "primaryZones", nullptr, &status);
  for (int32_t i = 0; U_SUCCESS(status) && i < ures_getSize(table); ++i) {
    UErrorCode itemStatus = U_ZERO_ERROR;
    UResourceBundle* item = ures_getByIndex(table, i, nullptr, &itemStatus);
    int32_t length = 0;
    const UChar* zone = ures_getString(item, &length, &itemStatus);
    if (U_SUCCESS(itemStatus)) {
      zones.emplace(ures_getKey(item), utf8(UnicodeString(zone, length)));
    }
    ures_close(item);
  }
  ures_close(table);
  ures_close(bundle);
  return zones;
}

void add(std::vector<CldrName>& list, const UnicodeString& text, std::vector<std::string> zones,
         bool decided = false) {
  if (!text.isEmpty() && !zones.empty() && !zones.front().empty()) {
    list.push_back({utf8(text), std::move(zones), decided});
  }
}

constexpr UTimeZoneNameType kLongTypes[] = {UTZNM_LONG_GENERIC, UTZNM_LONG_STANDARD,
                                            UTZNM_LONG_DAYLIGHT};
constexpr UTimeZoneNameType kShortTypes[] = {UTZNM_SHORT_GENERIC, UTZNM_SHORT_STANDARD,
                                             UTZNM_SHORT_DAYLIGHT};

void windowsNames(CldrNames& names, const std::vector<std::string>& zones) {
  std::set<std::string> seen;
  for (const auto& zone : zones) {
    UErrorCode status = U_ZERO_ERROR;
    UnicodeString windows;
    TimeZone::getWindowsID(unicode(zone), windows, status);
    if (U_FAILURE(status) || windows.isEmpty() || !seen.insert(utf8(windows)).second) {
      continue;
    }
    UnicodeString golden;
    TimeZone::getIDForWindowsID(windows, "001", golden, status);
    add(names.Windows, windows, {utf8(golden)});
  }
}

// Long names (of every zone: Etc/UTC's is Coordinated Universal Time) and exemplar cities (of
// zones with a place) in one language; returns how many of each.
std::pair<std::size_t, std::size_t> localizedNames(CldrNames& names, const Locale& locale,
                                                   const std::vector<std::string>& zones,
                                                   const std::vector<std::string>& placed) {
  auto tzNames = namesIn(locale);
  if (!tzNames) {
    return {0, 0};
  }
  auto longBefore = names.LongNames.size();
  auto exemplarsBefore = names.Exemplars.size();
  for (const auto& metazone : metazones(*tzNames)) {
    auto golden = referenceZone(*tzNames, metazone, "001");
    for (auto type : kLongTypes) {
      UnicodeString text;
      tzNames->getMetaZoneDisplayName(unicode(metazone), type, text);
      add(names.LongNames, text, {golden});
    }
  }
  for (const auto& zone : zones) {
    for (auto type : kLongTypes) {
      UnicodeString text;
      tzNames->getTimeZoneDisplayName(unicode(zone), type, text);
      add(names.LongNames, text, {zone});
    }
  }
  for (const auto& zone : placed) {
    UnicodeString city;
    tzNames->getExemplarLocationName(unicode(zone), city);
    add(names.Exemplars, city, {zone});
  }
  return {names.LongNames.size() - longBefore, names.Exemplars.size() - exemplarsBefore};
}

// A country's zones, the one to answer first: its primary zone, then the zones CLDR makes its
// metazones' reference for the country (Mexico City for "America_Central" in MX), then the rest.
std::vector<std::string> zonesOfCountry(const char* code, const TimeZoneNames& english,
                                        const std::map<std::string, std::string>& primary,
                                        std::int64_t unixSeconds) {
  auto all = placedZones(code);
  std::vector<std::string> first, rest;
  auto it = primary.find(code);
  if (it != primary.end()) {
    first.push_back(it->second);
  }
  for (const auto& zone : all) {
    if (it != primary.end() && zone == it->second) {
      continue;
    }
    UnicodeString metazone;
    english.getMetaZoneID(unicode(zone), icuDate(unixSeconds), metazone);
    bool reference = !metazone.isEmpty() && referenceZone(english, utf8(metazone), code) == zone;
    (reference ? first : rest).push_back(zone);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

void countryNames(CldrNames& names, const TimeZoneNames& english, std::int64_t unixSeconds) {
  auto primary = primaryZones();
  const Locale chinese("zh");
  const Locale englishLocale("en");
  for (const char* const* code = Locale::getISOCountries(); *code != nullptr; ++code) {
    auto zones = zonesOfCountry(*code, english, primary, unixSeconds);
    if (zones.empty()) {
      continue;
    }
    bool decided = primary.contains(*code);
    Locale country("", *code);
    UnicodeString zhName, enName;
    country.getDisplayCountry(chinese, zhName);
    country.getDisplayCountry(englishLocale, enName);
    add(names.Countries, UnicodeString(*code), zones, decided);
    add(names.Countries, zhName, zones, decided);
    add(names.Countries, enName, zones, decided);
  }
}

// English's short names, "PST" in en, "AEST" in en_AU, "IST" in en_IN, "BST" in en_GB.
void abbreviations(CldrNames& names, const std::vector<std::string>& zones) {
  std::set<std::pair<std::string, std::string>> seen;
  auto keep = [&](const UnicodeString& text, const std::string& zone) {
    if (!text.isEmpty() && !zone.empty() && seen.emplace(utf8(text), zone).second) {
      add(names.Abbreviations, text, {zone});
    }
  };
  int32_t count = 0;
  const Locale* locales = Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    if (std::string_view(locales[i].getLanguage()) != "en") {
      continue;
    }
    auto tzNames = namesIn(locales[i]);
    if (!tzNames) {
      continue;
    }
    for (const auto& metazone : metazones(*tzNames)) {
      auto golden = referenceZone(*tzNames, metazone, "001");
      for (auto type : kShortTypes) {
        UnicodeString text;
        tzNames->getMetaZoneDisplayName(unicode(metazone), type, text);
        keep(text, golden);
      }
    }
    for (const auto& zone : zones) {
      for (auto type : kShortTypes) {
        UnicodeString text;
        tzNames->getTimeZoneDisplayName(unicode(zone), type, text);
        keep(text, zone);
      }
    }
  }
}

}  // namespace

CldrNames readCldrNames(std::int64_t unixSeconds) {
  CldrNames names;
  UErrorCode status = U_ZERO_ERROR;
  auto canonical = idsOf(
      TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, nullptr, nullptr, status));
  auto placed = placedZones(nullptr);
  windowsNames(names, canonical);
  std::tie(names.ChineseLongNames, names.ChineseExemplars) =
      localizedNames(names, Locale("zh"), canonical, placed);
  std::tie(names.EnglishLongNames, names.EnglishExemplars) =
      localizedNames(names, Locale("en"), canonical, placed);
  if (auto english = namesIn(Locale("en"))) {
    countryNames(names, *english, unixSeconds);
  }
  abbreviations(names, canonical);
  return names;
}

std::string goldenZoneOf(std::string_view zone, std::int64_t unixSeconds) {
  // TimeZoneNames of one locale know every metazone and its mapping; made once.
  static const auto kNames = namesIn(Locale("en"));
  if (!kNames) {
    return {};
  }
  UnicodeString metazone;
  kNames->getMetaZoneID(unicode(zone), icuDate(unixSeconds), metazone);
  return metazone.isEmpty() ? std::string() : referenceZone(*kNames, utf8(metazone), "001");
}

std::string regionOf(std::string_view zone) {
  UErrorCode status = U_ZERO_ERROR;
  char region[8] = {};
  TimeZone::getRegion(unicode(zone), region, sizeof region, status);
  std::string out = U_SUCCESS(status) ? region : "";
  return out == "001" ? std::string() : out;
}

std::string cldrCanonical(std::string_view zone) {
  UErrorCode status = U_ZERO_ERROR;
  UnicodeString canonical;
  TimeZone::getCanonicalID(unicode(zone), canonical, status);
  return U_SUCCESS(status) ? utf8(canonical) : std::string();
}

}  // namespace quenlo::names
