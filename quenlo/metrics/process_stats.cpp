#include "metrics/process_stats.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "util/descriptors.hpp"

namespace quenlo::metrics {
namespace {

// The boot time, from /proc/stat's btime line.
std::optional<double> bootTime() {
  std::ifstream in("/proc/stat");
  std::string key;
  double value = 0;
  while (in >> key) {
    if (key == "btime" && in >> value) {
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessStats> readProcessStats() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!std::getline(in, line)) {
    return std::nullopt;
  }
  // The command may hold blanks and parentheses: the fields that follow start after the last ')'.
  auto close = line.rfind(')');
  if (close == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(line.substr(close + 2));
  // Fields 3 onwards; utime and stime are 14 and 15, starttime 22, rss 24.
  std::string field;
  double utime = 0;
  double stime = 0;
  double start = 0;
  std::uint64_t rssPages = 0;
  for (int n = 3; n <= 24 && fields >> field; ++n) {
    switch (n) {
      case 14: utime = std::stod(field); break;
      case 15: stime = std::stod(field); break;
      case 22: start = std::stod(field); break;
      case 24: rssPages = std::stoull(field); break;
      default: break;
    }
  }
  auto ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  auto boot = bootTime();
  if (ticks <= 0 || !boot) {
    return std::nullopt;
  }
  ProcessStats stats;
  stats.CpuSeconds = (utime + stime) / ticks;
  stats.ResidentBytes = rssPages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  stats.StartTimeSeconds = *boot + start / ticks;
  stats.OpenFds = static_cast<std::uint64_t>(openDescriptors().value_or(0));
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    stats.MaxFds = static_cast<std::uint64_t>(limit.rlim_cur);
  }
  return stats;
}

}  // namespace quenlo::metrics
