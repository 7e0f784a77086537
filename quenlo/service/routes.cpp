#include "service/routes.hpp"

#include "mcp/mcp_handler.hpp"
#include "service/health_handler.hpp"
#include "service/metrics_handler.hpp"
#include "service/sse_handler.hpp"
#include "service/submit_handler.hpp"

namespace quenlo {

void registerRoutes(http::Router& router, const std::shared_ptr<SSEManager>& sseManager,
                    StreamTiming streamTiming) {
  router.Handle("/health", handleHealth);
  router.Handle("/mcp/v1/submit", handleSubmit);
  router.Handle("/mcp", handleMCP);
  router.Handle("/metrics", handleMetrics);
  router.Handle("/sse", [sseManager, streamTiming](http::ResponseWriter& w, http::Request& r) {
    return handleSSE(w, r, sseManager, streamTiming);
  });
}

}  // namespace quenlo
