#include "http_protocol/request_head.hpp"

#include <algorithm>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <charconv>
#include <new>

#include "url/encoding.hpp"

namespace quenlo::http {
namespace beast = boost::beast;
using boost::system::error_code;

// Beast's parser for the head only; it keeps the fields in our own map, since Beast's own field
// storage throws on a field longer than 65,535 bytes, which is a legal header here.
struct HeadReader::Parser {
  class Beast final : public beast::http::basic_parser<true> {
   public:
    explicit Beast(RequestHead& head) : head_(head) {}

   private:
    void on_request_impl(beast::http::verb, beast::string_view method, beast::string_view target,
                         int version, error_code&) override {
      head_.Method.assign(method.data(), method.size());
      head_.Target.assign(target.data(), target.size());
      head_.Version = version;
    }
    void on_response_impl(int, beast::string_view, int, error_code& ec) override {
      ec = beast::http::error::bad_version;
    }
    void on_field_impl(beast::http::field, beast::string_view name, beast::string_view value,
                       error_code&) override {
      head_.Fields.Add(std::string_view(name.data(), name.size()),
                       std::string_view(value.data(), value.size()));
    }
    void on_header_impl(error_code&) override {}
    // The body is never fed to this parser.
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    std::size_t on_body_impl(beast::string_view body, error_code&) override { return body.size(); }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code&) override {
      return body.size();
    }
    void on_finish_impl(error_code&) override {}

    RequestHead& head_;
  };

  std::optional<Beast> Beast;
};

HeadReader::HeadReader(std::size_t maxHeadBytes)
    : parser_(std::make_unique<Parser>()), maxHeadBytes_(maxHeadBytes) {}

HeadReader::~HeadReader() = default;

void HeadReader::Start(RequestHead& head) {
  head.Method.clear();
  head.Target.clear();
  head.Version = 11;
  head.Fields.Clear();
  head.Path.clear();
  head.RawQuery.clear();
  head.Framing = BodyFraming::kNone;
  head.ContentLength = 0;
  head.ExpectContinue = false;
  auto& beast = parser_->Beast.emplace(head);
  // Feed hands over a whole head within the bound, so Beast's own limit never refuses first.
  beast.header_limit(static_cast<std::uint32_t>(maxHeadBytes_ + 1));
  beast.body_limit(boost::none);  // the body is never fed to it
  beast.eager(false);
  scanned_ = 0;
  status_ = Status::kNeedMore;
  refusal_ = {};
}

std::size_t HeadReader::Feed(std::string_view input) {
  if (status_ != Status::kNeedMore) {
    return 0;
  }
  auto refuse = [this](int status, std::string_view detail) {
    status_ = Status::kRefused;
    refusal_ = {status, detail};
    return std::size_t{0};
  };
  // Beast is handed a head only once it is whole. Given part of one, Beast checks its lines as
  // they come; given the rest later, it waits for the blank line first: a malformed head would
  // be refused or left waiting for the read limit depending on how it was split. A line ended by
  // a bare LF, which Beast would wait on for ever, is refused at once.
  std::size_t end = 0;
  for (auto i = input.find('\n', scanned_); i != std::string_view::npos;
       i = input.find('\n', i + 1)) {
    if (i == 0 || input[i - 1] != '\r') {
      return refuse(400, "malformed line ending");
    }
    if (i >= 3 && input.substr(i - 3, 4) == "\r\n\r\n") {
      end = i + 1;  // what follows is the body's
      break;
    }
  }
  if (end == 0) {
    scanned_ = input.size();
    return input.size() > maxHeadBytes_ ? refuse(431, {}) : 0;
  }
  if (end > maxHeadBytes_) {
    return refuse(431, {});
  }
  error_code ec;
  auto used = parser_->Beast->put(boost::asio::const_buffer(input.data(), end), ec);
  if (ec || !parser_->Beast->is_header_done()) {
    return refuse(ec == beast::http::error::header_limit ? 431 : 400, {});
  }
  status_ = Status::kDone;
  return used;
}

namespace {

// Each comma-separated element of every Content-Length field must be the same decimal number.
std::optional<std::uint64_t> contentLength(const Headers& fields) {
  std::optional<std::uint64_t> length;
  for (const auto& [name, value] : fields) {
    if (!equalsIgnoreCase(name, "Content-Length")) {
      continue;
    }
    std::string_view rest = value;
    for (;;) {
      auto comma = rest.find(',');
      auto element = trimBlanks(rest.substr(0, comma));
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(element.data(), element.data() + element.size(), n);
      if (element.empty() || ec != std::errc() || end != element.data() + element.size() ||
          (length && *length != n)) {
        return std::nullopt;
      }
      length = n;
      if (comma == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(comma + 1);
    }
  }
  return length;
}

// The last transfer coding named by all Transfer-Encoding fields together.
std::string_view lastCoding(const Headers& fields) {
  std::string_view last;
  for (const auto& [name, value] : fields) {
    if (!equalsIgnoreCase(name, "Transfer-Encoding")) {
      continue;
    }
    std::string_view rest = value;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      auto element = trimBlanks(rest.substr(0, comma));
      if (!element.empty()) {
        last = trimBlanks(element.substr(0, element.find(';')));
      }
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return last;
}

}  // namespace

namespace {

constexpr std::size_t kKeptTextBytes = 4096;

void release(std::string& text, bool keepContent) {
  if (!keepContent) {
    text.clear();
  }
  if (text.capacity() > kKeptTextBytes) {
    text.shrink_to_fit();
  }
}

}  // namespace

void releaseHead(RequestHead& head) {
  release(head.Target, false);
  release(head.RawQuery, false);
  head.Fields.Clear();
  release(head.Method, true);
  release(head.Path, true);
}

namespace {

// What the checks need of the fields, found in one pass: names are told apart by length before
// their letters are compared.
struct FramingFields {
  std::size_t Hosts = 0;
  bool Coding = false;                     // some Transfer-Encoding
  bool Length = false;                     // some Content-Length
  std::optional<std::string_view> Expect;  // the first
};

FramingFields framingFields(const Headers& fields) {
  constexpr std::string_view kHost = "Host";
  constexpr std::string_view kExpect = "Expect";
  constexpr std::string_view kLength = "Content-Length";
  constexpr std::string_view kCoding = "Transfer-Encoding";
  FramingFields found;
  for (const auto& [name, value] : fields) {
    switch (name.size()) {
      case kHost.size(): found.Hosts += equalsIgnoreCase(name, kHost) ? 1 : 0; break;
      case kExpect.size():
        if (!found.Expect && equalsIgnoreCase(name, kExpect)) {
          found.Expect = value;
        }
        break;
      case kLength.size(): found.Length = found.Length || equalsIgnoreCase(name, kLength); break;
      case kCoding.size(): found.Coding = found.Coding || equalsIgnoreCase(name, kCoding); break;
      default: break;
    }
  }
  return found;
}

}  // namespace

std::optional<HeadRefusal> validateHead(RequestHead& head) {
  if (head.Version != 10 && head.Version != 11) {
    return HeadRefusal{400, "unsupported protocol version"};
  }
  const auto fields = framingFields(head.Fields);
  if (head.Version == 11) {
    if (fields.Hosts == 0) {
      return HeadRefusal{400, "missing required Host header"};
    }
    if (fields.Hosts > 1) {
      return HeadRefusal{400, "too many Host headers"};
    }
  }
  if (fields.Coding && fields.Length) {
    return HeadRefusal{400, "both Content-Length and Transfer-Encoding"};
  }
  if (fields.Coding) {
    // Only a body whose last coding is chunked has a length of its own; anything else would
    // leave the end of the body, and so the start of the next request, to guesswork.
    if (!equalsIgnoreCase(lastCoding(head.Fields), "chunked")) {
      return HeadRefusal{400, "unsupported transfer encoding"};
    }
    head.Framing = BodyFraming::kChunked;
  } else if (fields.Length) {
    auto length = contentLength(head.Fields);
    if (!length) {
      return HeadRefusal{400, "invalid Content-Length"};
    }
    head.Framing = BodyFraming::kLength;
    head.ContentLength = *length;
  }
  if (fields.Expect) {
    head.ExpectContinue = head.Version >= 11 && equalsIgnoreCase(*fields.Expect, "100-continue");
  }
  if (head.IsAsterisk()) {
    return std::nullopt;
  }
  std::string_view target = head.Target;
  if (target.empty() || target.front() != '/') {
    auto scheme = target.find("://");
    if (scheme != std::string_view::npos && scheme > 0) {
      auto slash = target.find('/', scheme + 3);
      target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
    } else if (head.Method == "CONNECT") {
      target = {};
    } else {
      return HeadRefusal{400, "invalid request target"};
    }
  }
  auto q = target.find('?');
  if (q != std::string_view::npos) {
    head.RawQuery.assign(target.substr(q + 1));
  }
  auto decoded = url::percentDecode(target.substr(0, q), false);
  if (!decoded) {
    return HeadRefusal{400, "invalid URL escape"};
  }
  head.Path = std::move(*decoded);
  return std::nullopt;
}

}  // namespace quenlo::http
