// Framing of responses as pure functions: status text, header block, chunks, keep or close.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "http_protocol/headers.hpp"
#include "http_protocol/request_head.hpp"

namespace quenlo::http {

[[nodiscard]] std::string_view statusText(int status);
[[nodiscard]] bool bodyAllowed(int status);
// A content type for a handler that declared none, from the first bytes of the body.
[[nodiscard]] std::string_view sniffContentType(std::string_view body);

// Whether the connection closes after this response: the response is framed by the close, a
// shutdown has begun, or either side asked for it.
[[nodiscard]] bool decideClose(const RequestHead& request, const Headers& response,
                               bool framedByClose, bool shuttingDown);

struct ResponseHeadInput {
  const RequestHead& Request;
  int Status = 200;
  const Headers& Fields;             // the handler's own; left as they are
  bool Complete = false;             // the handler has returned, so the whole body is known
  std::string_view Body = {};        // buffered body bytes so far
  std::size_t UnsentBodyLength = 0;  // written to a reply that carries no body (HEAD)
  bool ShuttingDown = false;
  bool CloseRequested = false;  // the layer closes after this response, whatever was asked
};

struct ResponseFraming {
  bool Chunked = false;     // the body goes out in chunks, ended by the last chunk
  bool CloseAfter = false;  // the connection closes once the response is complete
};

// Appends the status line and header block. Fields the layer derives (Content-Type by sniffing,
// Content-Length, Transfer-Encoding, Connection, Date) follow the handler's own and replace those
// of the handler's that they contradict.
ResponseFraming appendResponseHead(std::string& out, const ResponseHeadInput& in);

// Appends `data` as one chunk, or as it is when the body is not chunked; nothing for no data.
void appendBodyPiece(std::string& out, std::string_view data, bool chunked);
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

// The layer's own bare reply to a request that never reached a handler; it closes.
[[nodiscard]] std::string refusalReply(int status, std::string_view detail);

}  // namespace quenlo::http
