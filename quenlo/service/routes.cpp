#include "service/routes.hpp"

#include "service/health_handler.hpp"
#include "service/submit_handler.hpp"

namespace quenlo {

void RegisterRoutes(http::Router& router) {
  router.Handle("/health", handleHealth);
  router.Handle("/mcp/v1/submit", handleSubmit);
}

}  // namespace quenlo
