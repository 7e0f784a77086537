// The service's route table.
#pragma once

#include <memory>

#include "handlers/sse_handler.hpp"
#include "http_server/router.hpp"
#include "streams/sse_manager.hpp"

namespace quenlo {

// Registers /health, /mcp/v1/submit, /mcp and /sse, the last bound to `sseManager` and ticking
// by `streamTiming`.
void registerRoutes(http::Router& router, const std::shared_ptr<SSEManager>& sseManager,
                    StreamTiming streamTiming = {});

}  // namespace quenlo
