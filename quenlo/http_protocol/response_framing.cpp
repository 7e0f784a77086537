#include "http_protocol/response_framing.hpp"

#include <charconv>
#include <cstring>
#include <optional>

#include "http_protocol/http_date.hpp"

namespace quenlo::http {

std::string_view statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

bool bodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

std::string_view sniffContentType(std::string_view body) {
  // Leading white space as the sniffing rules count it (a loop: find_first_not_of would look
  // each byte up in the set with a call of its own).
  std::size_t start = 0;
  while (start < body.size() &&
         (body[start] == '\t' || body[start] == '\n' || body[start] == '\f' ||
          body[start] == '\r' || body[start] == ' ')) {
    ++start;
  }
  auto rest = body.substr(start);
  auto startsWithIgnoreCase = [&](std::string_view prefix) {
    return rest.size() >= prefix.size() && equalsIgnoreCase(rest.substr(0, prefix.size()), prefix);
  };
  if (!rest.empty() && rest.front() == '<') {  // every tag below begins so
    for (auto tag : {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<BODY", "<A ", "<P>", "<BR"}) {
      if (startsWithIgnoreCase(tag)) {
        return "text/html; charset=utf-8";
      }
    }
  }
  for (unsigned char c : body.substr(0, 512)) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

namespace {

// Whether the connection closes, given the response's own Connection field.
bool closes(const RequestHead& request, std::optional<std::string_view> own, bool framedByClose,
            bool shuttingDown) {
  if (framedByClose || shuttingDown) {
    return true;
  }
  auto asked = request.Fields.Get("Connection");
  if (request.Version >= 11) {
    if (asked && hasToken(*asked, "close")) {
      return true;
    }
  } else if (!asked || !hasToken(*asked, "keep-alive")) {
    return true;
  }
  return own && hasToken(*own, "close");
}

// What the layer needs of the handler's fields, found in one pass.
struct OwnFields {
  bool ContentType = false;
  bool ContentLength = false;
  bool TransferEncoding = false;
  std::optional<std::string_view> Connection;  // the first
};

constexpr std::string_view kContentType = "Content-Type";
constexpr std::string_view kContentLength = "Content-Length";
constexpr std::string_view kTransferEncoding = "Transfer-Encoding";
constexpr std::string_view kConnection = "Connection";

OwnFields ownFields(const Headers& fields) {
  OwnFields own;
  for (const auto& [name, value] : fields) {
    own.ContentType = own.ContentType || equalsIgnoreCase(name, kContentType);
    own.ContentLength = own.ContentLength || equalsIgnoreCase(name, kContentLength);
    own.TransferEncoding = own.TransferEncoding || equalsIgnoreCase(name, kTransferEncoding);
    if (!own.Connection && equalsIgnoreCase(name, kConnection)) {
      own.Connection = value;
    }
  }
  return own;
}

// A number's decimal digits.
class Digits {
 public:
  template <typename Number>
  explicit Digits(Number n) : end_(std::to_chars(digits_, digits_ + sizeof digits_, n).ptr) {}
  [[nodiscard]] std::string_view Text() const {
    return {digits_, static_cast<std::size_t>(end_ - digits_)};
  }

 private:
  char digits_[20];  // enough for any 64-bit number, and a sign
  char* end_;
};

// The head is a few dozen small pieces: it is put together twice, once to add up their sizes and
// once to copy them into the room made for them, rather than appended one by one.
struct SizeCounter {
  std::size_t Size = 0;
  void Add(std::string_view piece) { Size += piece.size(); }
};

struct Copier {
  char* At;
  void Add(std::string_view piece) {
    if (!piece.empty()) {
      std::memcpy(At, piece.data(), piece.size());
      At += piece.size();
    }
  }
};

// Inlined into each pass, where the separators' sizes are constants.
template <typename Sink>
[[gnu::always_inline]] inline void addField(Sink& sink, std::string_view name,
                                            std::string_view value) {
  sink.Add(name);
  sink.Add(": ");
  sink.Add(value);
  sink.Add("\r\n");
}

}  // namespace

bool decideClose(const RequestHead& request, const Headers& response, bool framedByClose,
                 bool shuttingDown) {
  return closes(request, response.Get(kConnection), framedByClose, shuttingDown);
}

ResponseFraming appendResponseHead(std::string& out, const ResponseHeadInput& in) {
  const bool http11 = in.Request.Version >= 11;
  const bool head = in.Request.IsHead();
  const auto own = ownFields(in.Fields);
  const bool hasBody = bodyAllowed(in.Status);
  std::string_view contentType;
  if (hasBody && !own.ContentType && (!in.Body.empty() || in.UnsentBodyLength > 0)) {
    contentType = sniffContentType(in.Body);
  }
  ResponseFraming framing;
  std::optional<std::size_t> contentLength;
  bool dropLength = false;
  bool framedByClose = false;
  if (in.Complete) {
    if (hasBody && !own.ContentLength && !own.TransferEncoding) {
      contentLength = in.UnsentBodyLength + in.Body.size();
    }
  } else if (hasBody && !head) {
    dropLength = true;
    framing.Chunked = http11;
    framedByClose = !http11;
  }
  framing.CloseAfter =
      in.CloseRequested || closes(in.Request, own.Connection, framedByClose, in.ShuttingDown);
  std::string_view connection;
  if (framing.CloseAfter) {
    connection = http11 ? "close" : "";
  } else if (!http11) {
    connection = "keep-alive";
  }
  const bool dropConnection = framing.CloseAfter || !http11;
  auto kept = [&](std::string_view name) {
    return !((dropLength && equalsIgnoreCase(name, kContentLength)) ||
             (framing.Chunked && equalsIgnoreCase(name, kTransferEncoding)) ||
             (dropConnection && equalsIgnoreCase(name, kConnection)));
  };
  Digits status(in.Status);
  Digits length(contentLength.value_or(0));
  const auto date = httpDate();

  auto put = [&](auto& sink) {
    sink.Add("HTTP/1.1 ");
    sink.Add(status.Text());
    sink.Add(" ");
    sink.Add(statusText(in.Status));
    sink.Add("\r\n");
    for (const auto& [name, value] : in.Fields) {
      if (kept(name)) {
        addField(sink, name, value);
      }
    }
    if (!contentType.empty()) {
      addField(sink, kContentType, contentType);
    }
    if (contentLength) {
      addField(sink, kContentLength, length.Text());
    }
    if (framing.Chunked) {
      addField(sink, kTransferEncoding, "chunked");
    }
    if (!connection.empty()) {
      addField(sink, kConnection, connection);
    }
    addField(sink, "Date", date);
    sink.Add("\r\n");
  };
  SizeCounter counter;
  put(counter);
  auto at = out.size();
  out.resize(at + counter.Size);
  Copier copier{out.data() + at};
  put(copier);
  return framing;
}

void appendBodyPiece(std::string& out, std::string_view data, bool chunked) {
  if (data.empty()) {
    return;
  }
  if (chunked) {
    char size[20];
    auto end = std::to_chars(size, size + sizeof size, data.size(), 16).ptr;
    out.append(size, end);
    out += "\r\n";
    out += data;
    out += "\r\n";
  } else {
    out += data;
  }
}

std::string refusalReply(int status, std::string_view detail) {
  std::string text = std::to_string(status) + " " + std::string(statusText(status));
  std::string reply = "HTTP/1.1 " + text +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n" +
                      text;
  if (!detail.empty()) {
    reply += ": ";
    reply += detail;
  }
  return reply;
}

}  // namespace quenlo::http
