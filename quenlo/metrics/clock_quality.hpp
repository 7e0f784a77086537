// How good the system clock is, as the kernel's clock discipline says.
#pragma once

#include <optional>

namespace quenlo::metrics {

struct ClockQuality {
  bool Synchronized = false;  // disciplined by a time source (NTP, PTP), no clock error
  double MaxErrorSeconds = 0;
  double EstimatedErrorSeconds = 0;
};

// The kernel's view through adjtimex with no modes, which changes nothing and needs no
// privilege; nullopt when the call fails.
[[nodiscard]] std::optional<ClockQuality> readClockQuality();

}  // namespace quenlo::metrics
