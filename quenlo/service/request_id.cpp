#include "service/request_id.hpp"

#include "http/handler.hpp"
#include "timefmt/moment.hpp"
#include "util/uuid.hpp"

namespace quenlo {

std::string newRequestId() {
  auto started = timefmt::Moment::Now();  // read before the UUID is drawn
  auto uuid = newUuid();
  if (!uuid) {
    throw http::RequestAbort(uuid.error().message());
  }
  return "req-" + std::to_string(started.ClockNanos()) + "-" + uuid->substr(0, 8);
}

}  // namespace quenlo
