/*
 * Checks the framing functions against exact bytes, mostly by tables whose rows each hold one
 * input and its expected outcome. Nothing here opens a socket: requests are built in memory, and
 * replies are appended to a string and compared whole, so a change in field order or spacing fails
 * too. The Date line depends on the clock, so the table of heads cuts it out, and a separate test
 * matches its form and place.
 */
#include "http_protocol/response_framing.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace quenlo::http {
namespace {

// Versions are written as two digits, 11 for HTTP/1.1 and 10 for HTTP/1.0. An empty `connection`
// adds no field at all, so the head then relies on its version's default.
RequestHead requestHead(std::string method, int version, const std::string& connection = "") {
  RequestHead head;
  head.Method = std::move(method);
  head.Target = "/x";
  head.Version = version;
  if (!connection.empty()) {
    head.Fields.Add("Connection", connection);
  }
  return head;
}

TEST(ResponseFraming, KeepsOrClosesByVersionAndConnectionHeaders) {
  struct Row {
    int Version;
    const char* Asked;
    const char* Answered;
    bool FramedByClose;
    bool ShuttingDown;
    bool Closes;
  };
  // With nothing said, 11 stays open and 10 closes. The request's Connection is read as a list
  // without regard to case, so "keep-alive, Close" closes. A close from the response outweighs the
  // keep-alive of an HTTP/1.0 request, as the last row shows.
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
                 << row.Version << " asked=" << row.Asked << " answered=" << row.Answered);
    auto request = requestHead("GET", row.Version, row.Asked);
    Headers response;
    // An empty answer means the field is absent, which is not the same input as a Connection field
    // with an empty value.
    if (*row.Answered != '\0') {
      response.Set("Connection", row.Answered);
    }
    EXPECT_EQ(decideClose(request, response, row.FramedByClose, row.ShuttingDown), row.Closes);
  }
}

// The head with the Date line taken out.
std::string headWithoutDate(const ResponseHeadInput& in, ResponseFraming* framing = nullptr) {
  std::string out;
  auto f = appendResponseHead(out, in);
  if (framing != nullptr) {
    *framing = f;
  }
  // The pattern stops at the first carriage return, so it takes out one whole line and leaves the
  // blank line that ends the head.
  return std::regex_replace(out, std::regex("Date: [^\r]*\r\n"), "");
}

TEST(ResponseFraming, HeadsForCompleteFlushedAndBodilessReplies) {
  // ResponseHeadInput holds its request and fields by reference, so these objects must outlive the
  // table.
  Headers none;
  Headers json;
  json.Set("Content-Type", "application/json");
  Headers stream;
  stream.Set("Content-Type", "text/event-stream");
  // Kept in the HTTP/1.1 row, but dropped in the HTTP/1.0 row, where the end of the body is the
  // close itself.
  stream.Set("Connection", "keep-alive");
  Headers framed;  // fields of the handler's that the layer's framing contradicts
  framed.Add("Content-Length", "5");
  framed.Add("X-Kept", "yes");
  // The lower-case name checks that the chunked reply finds and drops this field whatever its
  // case.
  framed.Add("transfer-encoding", "gzip");
  framed.Add("Connection", "keep-alive");
  auto get11 = requestHead("GET", 11);
  auto get10 = requestHead("GET", 10);
  auto head11 = requestHead("HEAD", 11);
  struct Row {
    const char* Name;
    ResponseHeadInput In;
    std::string Expected;
    bool Chunked;
    bool CloseAfter;
  };
  // Rows without Complete stand for a flush while the handler still runs: the length is unknown,
  // so HTTP/1.1 gets chunks and HTTP/1.0 a close. The request built inside a row lives as long as
  // this array, because brace initialization of an aggregate extends it; in a std::vector the
  // reference would dangle.
  const Row table[] = {
      {"complete, sniffed",
       {.Request = get11, .Status = 200, .Fields = none, .Complete = true, .Body = "OK"},
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n\r\n",
       false,
       false},
      {"complete, declared type",
       {.Request = get11, .Status = 200, .Fields = json, .Complete = true, .Body = "{}\n"},
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 3\r\n\r\n",
       false,
       false},
      {"HEAD counts what it does not send",
       {.Request = head11, .Status = 200, .Fields = none, .Complete = true, .UnsentBodyLength = 2},
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n\r\n",
       false,
       false},
      {"flushed over HTTP/1.1 is chunked",
       {.Request = get11, .Status = 200, .Fields = stream, .Body = "a"},
       "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: "
       "keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n",
       true,
       false},
      {"flushed over HTTP/1.0 is framed by the close",
       {.Request = get10, .Status = 200, .Fields = stream, .Body = "a"},
       "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n",
       false,
       true},
      {"HTTP/1.0 keep-alive is said",
       {.Request = requestHead("GET", 10, "keep-alive"),
        .Status = 200,
        .Fields = none,
        .Complete = true},
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n",
       false,
       false},
      {"shutting down",
       {.Request = get11, .Status = 200, .Fields = none, .Complete = true, .ShuttingDown = true},
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       false,
       true},
      {"the layer closes",
       {.Request = get11, .Status = 400, .Fields = none, .Complete = true, .CloseRequested = true},
       "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       false,
       true},
      {"a chunked reply drops the handler's length and coding",
       {.Request = get11, .Status = 200, .Fields = framed, .Body = "a"},
       "HTTP/1.1 200 OK\r\nX-Kept: yes\r\nConnection: keep-alive\r\nContent-Type: text/plain; "
       "charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n",
       true,
       false},
      {"a closing reply drops the handler's Connection",
       {.Request = get11, .Status = 200, .Fields = framed, .Complete = true, .ShuttingDown = true},
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Kept: yes\r\ntransfer-encoding: "
       "gzip\r\nConnection: close\r\n\r\n",
       false,
       true},
      {"a status without a text of its own",
       {.Request = get10, .Status = 299, .Fields = none, .Complete = true, .Body = "<p>x"},
       "HTTP/1.1 299 \r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 4\r\n\r\n",
       false,
       true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Name);
    ResponseFraming framing;
    // Must come before the two checks below, since this call fills `framing`.
    EXPECT_EQ(headWithoutDate(row.In, &framing), row.Expected);
    EXPECT_EQ(framing.Chunked, row.Chunked);
    EXPECT_EQ(framing.CloseAfter, row.CloseAfter);
  }
}

// The head is appended, so bytes already in the buffer must survive in front of it.
TEST(ResponseFraming, HeadFollowsWhatIsAlreadyWritten) {
  auto request = requestHead("GET", 11);
  Headers none;
  std::string out = "earlier bytes";
  appendResponseHead(out, {.Request = request, .Status = 204, .Fields = none, .Complete = true});
  // regex_match has to cover the whole string, so a Content-Type or Content-Length on the 204
  // would fail here.
  EXPECT_TRUE(std::regex_match(
      out, std::regex("earlier bytesHTTP/1\\.1 204 No Content\r\nDate: [A-Z][a-z]{2}, [0-9]{2} "
                      "[A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT\r\n\r\n")))
      << out;
}

TEST(ResponseFraming, ChunksAndRefusals) {
  std::string out;
  // Chunk sizes are hexadecimal: 26 bytes give "1a", a length whose decimal and hexadecimal forms
  // differ.
  appendBodyPiece(out, std::string(26, 'x'), true);
  EXPECT_EQ(out, "1a\r\n" + std::string(26, 'x') + "\r\n");
  out.clear();
  // Empty data must add nothing, because a chunk of size zero would end the body early.
  appendBodyPiece(out, "", true);
  EXPECT_EQ(out, "");
  appendBodyPiece(out, "raw", false);
  EXPECT_EQ(out, "raw");
  // The refusal carries no Content-Length: its body ends where the connection closes.
  EXPECT_EQ(refusalReply(400, "invalid URL escape"),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
            "close\r\n\r\n400 Bad Request: invalid URL escape");
}

TEST(ResponseFraming, SniffsTheBodyPastLeadingWhiteSpace) {
  constexpr std::string_view kHtml = "text/html; charset=utf-8";
  constexpr std::string_view kText = "text/plain; charset=utf-8";
  // An empty or blank body counts as text, which agrees with the HEAD row above, whose Body is
  // empty. Markup needs a known opening: "<br" is enough even unfinished, while "<b>" stays text.
  // The strings are owned because the longest one is built at run time.
  const std::pair<std::string, std::string_view> table[] = {
      {"  <html>", kHtml},
      {"\t\n\f\r <!doctype html>", kHtml},
      {"\f<p>x", kHtml},
      {"<br", kHtml},
      {"<b>", kText},
      {"\v<p>", "application/octet-stream"},  // a vertical tab is no white space here
      {"", kText},
      {" \t ", kText},
      {"OK", kText},
      {std::string("\x01", 1), "application/octet-stream"},
      {"<p" + std::string(600, ' '), kText},
  };
  for (const auto& [body, type] : table) {
    // PrintToString escapes control bytes such as the form feed, so a failing row can be read in
    // the log.
    SCOPED_TRACE(testing::PrintToString(body));
    EXPECT_EQ(sniffContentType(body), type);
  }
}

}  // namespace
}  // namespace quenlo::http
