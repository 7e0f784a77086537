// What the server shares with its connections: settings, the dispatcher, the shutdown flag and the
// registry of open connections.
#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "http_server/server.hpp"

namespace quenlo::http {

class Connection;
class DetachedResponse;

struct ServerState {
  ServerOptions Options;
  Dispatcher Dispatch;
  std::atomic<bool> ShuttingDown{false};

  // Connections accepted and on their way to their io_context, not yet registered: the shutdown
  // waits for them as for registered ones.
  std::atomic<std::size_t> Handoffs{0};

  mutable std::mutex RegistryMutex;
  std::unordered_set<std::shared_ptr<Connection>> Connections;
  // Responses taken out of their connections' cycles, with the executor of each one's socket.
  std::unordered_map<DetachedResponse*, boost::asio::any_io_executor> Detached;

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
  // A detached response enters and leaves from its socket's thread as well.
  void RegisterDetached(DetachedResponse* d, const boost::asio::any_io_executor& ex) {
    std::lock_guard lock(RegistryMutex);
    Detached.emplace(d, ex);
  }
  void UnregisterDetached(DetachedResponse* d) {
    std::lock_guard lock(RegistryMutex);
    Detached.erase(d);
  }
  // On `d`'s thread: ends it for the shutdown when it is still registered, and so alive.
  void EndDetached(DetachedResponse* d);
};

}  // namespace quenlo::http
