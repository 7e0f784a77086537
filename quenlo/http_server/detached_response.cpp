#include "http_server/detached_response.hpp"

#include <boost/asio/post.hpp>

#include "http_protocol/response_framing.hpp"
#include "http_server/server_state.hpp"

namespace quenlo::http {

namespace asio = boost::asio;

DetachedResponse::DetachedResponse(std::shared_ptr<ServerState> server,
                                   asio::ip::tcp::socket socket, Framing framing)
    : server_(std::move(server)), socket_(std::move(socket)), framing_(std::move(framing)) {
  server_->RegisterDetached(this, socket_.get_executor());
}

DetachedResponse::~DetachedResponse() { End(false); }

DetachedResponse::Clock::duration DetachedResponse::WriteTimeout() const {
  return server_->Options.WriteTimeout;
}

void DetachedResponse::AppendBodyPiece(std::string& out, std::string_view data) const {
  appendBodyPiece(out, data, framing_.Chunked);
}

void DetachedResponse::OnShutdown(std::function<void()> end) {
  onShutdown_ = std::move(end);
  if (server_->ShuttingDown.load()) {
    asio::post(socket_.get_executor(),
               [server = server_, self = this] { server->EndDetached(self); });
  }
}

void DetachedResponse::EndForShutdown() {
  if (auto end = std::exchange(onShutdown_, nullptr)) {
    end();
  }
}

void DetachedResponse::End(bool complete) {
  if (ended_) {
    return;
  }
  ended_ = true;
  onShutdown_ = nullptr;
  boost::system::error_code ignored;
  if (complete && framing_.Chunked && framing_.SendsBody) {
    socket_.write_some(asio::buffer(kLastChunk), ignored);
  }
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  const auto& observer = server_->Options.Observer;
  if (observer.ResponseDone) {
    observer.ResponseDone(framing_.Path, framing_.Status, Clock::now() - framing_.HeadRead, true);
  }
  if (observer.ConnectionClosed) {
    observer.ConnectionClosed();
  }
  server_->UnregisterDetached(this);
}

void ServerState::EndDetached(DetachedResponse* d) {
  {
    std::lock_guard lock(RegistryMutex);
    if (Detached.count(d) == 0) {
      return;
    }
  }
  // Only this thread ends `d`, so it stays registered until the call below.
  d->EndForShutdown();
}

}  // namespace quenlo::http
