/*
 * Fills 16 bytes from getrandom, stamps the version and variant bits, and prints them as
 * hyphenated hex.
 */
#include "util/uuid.hpp"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "util/errors.hpp"

namespace quenlo {
namespace {

std::atomic<bool> failing{false};

}  // namespace

void setUuidSourceFailing(bool fail) { failing.store(fail); }

boost::system::result<std::string> newUuid() {
  std::uint8_t b[16];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
  // again for the rest.
  while (got < sizeof b) {
    if (failing.load(std::memory_order_relaxed)) {
      return make_error_code(Errc::kRandomSourceFailed);
    }
    auto n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return boost::system::error_code(errno, boost::system::system_category());
    }
    got += static_cast<std::size_t>(n);
  }
  // Sets the high nibble of b[6] to 4 and the top two bits of b[8] to 10: 0xFF becomes 0x4F and
  // 0xBF.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      out.push_back('-');
    }
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0xF]);
  }
  return out;
}

}  // namespace quenlo
