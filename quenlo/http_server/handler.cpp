#include "http_server/handler.hpp"

#include <execinfo.h>

#include <cstdlib>

namespace quenlo::http {

RequestAbort::RequestAbort(const std::string& reason) : std::runtime_error(reason) {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, n);
  if (symbols == nullptr) {
    return;
  }
  constexpr std::size_t kMaxStack = std::size_t{64} * 1024;
  for (int i = 0; i < n && stack_.size() < kMaxStack; ++i) {
    stack_ += symbols[i];
    stack_.push_back('\n');
  }
  std::free(symbols);
  if (stack_.size() > kMaxStack) {
    stack_.resize(kMaxStack);
  }
}

Dispatcher dispatchAllTo(Handler handler) {
  return [handler = std::move(handler)](ResponseWriter&, Request&) { return &handler; };
}

void replyError(ResponseWriter& w, int status, std::string_view message) {
  auto& h = w.Header();
  h.Del("Content-Length");
  h.Set("Content-Type", "text/plain; charset=utf-8");
  h.Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  std::string body(message);
  body.push_back('\n');
  w.Write(body);
}

}  // namespace quenlo::http
