// Exact, case-sensitive routing on cleaned paths, with 301 redirects and 404 replies.
#pragma once

#include <string>
#include <vector>

#include "http_server/handler.hpp"

namespace quenlo::http {

class Router {
 public:
  // A path's handler; a later one for the same path replaces it.
  void Handle(std::string path, Handler handler);
  void HandleAtOnce(std::string path, ImmediateHandler handler);
  boost::asio::awaitable<void> Serve(ResponseWriter& w, Request& r) const;
  // The handler of the request's route, or nullptr once the request is answered: by a redirect,
  // a 404, or the route's immediate handler.
  const Handler* Dispatch(ResponseWriter& w, Request& r) const;
  // The router as a handler, or as a server's dispatcher; the router must outlive either.
  [[nodiscard]] Handler AsHandler() const;
  [[nodiscard]] Dispatcher AsDispatcher() const;

 private:
  struct Route {
    std::string Path;
    Handler Waiting;          // set unless the route answers at once
    ImmediateHandler AtOnce;  // set when it does
  };
  Route& Entry(std::string path);

  // A server has a handful of routes: a list compared by length first costs less than hashing
  // the path.
  std::vector<Route> routes_;
};

}  // namespace quenlo::http
