#include "http/server.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "http/connection.hpp"
#include "http/server_state.hpp"
#include "util/errors.hpp"

namespace quenlo::http {
namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// During a shutdown, a connection that has not sent a whole request head this long after its
// acceptance is closed.
constexpr auto kNewConnectionGrace = std::chrono::seconds(5);

// The cores this process may run on (its affinity mask), at least one.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool PassingAcceptError(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec.value() == ENFILE ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted;
}

}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  std::shared_ptr<ServerState> state = std::make_shared<ServerState>();
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  std::size_t nextContext = 0;  // touched by the accepting thread only

  std::optional<tcp::acceptor> acceptor;  // on contexts[0]
  std::mutex serveMutex;
  std::promise<std::optional<unsigned short>> listening;
  std::shared_future<std::optional<unsigned short>> listeningFuture =
      listening.get_future().share();
  bool listeningSet = false;
  bool acceptStarted = false;
  std::promise<void> acceptEnded;
  std::shared_future<void> acceptEndedFuture = acceptEnded.get_future().share();

  // Tells WaitListening where the server listens, or that it never will; serveMutex held.
  void AnnounceListening(std::optional<unsigned short> port) {
    if (!listeningSet) {
      listeningSet = true;
      listening.set_value(port);
    }
  }

  asio::awaitable<error_code> AcceptLoop();
  void HandOver(tcp::socket socket);
  // On the accepting thread: takes what waits in the backlog, then stops listening.
  error_code AcceptBacklogAndClose();
  // One pass of the shutdown; true when no connection is left open or on its way.
  bool ShutdownPass();
};

asio::awaitable<error_code> Server::Impl::AcceptLoop() {
  auto self = shared_from_this();
  auto delay = std::chrono::milliseconds(5);
  asio::steady_timer pause(acceptor->get_executor());
  for (;;) {
    auto [ec, socket] = co_await acceptor->async_accept(kUseTuple);
    if (ec) {
      if (state->shuttingDown.load()) {
        co_return make_error_code(Errc::kServerClosed);
      }
      if (!PassingAcceptError(ec)) {
        co_return ec;
      }
      state->Diagnostic("http: Accept error: " + ec.message() + "; retrying in " +
                        std::to_string(delay.count()) + "ms");
      pause.expires_after(delay);
      co_await pause.async_wait(kUseTuple);
      delay = std::min<std::chrono::milliseconds>(delay * 2, std::chrono::seconds(1));
      continue;
    }
    delay = std::chrono::milliseconds(5);
    HandOver(std::move(socket));
  }
}

// Each io_context touches only its own sockets, so a connection is handed over as a bare
// descriptor and adopted on the thread that will serve it. Until it is registered there, it is
// counted as a hand-off, so that the shutdown cannot miss it.
void Server::Impl::HandOver(tcp::socket socket) {
  error_code ec;
  auto protocol = socket.local_endpoint(ec).protocol();
  auto fd = socket.release(ec);
  if (ec) {
    return;
  }
  auto& ctx = *contexts[nextContext++ % contexts.size()];
  state->handoffs.fetch_add(1);
  asio::post(ctx, [state = state, &ctx, protocol, fd] {
    error_code adopt;
    tcp::socket adopted(ctx);
    adopted.assign(protocol, fd, adopt);
    if (adopt) {
      ::close(fd);
      state->handoffs.fetch_sub(1);
      return;
    }
    adopted.set_option(tcp::no_delay(true), adopt);
    adopted.non_blocking(true, adopt);  // writes are tried at once before they wait
    auto connection = std::make_shared<Connection>(state, std::move(adopted));
    state->Register(connection);
    state->handoffs.fetch_sub(1);
    asio::co_spawn(
        ctx, Connection::Serve(connection),
        [state, remote = connection->Remote()](std::exception_ptr e) {
          if (!e) {
            return;
          }
          try {
            std::rethrow_exception(e);
          } catch (const std::exception& failure) {
            state->Diagnostic("http: connection from " + remote + " failed: " + failure.what());
          } catch (...) {
            state->Diagnostic("http: connection from " + remote + " failed");
          }
        });
  });
}

error_code Server::Impl::AcceptBacklogAndClose() {
  // Connections the kernel has completed are clients that sent, or are about to send, a
  // request: they are served like any new connection instead of being reset by the close.
  error_code ec;
  acceptor->non_blocking(true, ec);
  while (!ec) {
    tcp::socket socket(acceptor->get_executor());
    acceptor->accept(socket, ec);
    if (!ec) {
      HandOver(std::move(socket));
    }
  }
  error_code closeError;
  acceptor->close(closeError);
  return closeError;
}

bool Server::Impl::ShutdownPass() {
  std::lock_guard lock(state->registryMutex);
  if (state->connections.empty() && state->handoffs.load() == 0) {
    return true;
  }
  auto now = Clock::now();
  for (const auto& c : state->connections) {
    auto current = c->state.load();
    auto executor = c->Socket().get_executor();
    if (current == ConnectionState::kIdle) {
      if (c->state.compare_exchange_strong(current, ConnectionState::kClosing)) {
        asio::post(executor, [c] { c->CloseForShutdown(false); });
      }
    } else if (current == ConnectionState::kNew && now - c->accepted > kNewConnectionGrace) {
      if (c->state.compare_exchange_strong(current, ConnectionState::kClosing)) {
        asio::post(executor, [c] { c->CloseForShutdown(true); });
      }
    } else if (current == ConnectionState::kActive) {
      // Streams end on shutdown; everything else in flight runs on.
      asio::post(executor, [c] { c->EndStreamForShutdown(); });
    }
  }
  return false;
}

Server::Server(ServerOptions options, Handler handler) : impl_(std::make_shared<Impl>()) {
  impl_->state->options = std::move(options);
  impl_->state->handler = std::move(handler);
  unsigned n = impl_->state->options.threads;
  if (n == 0) {
    n = UsableCores();
  }
  for (unsigned i = 0; i < n; ++i) {
    // One thread per context, and no I/O object is used from another thread: the reactor needs
    // no locks. Posting from other threads (shutdown, broadcasts) stays safe.
    impl_->contexts.push_back(
        std::make_unique<asio::io_context>(BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO));
    impl_->guards.push_back(asio::make_work_guard(*impl_->contexts.back()));
  }
  for (unsigned i = 0; i < n; ++i) {
    impl_->threads.emplace_back([ctx = impl_->contexts[i].get()] { ctx->run(); });
  }
}

Server::~Server() {
  for (auto& ctx : impl_->contexts) {
    ctx->stop();
  }
  for (auto& t : impl_->threads) {
    t.join();
  }
  impl_->guards.clear();
  {
    std::lock_guard lock(impl_->state->registryMutex);
    impl_->state->connections.clear();
  }
  impl_->acceptor.reset();
  impl_->contexts.clear();
}

error_code Server::Serve() {
  auto& m = *impl_;
  error_code ec;
  {
    std::lock_guard lock(m.serveMutex);
    if (m.state->shuttingDown.load()) {
      m.AnnounceListening(std::nullopt);
      return make_error_code(Errc::kServerClosed);
    }
    auto address = asio::ip::make_address(m.state->options.address, ec);
    if (ec) {
      m.AnnounceListening(std::nullopt);
      return ec;
    }
    // The acceptor belongs to the first context and is opened on its thread.
    tcp::endpoint endpoint(address, m.state->options.port);
    std::promise<error_code> opened;
    asio::post(*m.contexts[0], [&m, &opened, endpoint] {
      error_code openError;
      m.acceptor.emplace(*m.contexts[0]);
      auto& a = *m.acceptor;
      if (!a.open(endpoint.protocol(), openError)) {
        a.set_option(tcp::acceptor::reuse_address(true), openError);
        if (endpoint.address().is_v6()) {
          a.set_option(asio::ip::v6_only(false), openError);
        }
        openError = {};
        if (!a.bind(endpoint, openError)) {
          a.listen(asio::socket_base::max_listen_connections, openError);
        }
      }
      if (openError) {
        m.acceptor.reset();
      }
      opened.set_value(openError);
    });
    ec = opened.get_future().get();
    if (ec) {
      m.AnnounceListening(std::nullopt);
      return ec;
    }
    m.AnnounceListening(m.acceptor->local_endpoint().port());
    m.acceptStarted = true;
  }
  std::promise<error_code> result;
  auto done = result.get_future();
  asio::co_spawn(*m.contexts[0], m.AcceptLoop(),
                 [&result, impl = impl_](std::exception_ptr e, error_code ec2) {
                   if (e) {
                     ec2 = asio::error::fault;
                   }
                   impl->acceptEnded.set_value();
                   result.set_value(ec2);
                 });
  return done.get();
}

std::optional<unsigned short> Server::WaitListening() { return impl_->listeningFuture.get(); }

error_code Server::Shutdown(Clock::time_point deadline) {
  auto& m = *impl_;
  error_code closeError;
  bool acceptRunning = false;
  {
    std::lock_guard lock(m.serveMutex);
    m.state->shuttingDown.store(true);
    acceptRunning = m.acceptStarted;
  }
  if (acceptRunning) {
    std::promise<error_code> closed;
    auto closedFuture = closed.get_future();
    asio::post(*m.contexts[0], [&] { closed.set_value(m.AcceptBacklogAndClose()); });
    closeError = closedFuture.get();
    m.acceptEndedFuture.wait();
  }
  std::mt19937 rng(std::random_device{}());
  auto interval = std::chrono::microseconds(1000);
  for (;;) {
    if (m.ShutdownPass()) {
      return closeError;
    }
    auto now = Clock::now();
    if (now >= deadline) {
      return make_error_code(Errc::kDeadlineExceeded);
    }
    auto jitter = std::chrono::microseconds(rng() % (interval.count() / 10 + 1));
    auto wait = std::min<Clock::duration>(interval + jitter, deadline - now);
    std::this_thread::sleep_for(wait);
    interval = std::min<std::chrono::microseconds>(interval * 2, std::chrono::milliseconds(500));
  }
}

std::size_t Server::OpenConnections() const {
  std::lock_guard lock(impl_->state->registryMutex);
  return impl_->state->connections.size() + impl_->state->handoffs.load();
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace quenlo::http
