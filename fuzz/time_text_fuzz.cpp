// libFuzzer target: the time reader of convert_time and the conversion behind it. The first byte
// picks the two zones, the rest is the time. A conversion that succeeds answers instants of the
// years 0001-9999 on both sides, and each side's datetime reads back to the same instant (an
// offset of local mean time is written with its seconds).
#include <absl/time/civil_time.h>
#include <absl/time/time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "operations/instant_argument.hpp"
#include "operations/time_conversion.hpp"
#include "quiet_records.hpp"
#include "zones/zone_database.hpp"

namespace {

using quenlo::json::Object;
using quenlo::json::Value;

constexpr const char* kZones[] = {
    "UTC",           "Pacific/Kiritimati", "Pacific/Pago_Pago", "Asia/Tokyo", "America/New_York",
    "Europe/London", "Asia/Kathmandu",     "Etc/GMT+12"};
constexpr std::size_t kZoneCount = sizeof kZones / sizeof kZones[0];

// The instant a side's datetime names, read back through the same reader.
std::int64_t readBack(const std::string& datetime) {
  auto t = quenlo::readTimeText(datetime);
  if (!t || !t->HasDate || !t->OffsetSeconds) {
    __builtin_trap();
  }
  auto civil = absl::CivilSecond(t->Year, t->Month, t->Day, t->Hour, t->Minute, t->Second);
  return absl::ToUnixSeconds(absl::FromCivil(civil, absl::UTCTimeZone())) - *t->OffsetSeconds;
}

void checkSide(const Object& side, std::int64_t& instant, bool& first) {
  const auto& datetime = *side.at("datetime").AsString();
  const auto* zone = quenlo::zones::findZone(*side.at("timezone").AsString());
  if (datetime.size() < 20 || datetime[4] != '-' || datetime.starts_with("0000")) {
    __builtin_trap();
  }
  auto at = readBack(datetime);
  // The text's offset is the zone's at that instant, to the second.
  if (zone == nullptr ||
      quenlo::readTimeText(datetime)->OffsetSeconds != zone->At(at).OffsetSeconds) {
    __builtin_trap();
  }
  if (first) {
    instant = at;
    first = false;
  } else if (at != instant) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const char* source = kZones[data[0] % kZoneCount];
  const char* target = kZones[(data[0] / kZoneCount) % kZoneCount];
  auto outcome = quenlo::handleConvertTimeRequest(Value(Object{
      {"source_timezone", Value(source)},
      {"time", Value(std::string(text))},
      {"target_timezone", Value(target)},
  }));
  if (outcome.Success && !quenlo::readTimeText(text)) {
    __builtin_trap();
  }
  if (!outcome.Success) {
    return 0;
  }
  const auto& result = *outcome.Result.AsObject();
  std::int64_t instant = 0;
  bool first = true;
  checkSide(*result.at("source").AsObject(), instant, first);
  checkSide(*result.at("target").AsObject(), instant, first);
  return 0;
}
