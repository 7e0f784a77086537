#include "util/uuid.hpp"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "util/errors.hpp"

namespace quenlo {
namespace {

std::atomic<bool> failing{false};

// getrandom(2) costs a system call however few bytes it gives: each thread takes the bytes of
// sixteen UUIDs at once and hands them out in turn, wiping each share as it goes.
class RandomPool {
 public:
  boost::system::result<void> Take(std::uint8_t (&out)[16]) {
    if (used_ == sizeof bytes_) {
      std::size_t got = 0;
      while (got < sizeof bytes_) {
        auto n = getrandom(bytes_ + got, sizeof bytes_ - got, 0);
        if (n < 0) {
          if (errno == EINTR) {
            continue;
          }
          return boost::system::error_code(errno, boost::system::system_category());
        }
        got += static_cast<std::size_t>(n);
      }
      used_ = 0;
    }
    std::memcpy(out, bytes_ + used_, sizeof out);
    std::memset(bytes_ + used_, 0, sizeof out);
    used_ += sizeof out;
    return {};
  }

 private:
  std::uint8_t bytes_[256] = {};
  std::size_t used_ = sizeof bytes_;
};

}  // namespace

void setUuidSourceFailing(bool fail) { failing.store(fail); }

boost::system::result<std::string> newUuid() {
  if (failing.load(std::memory_order_relaxed)) {
    return make_error_code(Errc::kRandomSourceFailed);
  }
  std::uint8_t b[16];
  thread_local RandomPool pool;
  if (auto taken = pool.Take(b); !taken) {
    return taken.error();
  }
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
