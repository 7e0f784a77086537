// The resolver against CLDR's own XML (Debian's unicode-cldr-core), read here without ICU: every
// Windows name, metazone and zone long name and exemplar city in Chinese and English resolves to
// the zone CLDR gives it. ICU carries a later CLDR than those files; the differences are set
// aside, counted and printed, and fail the test only beyond a small bound. And the gazetteer's
// cities resolve to their own zones.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "names/cldr_xml_reader.hpp"
#include "names/gazetteer.hpp"
#include "names/zone_resolver.hpp"
#include "testing/tzdata_links.hpp"
#include "util/errors.hpp"
#include "zones/zone_database.hpp"

namespace quenlo::names {
namespace {

using testing::readXml;
using testing::XmlElement;

const std::string kCldr = "/usr/share/unicode/cldr/common/";
// 2027-01-15T00:00:00Z and half a year on.
constexpr std::int64_t kJanuary = 1800057600;
constexpr std::int64_t kJuly = 1815696000;

std::string canonical(const std::string& name) { return quenlo::testing::tzdataCanonical(name); }

// The same zone, or zones that keep the same offsets through the year (a zone of its own in
// this database for a link in CLDR's, Asmara for Asmera).
bool sameZone(const std::string& answered, const std::string& expected) {
  if (canonical(answered) == canonical(expected)) {
    return true;
  }
  const auto* a = zones::findZone(answered);
  const auto* b = zones::findZone(expected);
  if (a == nullptr || b == nullptr) {
    return false;
  }
  for (std::int64_t month = 0; month < 12; ++month) {
    auto t = kJanuary + month * 30 * 86400;
    if (a->At(t).OffsetSeconds != b->At(t).OffsetSeconds) {
      return false;
    }
  }
  return true;
}

struct Tally {
  std::size_t Names = 0, Agreed = 0, TakenEarlier = 0, Ambiguous = 0;
  std::vector<std::string> Differences;
};

// `text` should name `expected` (CLDR's zone) by rule `by`; an earlier rule may have it first.
// CLDR's names of no zone (Etc/Unknown's "Unknown City") are left out.
void check(Tally& tally, const std::string& text, const std::string& expected, Found by) {
  if (zones::findZone(expected) == nullptr) {
    return;
  }
  ++tally.Names;
  auto resolved = resolveZone(text, kJanuary);
  if (resolved && sameZone(resolved->Name, expected)) {
    ++tally.Agreed;
  } else if (resolved && resolved->By < by) {
    ++tally.TakenEarlier;  // a database name, an offset or a Windows name of the same spelling
  } else if (!resolved && resolved.error() == make_error_code(Errc::kAmbiguousTimeZone)) {
    ++tally.Ambiguous;  // CLDR gives the same name to zones of different offsets
  } else {
    tally.Differences.push_back(text + ": CLDR " + expected + ", resolver " +
                                (resolved ? resolved->Name : resolved.error().message()));
  }
}

void report(const char* what, const Tally& tally, std::size_t bound) {
  std::printf(
      "%s: %zu names, %zu agree, %zu taken by an earlier rule, %zu ambiguous, %zu set "
      "aside\n",
      what, tally.Names, tally.Agreed, tally.TakenEarlier, tally.Ambiguous,
      tally.Differences.size());
  for (const auto& difference : tally.Differences) {
    std::printf("  %s\n", difference.c_str());
  }
  EXPECT_GT(tally.Names, 0U) << what;
  EXPECT_LE(tally.Differences.size(), bound) << what;
  EXPECT_GE(tally.Agreed * 10, tally.Names * 9) << what;
}

TEST(CldrNames, EveryWindowsNameResolvesToItsGoldenZone) {
  Tally tally;
  for (const auto& e : readXml(kCldr + "supplemental/windowsZones.xml")) {
    if (e.Name == "mapZone" && e.Attributes.at("territory") == "001") {
      check(tally, e.Attributes.at("other"), e.Attributes.at("type"), Found::kWindows);
    }
  }
  report("Windows names", tally, 3);
  EXPECT_GE(tally.Names, 130U);
}

// Metazones' golden zones from metaZones.xml.
std::map<std::string, std::string> goldenZones() {
  std::map<std::string, std::string> golden;
  for (const auto& e : readXml(kCldr + "supplemental/metaZones.xml")) {
    if (e.Name == "mapZone" && e.Attributes.contains("other") &&
        e.Attributes.at("territory") == "001") {
      golden[e.Attributes.at("other")] = e.Attributes.at("type");
    }
  }
  return golden;
}

// Long names and exemplar cities of one language's file.
void checkLanguage(const std::string& language, std::size_t bound) {
  auto golden = goldenZones();
  auto elements = readXml(kCldr + "main/" + language + ".xml");
  Tally longNames, exemplars;
  for (const auto& e : elements) {
    if (e.Parents.size() < 2 || e.Attributes.contains("alt")) {
      continue;
    }
    const auto& parent = elements[e.Parents.back()];
    if (e.Name == "exemplarCity" && parent.Name == "zone") {
      check(exemplars, e.Text, parent.Attributes.at("type"), Found::kLocalizedName);
      continue;
    }
    bool named = e.Name == "generic" || e.Name == "standard" || e.Name == "daylight";
    if (!named || parent.Name != "long") {
      continue;
    }
    const auto& owner = elements[e.Parents[e.Parents.size() - 2]];
    auto type = owner.Attributes.find("type");
    if (owner.Name == "metazone" && golden.contains(type->second)) {
      check(longNames, e.Text, golden.at(type->second), Found::kLocalizedName);
    } else if (owner.Name == "zone") {
      check(longNames, e.Text, type->second, Found::kLocalizedName);
    }
  }
  report((language + " long names").c_str(), longNames, bound);
  report((language + " exemplar cities").c_str(), exemplars, bound);
}

TEST(CldrNames, ChineseLongNamesAndExemplarCities) { checkLanguage("zh", 5); }

TEST(CldrNames, EnglishLongNamesAndExemplarCities) { checkLanguage("en", 5); }

// Each name of the gazetteer's cities, most populous first, is its city's zone when no earlier
// rule (a zone's exemplar city, a country, ...) holds that name.
TEST(CldrNames, GazetteerCitiesResolveToTheirZones) {
  std::set<std::string> taken;
  std::size_t names = 0, asCity = 0, earlier = 0;
  std::vector<std::string> wrong;
  for (const auto& city : gazetteerCities()) {
    for (auto text : {city.Name, city.Ascii, city.Chinese}) {
      if (text.empty() || !taken.emplace(text).second) {
        continue;
      }
      ++names;
      auto resolved = resolveZone(text, kJuly);
      // A more populous city of the same name once accents and case are set aside ("San Jose,
      // US" for San José, CR) keeps it.
      auto own = std::string(text) + ", " + std::string(city.Country);
      if (resolved && resolved->By == Found::kCity && resolved->Match == own) {
        ++asCity;
        if (!sameZone(resolved->Name, std::string(city.Zone))) {
          wrong.push_back(std::string(text) + ": " + resolved->Name + " for " +
                          std::string(city.Zone));
        }
      } else {
        ++earlier;
      }
    }
  }
  std::printf("gazetteer: %zu names, %zu by city, %zu by an earlier rule or another city\n", names,
              asCity, earlier);
  for (const auto& w : wrong) {
    std::printf("  %s\n", w.c_str());
  }
  EXPECT_TRUE(wrong.empty());
  EXPECT_GT(asCity, names / 2);
}

}  // namespace
}  // namespace quenlo::names
