// What resolving a zone name costs a request: a database name in its own spelling against
// today's exact lookup, and names the index answers (a city, another case, a country); the
// nearest names for a hint; and, once, what building the index took.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "names/name_index.hpp"
#include "names/zone_resolver.hpp"
#include "operations/zone_argument.hpp"
#include "zones/zone_database.hpp"

namespace {

using namespace quenlo;

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The lookup every zone argument made before the resolver.
void exactLookup(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(zones::findZone("America/New_York"));
  }
}
BENCHMARK(exactLookup);

// The resolver's answer to the same name, and what an operation now calls (the clock too).
void resolveDatabaseName(benchmark::State& state) {
  auto now = unixNow();
  for (auto _ : state) {
    benchmark::DoNotOptimize(names::resolveZone("America/New_York", now));
  }
}
BENCHMARK(resolveDatabaseName);

// What every zone argument now calls, by the name in its own spelling and by a city's.
void resolveZoneNameOfOperations(benchmark::State& state, const char* name) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(resolveZoneName(name));
  }
}
BENCHMARK_CAPTURE(resolveZoneNameOfOperations, ownSpelling, "America/New_York");
BENCHMARK_CAPTURE(resolveZoneNameOfOperations, city, "Beijing");

// A zone argument read as the operations read it, before the resolver (the lookup and the
// name's copy) and now.
void readZoneArgumentBefore(benchmark::State& state) {
  const json::Object data{{"timezone", "America/New_York"}};
  for (auto _ : state) {
    const auto* name = data.find("timezone")->second.AsString();
    const auto* zone = zones::findZone(*name);
    benchmark::DoNotOptimize(ZoneArgument{zone, *name, true, std::nullopt});
  }
}
BENCHMARK(readZoneArgumentBefore);

void readZoneArgumentNow(benchmark::State& state) {
  const json::Object data{{"timezone", "America/New_York"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(readZoneArgument(data, "timezone"));
  }
}
BENCHMARK(readZoneArgumentNow);

void resolveName(benchmark::State& state, const char* name) {
  auto now = unixNow();
  for (auto _ : state) {
    benchmark::DoNotOptimize(names::resolveZone(name, now));
  }
}
BENCHMARK_CAPTURE(resolveName, city, "Beijing");
BENCHMARK_CAPTURE(resolveName, chineseCity, "深圳");
BENCHMARK_CAPTURE(resolveName, otherCase, "asia/tokyo");
BENCHMARK_CAPTURE(resolveName, country, "India");
BENCHMARK_CAPTURE(resolveName, writtenOffset, "UTC+8");
BENCHMARK_CAPTURE(resolveName, ambiguous, "CST");
BENCHMARK_CAPTURE(resolveName, unknown, "Atlantis");

void nearestNames(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(names::nearestNames("Bejing"));
  }
}
BENCHMARK(nearestNames);

}  // namespace

// The index is built before the timings, with the zones loaded first, so that its own time and
// memory show apart from the zones'.
int main(int argc, char** argv) {
  for (auto name : zones::zoneNameList()) {
    benchmark::DoNotOptimize(zones::findZone(name));
  }
  auto before = peakKilobytes();
  const auto& figures = names::NameIndex::Get().Figures();
  auto after = peakKilobytes();
  std::printf(
      "name index: built in %.1f ms, peak memory +%ld KiB (zones loaded before); %zu keys: "
      "%zu database names, %zu Windows, long names %zu zh / %zu en, exemplar cities %zu zh / "
      "%zu en, %zu countries under %zu names, %zu cities under %zu names, abbreviations %zu "
      "from CLDR and %zu of the database's own\n",
      static_cast<double>(figures.BuildMicroseconds) / 1000.0, after - before, figures.Keys,
      figures.DatabaseNames, figures.WindowsNames, figures.ChineseLongNames,
      figures.EnglishLongNames, figures.ChineseExemplars, figures.EnglishExemplars,
      figures.Countries, figures.CountryNames, figures.Cities, figures.CityNames,
      figures.CldrAbbreviations, figures.DatabaseAbbreviations);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
