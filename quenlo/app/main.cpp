// quenlo: start-up, routes, signals and the graceful shutdown.
#include <pthread.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "app/clock_watch.hpp"
#include "app/request_metrics.hpp"
#include "app/routes.hpp"
#include "handlers/metrics_handler.hpp"
#include "http_server/router.hpp"
#include "http_server/server.hpp"
#include "log/logger.hpp"
#include "names/zone_resolver.hpp"
#include "stdio/stdio_server.hpp"
#include "streams/sse_manager.hpp"
#include "util/errors.hpp"
#include "util/service_notify.hpp"

namespace {

constexpr std::string_view kAddress = ":8080";
constexpr unsigned short kPort = 8080;
constexpr auto kShutdownDeadline = std::chrono::seconds(5);
// How long the last records may take to reach standard output before the process ends anyway.
constexpr auto kFinalOutputLimit = std::chrono::seconds(1);

// Every thread inherits this mask, so SIGINT and SIGTERM reach only the thread that unblocks
// them again: the one that waits for them.
void blockStopSignals(int how) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(how, &set, nullptr);
}

constexpr std::string_view kUsage =
    "Usage: quenlo [--stdio | --help | --version]\n"
    "  (no argument)  serve HTTP on port 8080: /health, /mcp/v1/submit, /sse, /mcp, /metrics\n"
    "  --stdio        speak MCP over standard input and output, one JSON-RPC message a line;\n"
    "                 records go to standard error\n"
    "  --help         print this and exit\n"
    "  --version      print the version and exit\n";

int serveHttp();

// MCP for a host that starts the server itself: records on standard error, standard output
// for the protocol alone.
int serveMcpOverStdio() {
  using namespace quenlo;
  // Before the logger's thread starts, so that the stop signals reach only the read loop.
  blockStopSignals(SIG_BLOCK);
  std::signal(SIGPIPE, SIG_IGN);
  static log::Logger& logger = *new log::Logger(STDERR_FILENO);
  log::setDefaultLogger(&logger);
  auto status = serveStdio();
  logger.Flush(kFinalOutputLimit);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    return serveHttp();
  }
  std::string_view argument = argv[1];
  if (argc == 2 && argument == "--stdio") {
    return serveMcpOverStdio();
  }
  if (argc == 2 && argument == "--help") {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    std::printf("quenlo %s\n", QUENLO_VERSION);
    return 0;
  }
  std::fprintf(stderr, "quenlo: unknown argument '%s'; see quenlo --help\n",
               argc == 2 ? argv[1] : argv[2]);
  return 2;
}

namespace {

int serveHttp() {
  using namespace quenlo;
  blockStopSignals(SIG_BLOCK);
  // A reader that closed standard output must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Read before any thread starts.
  const auto serviceManager = ServiceNotifier::FromEnvironment();
  // Never destroyed: the writer thread may still be blocked on standard output at exit.
  static log::Logger& logger = *new log::Logger(STDOUT_FILENO);
  log::setDefaultLogger(&logger);
  logger.Info("Quenlo 启动");
  // A time service owes its callers word of a clock that nothing disciplines.
  ClockWatch clockWatch;
  auto exitNow = [](int status) {
    logger.Flush(kFinalOutputLimit);
    std::_Exit(status);
  };

  // Built before the first request, which would otherwise wait for it.
  names::prepareZoneNames();
  auto sseManager = NewSSEManager();
  http::Router router;
  registerRoutes(router, sseManager);

  http::raiseOpenFileLimit();
  // One signal is taken; later ones stay queued in the set and have no effect. A signal that
  // came during start-up is pending and is taken here too. Made before the server, which may
  // take every descriptor that is left.
  boost::asio::io_context signalContext(1);
  std::optional<boost::asio::signal_set> quit;
  try {
    quit.emplace(signalContext, SIGINT, SIGTERM);
  } catch (const boost::system::system_error& e) {
    logger.Error("服务器启动失败", {log::text("error", e.code().message())});
    exitNow(1);
  }
  quit->async_wait([](const boost::system::error_code&, int) {});

  http::ServerOptions options;
  options.Port = kPort;
  options.Diagnostics = [](std::string_view line) { logger.Diagnostic(line); };
  options.Observer = requestMetrics();
  http::Server srv(options, router.AsDispatcher());
  setServingThreads(srv.IoThreads());

  std::thread listener([&srv, exitNow] {
    logger.Info("Quenlo 启动成功", {log::text("address", kAddress)});
    auto ec = srv.Serve();
    if (ec && ec != Errc::kServerClosed) {
      logger.Error("服务器启动失败", {log::text("error", "listen tcp " + std::string(kAddress) +
                                                             ": " + ec.message())});
      exitNow(1);
    }
  });

  // Under systemd (Type=notify), `systemctl start` returns once the port is open.
  if (srv.WaitListening()) {
    serviceManager.Notify("READY=1");
  }

  blockStopSignals(SIG_UNBLOCK);
  signalContext.run_one();

  logger.Info("Quenlo 正在关闭...");
  serviceManager.Notify("STOPPING=1");
  auto ec = srv.Shutdown(std::chrono::steady_clock::now() + kShutdownDeadline);
  if (ec) {
    logger.Error("服务器关闭失败", {log::text("error", ec.message())});
    exitNow(1);
  }
  logger.Info("Quenlo 已安全关闭");
  listener.join();
  logger.Flush(kFinalOutputLimit);
  return 0;
}

}  // namespace
