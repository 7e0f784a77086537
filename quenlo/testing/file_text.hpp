// Test helper: the whole content of a temporary file that something else writes to.
#pragma once

#include <cstdio>
#include <string>

namespace quenlo::testing {

// Reads from the start of `f` whatever has been written so far, leaving its position alone.
std::string fileText(std::FILE* f);

}  // namespace quenlo::testing
