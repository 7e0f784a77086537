// Exact, case-sensitive routing on cleaned paths, with 301 redirects and 404 replies.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "http_server/handler.hpp"

namespace quenlo::http {

class Router {
 public:
  void Handle(std::string path, Handler handler);
  boost::asio::awaitable<void> Serve(ResponseWriter& w, Request& r) const;
  // The router as a handler; the router must outlive it.
  [[nodiscard]] Handler AsHandler() const;

 private:
  // The handler of the request's route, or nullptr after answering a redirect or 404 itself.
  const Handler* Route(ResponseWriter& w, Request& r) const;

  // A server has a handful of routes: a list compared by length first costs less than hashing
  // the path.
  std::vector<std::pair<std::string, Handler>> routes_;
};

}  // namespace quenlo::http
