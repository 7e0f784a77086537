// The standard process figures that Prometheus's client libraries export, read from /proc.
#pragma once

#include <cstdint>
#include <optional>

namespace quenlo::metrics {

struct ProcessStats {
  double CpuSeconds = 0;  // user and system
  std::uint64_t ResidentBytes = 0;
  std::uint64_t OpenFds = 0;
  std::uint64_t MaxFds = 0;     // the soft limit
  double StartTimeSeconds = 0;  // since the Unix epoch
};

// nullopt when /proc cannot be read.
[[nodiscard]] std::optional<ProcessStats> readProcessStats();

}  // namespace quenlo::metrics
