// Readiness and stopping, told to the service manager (systemd's Type=notify) in its datagram
// protocol: one "KEY=VALUE" text sent to the AF_UNIX socket that $NOTIFY_SOCKET names.
#pragma once

#include <string>
#include <string_view>

namespace quenlo {

class ServiceNotifier {
 public:
  // The socket named by $NOTIFY_SOCKET; read once, before any thread starts. Unset: nothing is
  // ever sent.
  [[nodiscard]] static ServiceNotifier FromEnvironment();
  // A path, or "@name" for the abstract namespace.
  explicit ServiceNotifier(std::string socket) : socket_(std::move(socket)) {}

  // Sends `state` ("READY=1", "STOPPING=1"); false when it could not be sent. Never blocks.
  bool Notify(std::string_view state) const;

 private:
  std::string socket_;
};

}  // namespace quenlo
