// Reads the request envelope from a body given piece by piece, stopping at the end of the
// first JSON value.
#pragma once

#include <boost/system/result.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "envelope/mcp_request.hpp"

namespace quenlo {

class EnvelopeReader {
 public:
  // The first value may take at most this many bytes of the body; bytes after it never count.
  static constexpr std::size_t kMaxValueBytes = 1048576;

  enum class Status { kNeedMore, kDone, kRefused };

  EnvelopeReader();
  ~EnvelopeReader();
  EnvelopeReader(const EnvelopeReader&) = delete;
  EnvelopeReader& operator=(const EnvelopeReader&) = delete;

  // Feeds the next piece of the body. Once kDone or kRefused is returned, further pieces are
  // never examined.
  Status Write(std::string_view piece);
  // Marks the end of the body: a value not complete by now is refused.
  Status Finish();
  // Marks a failed read of the body, with the reader's failure text.
  void Fail(std::string text);

  [[nodiscard]] const std::string& Failure() const;
  // The envelope read; meaningful after kDone.
  [[nodiscard]] MCPRequest& Request();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole body at once (tests, fuzzing): the envelope, or the text of the refusal.
[[nodiscard]] boost::system::result<MCPRequest, std::string> readEnvelope(std::string_view body);

}  // namespace quenlo
