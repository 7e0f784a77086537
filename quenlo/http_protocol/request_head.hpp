// The head of a request: read from bytes as they arrive, then validated as a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http_protocol/headers.hpp"

namespace quenlo::http {

enum class BodyFraming { kNone, kLength, kChunked };

struct RequestHead {
  // As read.
  std::string Method;
  std::string Target;
  int Version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
  Headers Fields;

  // Derived by validateHead.
  std::string Path;      // percent-decoded, without the query
  std::string RawQuery;  // without "?"
  BodyFraming Framing = BodyFraming::kNone;
  std::uint64_t ContentLength = 0;
  bool ExpectContinue = false;

  // As views: a string's comparison with a literal would not look at the sizes first.
  [[nodiscard]] bool IsAsterisk() const { return std::string_view(Target) == "*"; }
  [[nodiscard]] bool IsHead() const { return std::string_view(Method) == "HEAD"; }
};

// Gives back what a large head took: its fields, target and query are empty after, its method,
// path and framing kept; small buffers stay for the next head.
void releaseHead(RequestHead& head);

// Why a request gets the layer's plain error reply instead of a handler.
struct HeadRefusal {
  int Status = 400;
  std::string_view Detail;  // may be empty
};

// Reads request heads, one after another, from the bytes of one connection. It never takes a
// byte past the head: the body belongs to whoever reads it.
class HeadReader {
 public:
  enum class Status { kNeedMore, kDone, kRefused };

  // `maxHeadBytes` bounds the request line and header fields together.
  explicit HeadReader(std::size_t maxHeadBytes);
  ~HeadReader();
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  // Begins a new head, read into `head`, which must outlive the reading.
  void Start(RequestHead& head);
  // Takes what it can of the front of `input`; returns how many bytes it took.
  std::size_t Feed(std::string_view input);
  [[nodiscard]] Status GetStatus() const { return status_; }
  [[nodiscard]] HeadRefusal Refusal() const { return refusal_; }

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;  // one allocation per connection, rebuilt in place per head
  std::size_t maxHeadBytes_;
  std::size_t scanned_ = 0;  // bytes at the front of the unread input already looked through
  Status status_ = Status::kNeedMore;
  HeadRefusal refusal_;
};

// Checks a complete head and derives its path, query and body framing; the refusal when the
// request must not reach a handler.
[[nodiscard]] std::optional<HeadRefusal> validateHead(RequestHead& head);

}  // namespace quenlo::http
