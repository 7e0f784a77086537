#include "http_server/server.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "http_server/connection.hpp"
#include "http_server/server_state.hpp"
#include "util/descriptors.hpp"
#include "util/errors.hpp"

namespace quenlo::http {
namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// Connections taken at one readiness of the listener before other work of its thread runs.
constexpr int kAcceptBatch = 32;

// The cores this process may run on (its affinity mask), at least one.
unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// What Asio's reactor holds on Linux: the epoll descriptor, its eventfd and its timerfd.
constexpr long kDescriptorsPerReactor = 3;

// Descriptors this process may still open: the soft limit less those open now; -1 when unknown.
long freeDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return -1;
  }
  auto open = openDescriptors();
  return open ? static_cast<long>(limit.rlim_cur) - *open : -1;
}

// Failures of one connection or of the moment, after which accepting goes on: a shortage of
// descriptors or memory, and the new connection's own network errors, which accept(2) on Linux
// reports and says to retry like EAGAIN. Anything else is the listener's own failure.
bool passingAcceptError(const error_code& ec) {
  if (ec.category() != boost::system::system_category()) {
    return false;
  }
  switch (ec.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH: return true;
    default: return false;
  }
}

// Runs as a handler of `ctx`: nothing may escape it, or run() would take the thread, and with
// it the process, down. Whatever cannot be set up closes the descriptor and is reported.
void adoptConnection(const std::shared_ptr<ServerState>& state, asio::io_context& ctx,
                     tcp::socket::protocol_type protocol, int fd,
                     const tcp::endpoint& peer) noexcept {
  struct HandedOff {
    ServerState& State;
    ~HandedOff() { State.Handoffs.fetch_sub(1); }
  } handedOff{*state};
  try {
    tcp::socket adopted(ctx);
    error_code ec;
    adopted.assign(protocol, fd, ec);
    if (ec) {
      ::close(fd);
      state->Diagnostic("http: could not take a connection: " + ec.message());
      return;
    }
    // From here on the socket owns the descriptor and closes it on every way out.
    adopted.set_option(tcp::no_delay(true), ec);
    adopted.non_blocking(true, ec);  // writes are tried at once before they wait
    auto connection = std::make_shared<Connection>(state, std::move(adopted), peer);
    state->Register(connection);
    if (const auto& opened = state->Options.Observer.ConnectionOpened) {
      opened();
    }
    struct Unregistered {
      ServerState& State;
      std::shared_ptr<Connection>* Pending;
      ~Unregistered() {
        if (Pending != nullptr) {
          State.Unregister(*Pending);
        }
      }
    } ifNotServed{*state, &connection};
    asio::co_spawn(
        ctx, Connection::Serve(connection),
        [state, peer = connection->Peer()](const std::exception_ptr& e) {
          if (!e) {
            return;
          }
          auto remote = Connection::Describe(peer);
          try {
            std::rethrow_exception(e);
          } catch (const std::exception& failure) {
            state->Diagnostic("http: connection from " + remote + " failed: " + failure.what());
          } catch (...) {
            state->Diagnostic("http: connection from " + remote + " failed");
          }
        });
    ifNotServed.Pending = nullptr;
  } catch (const std::exception& e) {
    state->Diagnostic(std::string("http: could not take a connection: ") + e.what());
  }
}

}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  std::shared_ptr<ServerState> State = std::make_shared<ServerState>();
  std::vector<std::unique_ptr<asio::io_context>> Contexts;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> Guards;
  std::vector<std::thread> Threads;
  std::size_t NextContext = 0;  // touched by the accepting thread only
  error_code ReactorError;      // why not even one context could be made

  std::optional<tcp::acceptor> Acceptor;            // on contexts[0]
  tcp::socket::protocol_type Protocol = tcp::v6();  // the listener's, and its connections'

  std::mutex ServeMutex;
  std::promise<std::optional<unsigned short>> Listening;
  std::shared_future<std::optional<unsigned short>> ListeningFuture =
      Listening.get_future().share();
  bool ListeningSet = false;
  bool AcceptStarted = false;
  std::promise<void> AcceptEnded;
  std::shared_future<void> AcceptEndedFuture = AcceptEnded.get_future().share();

  // Tells WaitListening where the server listens, or that it never will; serveMutex held.
  void AnnounceListening(std::optional<unsigned short> port) {
    if (!ListeningSet) {
      ListeningSet = true;
      Listening.set_value(port);
    }
  }

  asio::awaitable<error_code> AcceptLoop();
  // Takes one connection from the backlog and hands it over: false when the backlog is empty.
  boost::system::result<bool> AcceptOne();
  void HandOver(int fd, const tcp::endpoint& peer);
  // On the accepting thread: takes what waits in the backlog, then stops listening.
  error_code AcceptBacklogAndClose();
  // One pass of the shutdown; true when no connection is left open or on its way.
  bool ShutdownPass();
};

// Connections are taken with accept4(2), a batch at a time, once the listener is readable: no
// socket object, no registration with this thread's reactor and no look at the addresses beyond
// what accept4 reports, for a connection that another thread may serve.
asio::awaitable<error_code> Server::Impl::AcceptLoop() {
  auto self = shared_from_this();
  auto delay = std::chrono::milliseconds(5);
  asio::steady_timer pause(Acceptor->get_executor());
  for (;;) {
    auto [waited] = co_await Acceptor->async_wait(tcp::acceptor::wait_read, kUseTuple);
    error_code ec = waited;
    for (int taken = 0; !ec && taken < kAcceptBatch; ++taken) {
      auto accepted = AcceptOne();
      if (!accepted) {
        ec = accepted.error();
      } else if (!*accepted) {
        break;  // the backlog is empty
      } else {
        delay = std::chrono::milliseconds(5);
      }
    }
    if (!ec) {
      continue;
    }
    if (State->ShuttingDown.load()) {
      co_return make_error_code(Errc::kServerClosed);
    }
    if (!passingAcceptError(ec)) {
      co_return ec;
    }
    if (const auto& retried = State->Options.Observer.AcceptRetried) {
      retried();
    }
    State->Diagnostic("http: Accept error: " + ec.message() + "; retrying in " +
                      std::to_string(delay.count()) + "ms");
    pause.expires_after(delay);
    co_await pause.async_wait(kUseTuple);
    delay = std::min<std::chrono::milliseconds>(delay * 2, std::chrono::seconds(1));
  }
}

boost::system::result<bool> Server::Impl::AcceptOne() {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  int fd = -1;
  do {
    length = sizeof peer;
    fd = ::accept4(Acceptor->native_handle(), reinterpret_cast<sockaddr*>(&peer), &length,
                   SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return false;
    }
    return {boost::system::in_place_error, errno, boost::system::system_category()};
  }
  if (const auto& fault = State->Options.TestHooks.AcceptFault) {
    if (auto injected = fault()) {
      ::close(fd);
      return {boost::system::in_place_error, injected};
    }
  }
  tcp::endpoint endpoint;
  if (length <= endpoint.capacity()) {
    std::memcpy(endpoint.data(), &peer, length);
    endpoint.resize(length);
  }
  HandOver(fd, endpoint);
  return true;
}

// Each io_context touches only its own sockets, so a connection is handed over as a bare
// descriptor and adopted on the thread that will serve it. Until it is registered there, it is
// counted as a hand-off, so that the shutdown cannot miss it.
void Server::Impl::HandOver(int fd, const tcp::endpoint& peer) {
  auto& ctx = *Contexts[NextContext++ % Contexts.size()];
  State->Handoffs.fetch_add(1);
  try {
    asio::post(ctx, [state = State, &ctx, protocol = Protocol, fd, peer] {
      adoptConnection(state, ctx, protocol, fd, peer);
    });
  } catch (const std::exception& e) {
    ::close(fd);
    State->Handoffs.fetch_sub(1);
    State->Diagnostic(std::string("http: could not hand a connection over: ") + e.what());
  }
}

error_code Server::Impl::AcceptBacklogAndClose() {
  // Connections the kernel has completed are clients that sent, or are about to send, a
  // request: they are served like any new connection instead of being reset by the close.
  for (;;) {
    auto accepted = AcceptOne();
    if (!accepted || !*accepted) {
      break;
    }
  }
  error_code closeError;
  Acceptor->close(closeError);
  return closeError;
}

bool Server::Impl::ShutdownPass() {
  std::lock_guard lock(State->RegistryMutex);
  if (State->Connections.empty() && State->Detached.empty() && State->Handoffs.load() == 0) {
    return true;
  }
  auto now = Clock::now();
  for (const auto& c : State->Connections) {
    c->StepShutdown(now);
  }
  for (const auto& [detached, executor] : State->Detached) {
    asio::post(executor, [state = State, d = detached] { state->EndDetached(d); });
  }
  return false;
}

Server::Server(ServerOptions options, Handler handler)
    : Server(std::move(options), dispatchAllTo(std::move(handler))) {}

Server::Server(ServerOptions options, Dispatcher dispatcher) : impl_(std::make_shared<Impl>()) {
  impl_->State->Options = std::move(options);
  impl_->State->Dispatch = std::move(dispatcher);
  unsigned n = impl_->State->Options.Threads;
  if (n == 0) {
    n = usableCores();
  }
  // Reactors may take at most half of the descriptors still free, so that a low limit on a
  // many-core host leaves room for the listener and the connections: fewer threads serve then.
  auto free = freeDescriptors();
  auto leaveOut = [&](unsigned made, const std::string& why) {
    impl_->State->Diagnostic("http: serving on " + std::to_string(made) + " of " +
                             std::to_string(n) + " threads: " + why);
  };
  for (unsigned i = 0; i < n; ++i) {
    if (i > 0 && free >= 0 && static_cast<long>(i + 1) * kDescriptorsPerReactor > free / 2) {
      leaveOut(i, "too few file descriptors (" + std::to_string(free) + " free)");
      break;
    }
    // One thread per context, and no I/O object is used from another thread: the reactor needs
    // no locks. Posting from other threads (shutdown, broadcasts) stays safe.
    auto ctx = std::make_unique<asio::io_context>(BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO);
    // Asio makes a context's reactor with its first I/O object. Made here, it cannot fail
    // later inside a handler, where the failure would end the process.
    try {
      asio::steady_timer probe(*ctx);
    } catch (const boost::system::system_error& e) {
      impl_->ReactorError = e.code();
      leaveOut(i, e.code().message());
      break;
    }
    impl_->Contexts.push_back(std::move(ctx));
    impl_->Guards.push_back(asio::make_work_guard(*impl_->Contexts.back()));
  }
  for (auto& ctx : impl_->Contexts) {
    impl_->Threads.emplace_back([ctx = ctx.get()] { ctx->run(); });
  }
}

Server::~Server() {
  for (auto& ctx : impl_->Contexts) {
    ctx->stop();
  }
  for (auto& t : impl_->Threads) {
    t.join();
  }
  impl_->Guards.clear();
  {
    std::lock_guard lock(impl_->State->RegistryMutex);
    impl_->State->Connections.clear();
  }
  impl_->Acceptor.reset();
  impl_->Contexts.clear();
}

error_code Server::Serve() {
  auto& m = *impl_;
  error_code ec;
  {
    std::lock_guard lock(m.ServeMutex);
    if (m.State->ShuttingDown.load()) {
      m.AnnounceListening(std::nullopt);
      return make_error_code(Errc::kServerClosed);
    }
    if (m.Contexts.empty()) {
      m.AnnounceListening(std::nullopt);
      return m.ReactorError;
    }
    auto address = asio::ip::make_address(m.State->Options.Address, ec);
    if (ec) {
      m.AnnounceListening(std::nullopt);
      return ec;
    }
    // The acceptor belongs to the first context and is opened on its thread.
    tcp::endpoint endpoint(address, m.State->Options.Port);
    std::promise<error_code> opened;
    asio::post(*m.Contexts[0], [&m, &opened, endpoint] {
      error_code openError;
      try {
        m.Acceptor.emplace(*m.Contexts[0]);
        auto& a = *m.Acceptor;
        if (!a.open(endpoint.protocol(), openError)) {
          a.set_option(tcp::acceptor::reuse_address(true), openError);
          if (endpoint.address().is_v6()) {
            a.set_option(asio::ip::v6_only(false), openError);
          }
          openError = {};
          if (!a.bind(endpoint, openError)) {
            a.listen(asio::socket_base::max_listen_connections, openError);
          }
          // Connections are taken until accept4 reports an empty backlog, never waiting.
          if (!openError) {
            a.non_blocking(true, openError);
          }
        }
      } catch (const std::bad_alloc&) {
        openError = make_error_code(boost::system::errc::not_enough_memory);
      }
      if (openError) {
        m.Acceptor.reset();
      }
      opened.set_value(openError);
    });
    ec = opened.get_future().get();
    if (ec) {
      m.AnnounceListening(std::nullopt);
      return ec;
    }
    m.Protocol = endpoint.protocol();
    m.AnnounceListening(m.Acceptor->local_endpoint().port());
    m.AcceptStarted = true;
  }
  std::promise<error_code> result;
  auto done = result.get_future();
  asio::co_spawn(*m.Contexts[0], m.AcceptLoop(),
                 [&result, impl = impl_](const std::exception_ptr& e, error_code ec2) {
                   if (e) {
                     ec2 = asio::error::fault;
                   }
                   impl->AcceptEnded.set_value();
                   result.set_value(ec2);
                 });
  return done.get();
}

std::optional<unsigned short> Server::WaitListening() { return impl_->ListeningFuture.get(); }

error_code Server::Shutdown(Clock::time_point deadline) {
  auto& m = *impl_;
  error_code closeError;
  bool acceptRunning = false;
  {
    std::lock_guard lock(m.ServeMutex);
    m.State->ShuttingDown.store(true);
    acceptRunning = m.AcceptStarted;
  }
  if (acceptRunning) {
    std::promise<error_code> closed;
    auto closedFuture = closed.get_future();
    asio::post(*m.Contexts[0], [&] { closed.set_value(m.AcceptBacklogAndClose()); });
    closeError = closedFuture.get();
    m.AcceptEndedFuture.wait();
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

std::size_t Server::IoThreads() const { return impl_->Threads.size(); }

std::size_t Server::OpenConnections() const {
  std::lock_guard lock(impl_->State->RegistryMutex);
  return impl_->State->Connections.size() + impl_->State->Detached.size() +
         impl_->State->Handoffs.load();
}

void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace quenlo::http
