#include "handlers/health_handler.hpp"

namespace quenlo {

boost::asio::awaitable<void> handleHealth(http::ResponseWriter& w, http::Request&) {
  w.WriteHeader(200);
  w.Write("OK");
  co_return;
}

}  // namespace quenlo
