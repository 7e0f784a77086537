#include "streams/sse_manager.hpp"

namespace quenlo {

bool MessageQueue::TrySend(std::string message) {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || messages_.size() >= kCapacity) {
      return false;
    }
    messages_.push_back(std::move(message));
    size_.store(messages_.size(), std::memory_order_release);
    waker = waker_;
  }
  if (waker) {
    waker();
  }
  return true;
}

std::optional<std::string> MessageQueue::TryReceive() {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) {
    return std::nullopt;
  }
  auto message = std::move(messages_.front());
  messages_.pop_front();
  size_.store(messages_.size(), std::memory_order_release);
  return message;
}

// Asked by a stream after each message's wake-up: no lock. A message that has just come shows in
// the next look, which its own wake-up makes.
bool MessageQueue::Empty() const { return size_.load(std::memory_order_acquire) == 0; }

std::size_t MessageQueue::Size() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

void MessageQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  messages_.clear();
  size_.store(0, std::memory_order_release);
  waker_ = nullptr;
}

bool MessageQueue::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void MessageQueue::SetWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  if (!closed_) {
    waker_ = std::move(waker);
  }
}

std::shared_ptr<SSEClient> SSEManager::AddClient(const std::string& id) {
  std::lock_guard lock(mutex);
  auto client = std::make_shared<SSEClient>();
  client->ID = id;
  // The key views the client's own ID, so an entry replaced goes with the client it names.
  clients.erase(id);
  clients.emplace(client->ID, client);
  return client;
}

void SSEManager::RemoveClient(const std::string& id) {
  std::lock_guard lock(mutex);
  auto it = clients.find(id);
  if (it == clients.end()) {
    return;
  }
  it->second->Channel.Close();
  clients.erase(it);
}

void SSEManager::Broadcast(std::string_view message) {
  // Queues are closed only under this lock, so every queue seen here is open.
  std::lock_guard lock(mutex);
  for (auto& [id, client] : clients) {
    (void)client->Channel.TrySend(std::string(message));
  }
}

std::size_t SSEManager::ClientCount() const {
  std::lock_guard lock(mutex);
  return clients.size();
}

std::shared_ptr<SSEClient> SSEManager::Find(const std::string& id) const {
  std::lock_guard lock(mutex);
  auto it = clients.find(id);
  return it == clients.end() ? nullptr : it->second;
}

std::shared_ptr<SSEManager> NewSSEManager() { return std::make_shared<SSEManager>(); }

}  // namespace quenlo
