// The registry of connected event-stream clients, each with a bounded message queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenlo {

// A bounded first-in first-out queue of byte strings that can be closed once. Safe for several
// producers and one consumer; closing drops what is still queued and never waits.
class MessageQueue {
 public:
  static constexpr std::size_t kCapacity = 100;

  // False when the queue is full or closed; the message is then dropped.
  bool TrySend(std::string message);
  std::optional<std::string> TryReceive();
  [[nodiscard]] bool Empty() const;
  [[nodiscard]] std::size_t Size() const;
  void Close();
  [[nodiscard]] bool Closed() const;
  // Called after each accepted message, outside the queue's lock; cleared by Close.
  void SetWaker(std::function<void()> waker);

 private:
  mutable std::mutex mutex_;
  std::list<std::string> messages_;   // holds no memory while empty, unlike a deque
  std::atomic<std::size_t> size_{0};  // of messages_, written under mutex_
  bool closed_ = false;
  std::function<void()> waker_;
};

struct SSEClient {
  std::string ID;
  MessageQueue Channel;
};

class SSEManager {
 public:
  // Registers a fresh client under `id`, replacing (without closing) any client there.
  std::shared_ptr<SSEClient> AddClient(const std::string& id);
  // Closes the client's queue and deletes its entry; nothing when `id` is not registered.
  void RemoveClient(const std::string& id);
  // Puts `message` on every registered client's queue without waiting; a full queue drops it.
  void Broadcast(std::string_view message);

  [[nodiscard]] std::size_t ClientCount() const;
  [[nodiscard]] std::shared_ptr<SSEClient> Find(const std::string& id) const;

 private:
  // Keyed by a view of each client's ID: one copy of the ID per client.
  std::unordered_map<std::string_view, std::shared_ptr<SSEClient>> clients;
  mutable std::mutex mutex;
};

std::shared_ptr<SSEManager> NewSSEManager();

}  // namespace quenlo
