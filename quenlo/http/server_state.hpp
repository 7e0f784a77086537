// What the server shares with its connections: settings, the handler, the shutdown flag and the
// registry of open connections.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "http/server.hpp"

namespace quenlo::http {

class Connection;

struct ServerState {
  ServerOptions options;
  Handler handler;
  std::atomic<bool> shuttingDown{false};

  // Connections accepted and on their way to their io_context, not yet registered: the shutdown
  // waits for them as for registered ones.
  std::atomic<std::size_t> handoffs{0};

  mutable std::mutex registryMutex;
  std::unordered_set<std::shared_ptr<Connection>> connections;

  void Diagnostic(std::string_view line) const {
    if (options.diagnostics) {
      options.diagnostics(line);
    }
  }
  // A connection enters and leaves the registry from its own thread.
  void Register(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(registryMutex);
    connections.insert(c);
  }
  void Unregister(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(registryMutex);
    connections.erase(c);
  }
};

}  // namespace quenlo::http
