// What the server tells an agent host's model about itself: the instructions of initialize's
// result (the 2025 revisions) and of server/discover's (2026-07-28).
#pragma once

#include <string>
#include <string_view>

namespace quenlo::mcp {

// Names the server's own zone, which the tools use when no zone is given, and how to ask for
// another.
[[nodiscard]] const std::string& serverInstructions();

// The instructions of a server whose own zone is `ownZone`, as zones::localZone() names it.
[[nodiscard]] std::string instructionsFor(std::string_view ownZone);

}  // namespace quenlo::mcp
