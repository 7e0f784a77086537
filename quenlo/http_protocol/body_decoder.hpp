// Decodes a request body, framed by Content-Length or chunked, from bytes as they arrive.
#pragma once

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "http_protocol/request_head.hpp"

namespace quenlo::http {

enum class BodyError {
  kBadChunk = 1,    // chunk framing that does not follow the grammar
  kChunkTooLarge,   // a chunk size beyond 64 bits
  kLineTooLong,     // a chunk-size line or trailer field past its bound
  kPartialMessage,  // the connection ended inside the body
};

const boost::system::error_category& bodyErrorCategory();
inline boost::system::error_code make_error_code(BodyError e) {
  return {static_cast<int>(e), bodyErrorCategory()};
}

class BodyDecoder {
 public:
  void Start(BodyFraming framing, std::uint64_t contentLength);

  // Takes bytes from the front of `input` and appends the body bytes among them to `out`;
  // returns how many bytes it took. Stops at the end of the body, leaving what follows. On a
  // framing error, what was appended before it stays; the body is then broken for good.
  [[nodiscard]] boost::system::result<std::size_t> Decode(std::string_view input, std::string& out);

  [[nodiscard]] bool Done() const { return state_ == State::kDone; }

 private:
  enum class State {
    kSize,             // hex digits of a chunk size
    kExtension,        // after the size, up to CR
    kSizeLineFeed,     // LF of the chunk-size line
    kData,             // chunk data
    kDataReturn,       // CR after chunk data
    kDataLineFeed,     // LF after chunk data
    kTrailer,          // a trailer field line, or the empty line that ends the body
    kTrailerLineFeed,  // LF of a trailer line
    kLength,           // a body framed by Content-Length
    kDone,
  };

  State state_ = State::kDone;
  std::uint64_t remaining_ = 0;  // bytes of the chunk or of the framed body
  int sizeDigits_ = 0;
  std::size_t lineBytes_ = 0;     // of the chunk-size line or of the trailer line so far
  std::size_t trailerBytes_ = 0;  // of all trailer lines
  bool trailerLineEmpty_ = true;
};

}  // namespace quenlo::http

template <>
struct boost::system::is_error_code_enum<quenlo::http::BodyError> : std::true_type {};
