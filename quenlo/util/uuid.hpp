// Version-4 UUIDs from the operating system's cryptographic random source.
#pragma once

#include <boost/system/result.hpp>
#include <string>

namespace quenlo {

// 36 lowercase characters in groups of 8-4-4-4-12; fails when getrandom cannot deliver.
[[nodiscard]] boost::system::result<std::string> newUuid();

// Test hook: makes every later newUuid fail while `fail` is true.
void setUuidSourceFailing(bool fail);

}  // namespace quenlo
