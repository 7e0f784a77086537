// Test helper: the zone each link of the system's tz database stands for, read from tzdata.zi's
// "L" lines here, apart from the code under test.
#pragma once

#include <string>
#include <string_view>

namespace quenlo::testing {

// The zone `name` links to, or `name` itself when it is no link.
[[nodiscard]] std::string tzdataCanonical(std::string_view name);

}  // namespace quenlo::testing
