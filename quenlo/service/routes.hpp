// The service's route table.
#pragma once

#include <memory>

#include "http/router.hpp"
#include "service/sse_manager.hpp"

namespace quenlo {

// Registers /health, /mcp/v1/submit and /sse, the last bound to `sseManager`.
void RegisterRoutes(http::Router& router, std::shared_ptr<SSEManager> sseManager);

}  // namespace quenlo
