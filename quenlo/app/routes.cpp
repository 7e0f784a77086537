#include "app/routes.hpp"

#include "app/stream_host.hpp"
#include "handlers/health_handler.hpp"
#include "handlers/mcp_handler.hpp"
#include "handlers/metrics_handler.hpp"
#include "handlers/sse_handler.hpp"
#include "handlers/submit_handler.hpp"

namespace quenlo {

void registerRoutes(http::Router& router, const std::shared_ptr<SSEManager>& sseManager,
                    StreamTiming streamTiming) {
  router.HandleAtOnce("/health", handleHealth);
  // Subscriptions name the stream at the host the caller reached.
  router.Handle("/mcp/v1/submit", [](http::ResponseWriter& w, http::Request& r) {
    return handleSubmit(w, r, streamHost(r));
  });
  router.Handle("/mcp", [](http::ResponseWriter& w, http::Request& r) {
    return handleMCP(w, r, streamHost(r));
  });
  router.Handle("/metrics", handleMetrics);
  router.Handle("/sse", [sseManager, streamTiming](http::ResponseWriter& w, http::Request& r) {
    return handleSSE(w, r, sseManager, streamTiming);
  });
}

}  // namespace quenlo
