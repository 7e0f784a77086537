#include "log/request_id.hpp"

#include "timefmt/moment.hpp"
#include "util/uuid.hpp"

namespace quenlo {

boost::system::result<std::string> newRequestId() {
  auto started = timefmt::Moment::Now();  // read before the UUID is drawn
  auto uuid = newUuid();
  if (!uuid) {
    return uuid.error();
  }
  return "req-" + std::to_string(started.ClockNanos()) + "-" + uuid->substr(0, 8);
}

}  // namespace quenlo
