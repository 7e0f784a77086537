// The process's open file descriptors, as /proc/self/fd lists them.
#pragma once

#include <optional>

namespace quenlo {

// How many descriptors are open now; nullopt when /proc cannot be read.
[[nodiscard]] std::optional<long> openDescriptors();

}  // namespace quenlo
