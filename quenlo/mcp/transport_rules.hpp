// What the MCP endpoint checks of a request before it reads a message: origin and revision.
#pragma once

#include <optional>
#include <string_view>

namespace quenlo::mcp {

// MCP's defence against DNS rebinding: a browser page may call only from this machine. An
// Origin must be one serialized origin whose host is localhost, 127.0.0.1 or [::1] (any scheme,
// scheme and host in any case, any port); an absent Origin (any client that is not a browser)
// passes.
[[nodiscard]] bool isAllowedOrigin(std::optional<std::string_view> origin);

// An MCP-Protocol-Version field names a revision we speak; an absent field passes.
[[nodiscard]] bool isSpokenVersion(std::optional<std::string_view> version);

}  // namespace quenlo::mcp
