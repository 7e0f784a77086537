#include "util/service_notify.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>

namespace quenlo {
namespace {

// A datagram socket bound where a service manager would listen.
class Listener {
 public:
  explicit Listener(const std::string& name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') {
      address.sun_path[0] = '\0';
    }
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
  }
  ~Listener() { close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  [[nodiscard]] bool Bound() const { return bound_; }
  std::string Receive() {
    char buffer[256];
    auto n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(ServiceNotifier, SendsEachStateAsOneDatagramToAPathOrAnAbstractName) {
  auto path =
      (std::filesystem::temp_directory_path() / ("quenlo-notify-" + std::to_string(getpid())))
          .string();
  std::filesystem::remove(path);
  for (const std::string& name : {path, "@quenlo-notify-" + std::to_string(getpid())}) {
    SCOPED_TRACE(name);
    Listener manager(name);
    ASSERT_TRUE(manager.Bound());
    ServiceNotifier notifier(name);
    EXPECT_TRUE(notifier.Notify("READY=1"));
    EXPECT_TRUE(notifier.Notify("STOPPING=1"));
    EXPECT_EQ(manager.Receive(), "READY=1");
    EXPECT_EQ(manager.Receive(), "STOPPING=1");
  }
  std::filesystem::remove(path);
}

TEST(ServiceNotifier, SendsNothingWithoutAUsableSocket) {
  for (const std::string& name :
       {std::string(), std::string("relative/path"), std::string("/nonexistent/quenlo/notify"),
        std::string(200, '/')}) {
    EXPECT_FALSE(ServiceNotifier(name).Notify("READY=1")) << name;
  }
}

}  // namespace
}  // namespace quenlo
