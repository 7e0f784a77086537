// The MCP endpoint: MCP's Streamable HTTP transport, stateless, with JSON replies only.
#pragma once

#include <string_view>

#include "http_server/handler.hpp"

namespace quenlo {

// POST carries one JSON-RPC message, answered as mcp::answerMessage says, MCP's header fields
// checked as mcp::HttpHeaderRules says. Other methods get 405, a foreign Origin 403, an
// MCP-Protocol-Version we do not speak 400. A message is read whole, up to 1 MiB.
// A subscription's stream address names `streamHost`, a view that lives as long as the request.
boost::asio::awaitable<void> handleMCP(http::ResponseWriter& w, http::Request& r,
                                       std::string_view streamHost);

}  // namespace quenlo
