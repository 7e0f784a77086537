// The client's steps; each prints its own report lines and ends at its first failure.
#pragma once

#include <ostream>
#include <string>

namespace vantrel {

// The layout that prints the local date and 24-hour time as YYYY-MM-DD hh:mm:ss.
inline constexpr const char* kDateTimeLayout = "%Y-%m-%d %H:%M:%S";

void testHealthCheck(const std::string& serverURL, std::ostream& out);
void testGetCurrentTime(const std::string& serverURL, const std::string& format, std::ostream& out);
void testSubscribeTimeStream(const std::string& serverURL, std::ostream& out);

// The request envelope: compact JSON with the keys data, timestamp, type in that order.
std::string requestEnvelope(const std::string& type, const std::string& dataJson,
                            long long unixSeconds);

}  // namespace vantrel
