// What the server shares with its connections: settings, the handler, the shutdown flag and the
// registry of open connections.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "http_server/server.hpp"

namespace quenlo::http {

class Connection;

struct ServerState {
  ServerOptions Options;
  Handler RequestHandler;
  std::atomic<bool> ShuttingDown{false};

  // Connections accepted and on their way to their io_context, not yet registered: the shutdown
  // waits for them as for registered ones.
  std::atomic<std::size_t> Handoffs{0};

  mutable std::mutex RegistryMutex;
  std::unordered_set<std::shared_ptr<Connection>> Connections;

  void Diagnostic(std::string_view line) const {
    if (Options.Diagnostics) {
      Options.Diagnostics(line);
    }
  }
  // A connection enters and leaves the registry from its own thread.
  void Register(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(RegistryMutex);
    Connections.insert(c);
  }
  void Unregister(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(RegistryMutex);
    Connections.erase(c);
  }
};

}  // namespace quenlo::http
