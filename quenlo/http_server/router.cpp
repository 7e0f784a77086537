/*
 * Answers a request or finds who will: an unclean path is redirected, a clean one is compared with
 * the routes in turn, and no match gives a 404. Dispatch writes those replies and runs immediate
 * handlers itself, so its caller has only a waiting handler left to run. Serve does that for
 * callers that need a coroutine.
 */
#include "http_server/router.hpp"

#include "http_protocol/path.hpp"

namespace quenlo::http {
namespace {

constexpr std::string_view kNotFound = "404 page not found";

void redirect(ResponseWriter& w, const Request& r, const std::string& cleaned) {
  std::string location = escapePath(cleaned);
  if (r.HasQuery()) {
    location.push_back('?');
    location.append(r.RawQuery());
  }
  auto& h = w.Header();
  h.Set("Location", location);
  bool get = r.Method() == "GET";
  if (get || r.Method() == "HEAD") {
    h.Set("Content-Type", "text/html; charset=utf-8");
  }
  w.WriteHeader(301);
  if (get) {
    w.Write("<a href=\"" + htmlEscape(location) + "\">Moved Permanently</a>.\n\n");
  }
}

}  // namespace

Router::Route& Router::Entry(std::string path) {
  for (auto& route : routes_) {
    if (route.Path == path) {
      return route;
    }
  }
  // Growth may move the routes, so this reference, like a pointer from Dispatch, holds only until
  // another path is added.
  return routes_.emplace_back(
      Route{.Path = std::move(path), .Waiting = nullptr, .AtOnce = nullptr});
}

void Router::Handle(std::string path, Handler handler) {
  auto& route = Entry(std::move(path));
  route.Waiting = std::move(handler);
  // Dispatch tries AtOnce first, so one left here would hide the new handler.
  route.AtOnce = nullptr;
}

void Router::HandleAtOnce(std::string path, ImmediateHandler handler) {
  auto& route = Entry(std::move(path));
  route.AtOnce = std::move(handler);
  route.Waiting = nullptr;
}

const Handler* Router::Dispatch(ResponseWriter& w, Request& r) const {
  if (r.Method() != "CONNECT" && !isCleanPath(r.Path())) {
    auto cleaned = cleanPath(r.Path());
    // Redirects only when cleaning changed the path, or the client would be sent back to the same
    // place.
    if (cleaned != r.Path()) {
      redirect(w, r, cleaned);
      return nullptr;
    }
  }
  for (const auto& route : routes_) {
    if (route.Path == r.Path()) {
      if (route.AtOnce) {
        route.AtOnce(w, r);
        return nullptr;
      }
      return &route.Waiting;
    }
  }
  replyError(w, 404, kNotFound);
  return nullptr;
}

namespace {

boost::asio::awaitable<void> answered() { co_return; }

}  // namespace

boost::asio::awaitable<void> Router::Serve(ResponseWriter& w, Request& r) const {
  // The matched handler's own coroutine is handed back as it is: no frame of the router's
  // stands between the connection and the handler.
  const auto* handler = Dispatch(w, r);
  // On nullptr the reply is already written, so the caller gets a coroutine that finishes without
  // touching it.
  return handler != nullptr ? (*handler)(w, r) : answered();
}

Handler Router::AsHandler() const {
  return [this](ResponseWriter& w, Request& r) { return Serve(w, r); };
}

Dispatcher Router::AsDispatcher() const {
  return [this](ResponseWriter& w, Request& r) { return Dispatch(w, r); };
}

}  // namespace quenlo::http
