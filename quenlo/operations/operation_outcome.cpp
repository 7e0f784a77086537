#include "operations/operation_outcome.hpp"

#include "log/logger.hpp"

namespace quenlo {

OperationOutcome failedOutcome(std::string_view record, std::string_view prefix,
                               const boost::system::error_code& ec) {
  log::defaultLogger().Error(record, {log::text("error", ec.message())});
  return {nullptr, std::string(prefix) + ec.message(), false};
}

}  // namespace quenlo
