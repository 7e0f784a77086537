/*
 * Checks how replies are delimited on the wire and when a connection must close after one. Two
 * tests walk tables of inputs, one against DecideClose alone, the other against the head text and
 * flags that AppendResponseHead yields. The last test covers chunk framing, the reply sent for a
 * refused request and content type sniffing. Expected heads are compared as whole strings, so
 * field order and spelling matter as well as values.
 */
#include "http/response_framing.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace quenlo::http {
namespace {

// Leaves out the Connection field when the argument is empty, so that a row can stand for a client
// that sent no such field.
RequestHead Request(std::string method, int version, std::string connection = "") {
  RequestHead head;
  head.method = std::move(method);
  head.target = "/x";
  head.version = version;
  if (!connection.empty()) {
    head.fields.Add("Connection", connection);
  }
  return head;
}

TEST(ResponseFraming, KeepsOrClosesByVersionAndConnectionHeaders) {
  struct Row {
    int version;
    const char* asked;
    const char* answered;
    bool framedByClose;
    bool shuttingDown;
    bool closes;
  };
  // HTTP/1.1 (11) stays open by default and HTTP/1.0 (10) closes unless the client asked for
  // keep-alive. A close token on either side, a body ended by the close, or a shutdown overrides
  // that. "keep-alive, Close" shows that the value is read as a list and without regard to case.
  const Row table[] = {
      {11, "", "", false, false, false},
      {11, "close", "", false, false, true},
      {11, "keep-alive, Close", "", false, false, true},
      {11, "", "close", false, false, true},
      {11, "", "", true, false, true},
      {11, "", "", false, true, true},
      {10, "", "", false, false, true},
      {10, "keep-alive", "", false, false, false},
      {10, "Keep-Alive", "close", false, false, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message()
                 << row.version << " asked=" << row.asked << " answered=" << row.answered);
    auto request = Request("GET", row.version, row.asked);
    Headers response;
    // An empty string means the handler set no Connection field, which differs from a field with
    // an empty value.
    if (*row.answered != '\0') {
      response.Set("Connection", row.answered);
    }
    EXPECT_EQ(DecideClose(request, response, row.framedByClose, row.shuttingDown), row.closes);
  }
}

// The head with the Date line taken out.
std::string HeadWithoutDate(const ResponseHeadInput& in, ResponseFraming* framing = nullptr) {
  std::string out;
  auto f = AppendResponseHead(out, in);
  if (framing != nullptr) {
    *framing = f;
  }
  // The date changes from run to run, so its whole line goes, CRLF included, and the rest can be
  // compared exactly.
  return std::regex_replace(out, std::regex("Date: [^\r]*\r\n"), "");
}

TEST(ResponseFraming, HeadsForCompleteFlushedAndBodilessReplies) {
  Headers none;
  Headers json;
  json.Set("Content-Type", "application/json");
  Headers stream;
  stream.Set("Content-Type", "text/event-stream");
  stream.Set("Connection", "keep-alive");
  auto get11 = Request("GET", 11);
  auto get10 = Request("GET", 10);
  auto head11 = Request("HEAD", 11);
  struct Row {
    const char* name;
    ResponseHeadInput in;
    std::string expected;
    bool chunked;
    bool closeAfter;
  };
  // A complete reply gets a Content-Length, such as 3 for "{}" and its newline, and an empty one
  // gets no sniffed type. A reply flushed before its end has no known length: HTTP/1.1 uses
  // chunks, while HTTP/1.0 relies on the close, so the handler's own keep-alive is dropped from
  // the head.
  const Row table[] = {
      {"complete, sniffed",
       {.request = get11, .status = 200, .fields = none, .complete = true, .body = "OK"},
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n\r\n",
       false,
       false},
      {"complete, declared type",
       {.request = get11, .status = 200, .fields = json, .complete = true, .body = "{}\n"},
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 3\r\n\r\n",
       false,
       false},
      {"HEAD counts what it does not send",
       {.request = head11, .status = 200, .fields = none, .complete = true, .unsentBodyLength = 2},
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n\r\n",
       false,
       false},
      {"flushed over HTTP/1.1 is chunked",
       {.request = get11, .status = 200, .fields = stream, .body = "a"},
       "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: "
       "keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n",
       true,
       false},
      {"flushed over HTTP/1.0 is framed by the close",
       {.request = get10, .status = 200, .fields = stream, .body = "a"},
       "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n",
       false,
       true},
      {"HTTP/1.0 keep-alive is said",
       {.request = Request("GET", 10, "keep-alive"),
        .status = 200,
        .fields = none,
        .complete = true},
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n",
       false,
       false},
      {"shutting down",
       {.request = get11, .status = 200, .fields = none, .complete = true, .shuttingDown = true},
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       false,
       true},
      {"the layer closes",
       {.request = get11, .status = 400, .fields = none, .complete = true, .closeRequested = true},
       "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       false,
       true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    ResponseFraming framing;
    // This call also fills framing, so it has to come before the two checks of the flags.
    EXPECT_EQ(HeadWithoutDate(row.in, &framing), row.expected);
    EXPECT_EQ(framing.chunked, row.chunked);
    EXPECT_EQ(framing.closeAfter, row.closeAfter);
  }
}

TEST(ResponseFraming, ChunksAndRefusals) {
  std::string out;
  // The size line is in hexadecimal without padding: 26 bytes give 1a.
  AppendBodyPiece(out, std::string(26, 'x'), true);
  EXPECT_EQ(out, "1a\r\n" + std::string(26, 'x') + "\r\n");
  out.clear();
  // An empty piece must write nothing, because a chunk of size zero would end the body early.
  AppendBodyPiece(out, "", true);
  EXPECT_EQ(out, "");
  AppendBodyPiece(out, "raw", false);
  EXPECT_EQ(out, "raw");
  // The refusal carries no Content-Length; its Connection: close tells the client that the text
  // ends with the connection.
  EXPECT_EQ(RefusalReply(400, "invalid URL escape"),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
            "close\r\n\r\n400 Bad Request: invalid URL escape");
  EXPECT_EQ(SniffContentType("  <html>"), "text/html; charset=utf-8");
  // The byte 0x01 does not occur in plain text, so the content counts as binary.
  EXPECT_EQ(SniffContentType(std::string("\x01", 1)), "application/octet-stream");
}

}  // namespace
}  // namespace quenlo::http
