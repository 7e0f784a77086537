/*
 * Decodes a request body one state at a time, so that input may stop at any byte and go on in a
 * later call. Start picks the first state from the framing, and Decode then moves through size
 * line, data and trailers, or through one counted run. What must survive between calls lives in
 * members, above all remaining_, which first collects the hex size and then counts down the data.
 * The error category at the top gives the failures their texts.
 */
#include "http_protocol/body_decoder.hpp"

#include <algorithm>

#include "util/hex.hpp"

namespace quenlo::http {
namespace {

// A chunk-size line (size and extensions) and the trailer section are bounded: neither carries
// anything this server uses.
constexpr std::size_t kMaxChunkLine = 4096;
constexpr std::size_t kMaxTrailerBytes = std::size_t{64} * 1024;

class Category final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "http.body"; }
  std::string message(int ev) const override {
    switch (static_cast<BodyError>(ev)) {
      case BodyError::kBadChunk: return "bad chunk";
      case BodyError::kChunkTooLarge: return "chunk size too large";
      case BodyError::kLineTooLong: return "chunk line too long";
      case BodyError::kPartialMessage: return "partial message";
    }
    return "unknown body error";
  }
};

}  // namespace

const boost::system::error_category& bodyErrorCategory() {
  // One shared instance, since error codes compare equal only when their categories match.
  static const Category kCategory;
  return kCategory;
}

// Resets all progress, so one decoder can serve body after body. contentLength matters only for
// kLength.
void BodyDecoder::Start(BodyFraming framing, std::uint64_t contentLength) {
  remaining_ = 0;
  sizeDigits_ = 0;
  lineBytes_ = 0;
  trailerBytes_ = 0;
  trailerLineEmpty_ = true;
  switch (framing) {
    case BodyFraming::kNone: state_ = State::kDone; break;
    case BodyFraming::kLength:
      remaining_ = contentLength;
      // A zero length is done at once; otherwise Done would stay false until some further byte
      // arrived.
      state_ = contentLength == 0 ? State::kDone : State::kLength;
      break;
    case BodyFraming::kChunked: state_ = State::kSize; break;
  }
}

boost::system::result<std::size_t> BodyDecoder::Decode(std::string_view input, std::string& out) {
  std::size_t i = 0;
  auto fail = [](BodyError e) { return boost::system::result<std::size_t>(make_error_code(e)); };
  while (i < input.size() && state_ != State::kDone) {
    char c = input[i];
    switch (state_) {
      case State::kLength:
      case State::kData: {
        // The minimum is taken in 64 bits before narrowing, so a huge remaining_ cannot be cut
        // short. With 5 remaining and "helloGET /" as input, n is 5 and "GET /" is left.
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, input.size() - i));
        out.append(input.substr(i, n));
        i += n;
        remaining_ -= n;
        if (remaining_ == 0) {
          state_ = state_ == State::kLength ? State::kDone : State::kDataReturn;
        }
        continue;
      }
      case State::kSize: {
        int digit = util::hexDigitValue(c);
        if (digit >= 0) {
          // Another digit shifts by four bits, so the top four must still be free. For 1 followed
          // by sixteen zeros, the value is 2^60 after sixteen digits and the seventeenth is
          // refused.
          if (remaining_ > (UINT64_MAX >> 4)) {
            return fail(BodyError::kChunkTooLarge);
          }
          remaining_ = remaining_ << 4 | static_cast<std::uint64_t>(digit);
          // Counting digits tells a size of 0 from a missing one, as remaining_ is zero in both
          // cases.
          ++sizeDigits_;
        } else if (sizeDigits_ > 0 && c == '\r') {
          state_ = State::kSizeLineFeed;
        } else if (sizeDigits_ > 0 && (c == ';' || c == ' ' || c == '\t')) {
          state_ = State::kExtension;
        } else {
          return fail(BodyError::kBadChunk);  // no digits yet, or a byte no size line holds
        }
        break;
      }
      case State::kExtension:
        if (c == '\r') {
          state_ = State::kSizeLineFeed;
        } else if (c == '\n' || c == '\0') {
          return fail(BodyError::kBadChunk);
        }
        break;
      case State::kSizeLineFeed:
        if (c != '\n') {
          return fail(BodyError::kBadChunk);
        }
        sizeDigits_ = 0;
        lineBytes_ = 0;
        // Any spelling of zero, such as 00, marks the last chunk. Otherwise remaining_ is kept as
        // the count of data bytes.
        state_ = remaining_ == 0 ? State::kTrailer : State::kData;
        ++i;
        continue;
      case State::kDataReturn:
        if (c != '\r') {
          return fail(BodyError::kBadChunk);
        }
        state_ = State::kDataLineFeed;
        ++i;
        continue;
      case State::kDataLineFeed:
        if (c != '\n') {
          return fail(BodyError::kBadChunk);
        }
        // remaining_ has reached zero by now, so the next size builds up from a clean start.
        state_ = State::kSize;
        ++i;
        continue;
      case State::kTrailer:
        if (c == '\r') {
          state_ = State::kTrailerLineFeed;
        } else if (c == '\n' || c == '\0') {
          return fail(BodyError::kBadChunk);
        } else {
          trailerLineEmpty_ = false;
        }
        // The total runs across all trailer lines and is not reset between them, so many short
        // lines are bounded too.
        if (++trailerBytes_ > kMaxTrailerBytes) {
          return fail(BodyError::kLineTooLong);
        }
        ++i;
        continue;
      case State::kTrailerLineFeed:
        if (c != '\n') {
          return fail(BodyError::kBadChunk);
        }
        // A CR as the first byte of a line makes it the empty line that ends the body.
        state_ = trailerLineEmpty_ ? State::kDone : State::kTrailer;
        trailerLineEmpty_ = true;
        ++i;
        continue;
      case State::kDone: break;
    }
    // Only the chunk-size line (size, extensions, CR) gets here.
    if (++lineBytes_ > kMaxChunkLine) {
      return fail(BodyError::kLineTooLong);
    }
    ++i;
  }
  // Running out of input is no error: the caller tells a finished body from an unfinished one with
  // Done.
  return i;
}

}  // namespace quenlo::http
