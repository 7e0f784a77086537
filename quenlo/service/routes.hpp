// The service's route table.
#pragma once

#include "http/router.hpp"

namespace quenlo {

// Registers /health and /mcp/v1/submit.
void RegisterRoutes(http::Router& router);

}  // namespace quenlo
