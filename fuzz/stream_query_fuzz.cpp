// libFuzzer target: the event stream's query as it arrives, read for its interval, format and
// timezone. The interval reader must agree with a reference written here; a zone found is the
// one named; any layout renders at any instant of the four-digit years without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "operations/stream_interval.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "url/encoding.hpp"
#include "zones/zone_database.hpp"

namespace {

// The blanks skipped before the digits, as UTF-8.
constexpr std::string_view kSkipped[] = {
    "\t",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
    "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

std::optional<std::int64_t> referenceInteger(std::string_view text) {
  for (bool skipped = true; skipped;) {
    skipped = false;
    for (auto blank : kSkipped) {
      if (text.starts_with(blank)) {
        text.remove_prefix(blank.size());
        skipped = true;
      }
    }
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  __int128 value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    if (value > (static_cast<__int128>(1) << 64)) {
      return std::nullopt;
    }
    ++digits;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > INT64_MAX || value < INT64_MIN) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) {
    return 0;
  }
  // The first eight bytes pick an instant of the years 0001-9999; the rest is the query.
  std::uint64_t seed = 0;
  for (int i = 0; i < 8; ++i) {
    seed = seed << 8 | data[i];
  }
  constexpr std::int64_t kFirst = -62135596800;  // 0001-01-01T00:00:00Z
  constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z
  auto second =
      kFirst + static_cast<std::int64_t>(seed % static_cast<std::uint64_t>(kLast - kFirst));
  std::string_view query(reinterpret_cast<const char*>(data) + 8, size - 8);

  auto intervalText = quenlo::url::formValue(query, "interval");
  auto read = quenlo::readLeadingInteger(intervalText);
  if (read != referenceInteger(intervalText)) {
    __builtin_trap();
  }
  auto interval = quenlo::streamInterval(intervalText);
  if (interval < 1 || (read && *read >= 1 && interval != *read)) {
    __builtin_trap();
  }

  auto zoneName = quenlo::url::formValue(query, "timezone");
  const auto* zone = quenlo::zones::findZone(zoneName);
  if (zone != nullptr && zone->Name() != zoneName) {
    __builtin_trap();
  }
  quenlo::timefmt::Moment moment{.Seconds = second, .Zone = zone};
  auto format = quenlo::url::formValue(query, "format");
  if (!format.empty()) {
    (void)quenlo::timefmt::formatTime(moment, format);
  }
  if (quenlo::timefmt::defaultRendering(moment).size() < 20) {
    __builtin_trap();
  }
  return 0;
}
