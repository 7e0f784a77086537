#include "metrics/clock_quality.hpp"

#include <sys/timex.h>

namespace quenlo::metrics {

std::optional<ClockQuality> readClockQuality() {
  timex state{};
  state.modes = 0;
  int status = adjtimex(&state);
  if (status < 0) {
    return std::nullopt;
  }
  // TIME_ERROR: STA_UNSYNC or STA_CLOCKERR is set. maxerror and esterror are in microseconds; the
  // kernel lets maxerror grow by 500 us a second without a source, up to 16 s.
  return ClockQuality{
      .Synchronized = status != TIME_ERROR && (state.status & STA_UNSYNC) == 0,
      .MaxErrorSeconds = static_cast<double>(state.maxerror) / 1e6,
      .EstimatedErrorSeconds = static_cast<double>(state.esterror) / 1e6,
  };
}

}  // namespace quenlo::metrics
