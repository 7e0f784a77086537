// quenlo: start-up, routes, signals and the graceful shutdown.
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "http/router.hpp"
#include "http/server.hpp"
#include "log/logger.hpp"
#include "service/routes.hpp"
#include "service/sse_manager.hpp"
#include "util/errors.hpp"

namespace {

constexpr std::string_view kAddress = ":8080";
constexpr unsigned short kPort = 8080;
constexpr auto kShutdownDeadline = std::chrono::seconds(5);

}  // namespace

int main() {
  using namespace quenlo;
  static log::Logger logger(STDOUT_FILENO);
  log::SetDefault(&logger);
  logger.Info("Quenlo 启动");

  auto sseManager = NewSSEManager();
  http::Router router;
  RegisterRoutes(router, sseManager);

  http::RaiseOpenFileLimit();
  http::ServerOptions options;
  options.port = kPort;
  options.diagnostics = [](std::string_view line) { logger.Diagnostic(line); };
  http::Server srv(options, router.AsHandler());

  std::thread listener([&srv] {
    logger.Info("Quenlo 启动成功", {log::Text("address", kAddress)});
    auto ec = srv.Serve();
    if (ec && ec != Error::kServerClosed) {
      logger.Error("服务器启动失败", {log::Text("error", "listen tcp " + std::string(kAddress) +
                                                             ": " + ec.message())});
      std::_Exit(1);
    }
  });

  // One signal is taken; later ones stay queued in the set and have no effect.
  boost::asio::io_context signalContext(1);
  boost::asio::signal_set quit(signalContext, SIGINT, SIGTERM);
  quit.async_wait([](const boost::system::error_code&, int) {});
  signalContext.run_one();

  logger.Info("Quenlo 正在关闭...");
  auto ec = srv.Shutdown(std::chrono::steady_clock::now() + kShutdownDeadline);
  if (ec) {
    logger.Error("服务器关闭失败", {log::Text("error", ec.message())});
    std::_Exit(1);
  }
  logger.Info("Quenlo 已安全关闭");
  listener.join();
  return 0;
}
