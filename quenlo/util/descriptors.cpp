#include "util/descriptors.hpp"

#include <filesystem>

namespace quenlo {

std::optional<long> openDescriptors() {
  std::error_code ec;
  std::filesystem::directory_iterator entries("/proc/self/fd", ec);
  if (ec) {
    return std::nullopt;
  }
  long open = -1;  // the iterator's own descriptor is listed too
  for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    if (ec) {
      return std::nullopt;
    }
    ++open;
  }
  return open;
}

}  // namespace quenlo
