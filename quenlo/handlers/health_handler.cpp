#include "handlers/health_handler.hpp"

namespace quenlo {

void handleHealth(http::ResponseWriter& w, http::Request&) {
  w.WriteHeader(200);
  w.Write("OK");
}

}  // namespace quenlo
