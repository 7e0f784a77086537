/*
 * Drives the HTTP server over loopback sockets with a raw client and checks its replies,
 * connection handling, time limits, shutdown and behaviour when accept fails. The fixture
 * registers small handlers on a router, a test starts a server from that router, and the handlers
 * report back through atomics because they run on the server's threads while the test runs on its
 * own. Some tests depend on timing: short sleeps let a request reach its handler before the next
 * step. Test hooks hold or fail chosen points inside the server, and the descriptor limit test
 * forks a child so that the lowered limit does not touch the test process.
 */
#include "http_server/server.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http_server/router.hpp"
#include "testing/raw_client.hpp"
#include "util/descriptors.hpp"
#include "util/errors.hpp"

namespace quenlo::http {
namespace {

using namespace quenlo::testing;
namespace asio = boost::asio;

// Suspends the calling coroutine and leaves its I/O thread free for other connections, unlike
// std::this_thread::sleep_for, which would hold the thread. The timer lives in the coroutine
// frame, so it lasts until the wait is over.
asio::awaitable<void> sleep(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

void ok(ResponseWriter& w, Request&) { w.Write("OK"); }

// Echoes the whole body it reads.
asio::awaitable<void> echo(ResponseWriter& w, Request& r) {
  std::string body;
  for (;;) {
    // Each call yields one piece of the body or an error. The data is appended before End is
    // looked at, because the last piece may carry bytes too.
    auto piece = co_await r.ReadBody();
    if (!piece) {
      // A body that cannot be read is answered with 400 and the reason, and what was gathered so
      // far is not echoed.
      replyError(w, 400, piece.error().message());
      co_return;
    }
    body += piece->Data;
    if (piece->End) {
      break;
    }
  }
  w.Write(body);
}

// Sends "a", flushes, then "b".
asio::awaitable<void> streamed(ResponseWriter& w, Request&) {
  // The flush between the two writes sends the head before the full length is known, so the reply
  // cannot carry a Content-Length. FlushedResponsesAreChunkedOrCloseDelimited checks how each HTTP
  // version then marks the end.
  w.Header().Set("Content-Type", "text/event-stream");
  w.Write("a");
  (void)co_await w.Flush();
  w.Write("b");
}

class ServerTest : public ::testing::Test {
 protected:
  // The handlers that capture `this` are coroutine lambdas: the captured pointer sits in the
  // closure and not in the coroutine frame, so the closure must outlive each request it serves.
  ServerTest() {
    router_.HandleAtOnce("/health", ok);
    // Gives the same answer as /health but as a coroutine, so a test can compare the two kinds of
    // route. The co_return is what makes the lambda a coroutine.
    router_.Handle("/waiting-health", [](ResponseWriter& w, Request& r) -> asio::awaitable<void> {
      ok(w, r);
      co_return;
    });
    router_.Handle("/echo", echo);
    router_.Handle("/stream", streamed);
    // Finishes twice with a write in between. "dropped" must not reach the client, and the second
    // Finish must not report an error either; the sum in finishesFailed_ covers both results. The
    // handler count goes up last, so a count of 1 means both results are in.
    router_.Handle("/finish", [this](ResponseWriter& w, Request&) -> asio::awaitable<void> {
      w.Write("whole");
      auto first = co_await w.Finish();
      w.Write("dropped");
      auto again = co_await w.Finish();
      finishesFailed_ += int{first.failed()} + int{again.failed()};
      ++finishedHandlers_;
    });
    router_.Handle("/flush-finish", [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
      w.Write("a");
      (void)co_await w.Flush();
      w.Write("b");
      (void)co_await w.Finish();
    });
    router_.Handle("/slow", [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
      co_await sleep(300ms);
      w.Write("slow");
    });
    router_.Handle("/late", [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
      co_await sleep(700ms);  // past the 400 ms write limit
      w.Write("late");
    });
    // Like /late, but the handler sends the reply itself and so sees the error that the expired
    // write limit causes.
    router_.Handle("/late-finish", [this](ResponseWriter& w, Request&) -> asio::awaitable<void> {
      co_await sleep(700ms);
      w.Write("late");
      lateFinishFailed_ = (co_await w.Finish()).failed();
    });
    router_.Handle("/abort", [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
      w.Write("partial");
      throw RequestAbort("random source failed");
      // Never reached, yet needed: without a coroutine keyword the lambda would be a plain
      // function that throws when called, not when awaited, and /abort would test the same thing
      // as /abort-at-once.
      co_return;
    });
    router_.HandleAtOnce("/abort-at-once", [](ResponseWriter& w, Request&) {
      w.Write("partial");
      throw RequestAbort("random source failed");
    });
    router_.Handle("/wait-cancel", [this](ResponseWriter&, Request& r) -> asio::awaitable<void> {
      co_await r.WaitCancelled();
      cancelled_ = true;
    });
    router_.Handle("/stream-forever",
                   [this](ResponseWriter& w, Request& r) -> asio::awaitable<void> {
                     // Asks for the cancellation to fire at shutdown as well as when the peer
                     // leaves. Without it the wait below would not end by itself when the server
                     // stops.
                     r.EndOnShutdown();
                     w.Write("start");
                     (void)co_await w.Flush();
                     co_await r.WaitCancelled();
                     cancelled_ = true;
                   });
  }

  // The tests create their server as a local, so it is destroyed before the fixture, and with it
  // before this router and the atomics that its handlers write to.
  Router router_;
  std::atomic<bool> cancelled_{false};
  std::atomic<int> finishesFailed_{0};
  std::atomic<bool> lateFinishFailed_{false};
  std::atomic<int> finishedHandlers_{0};
};

// Builds a GET request. Each line in `extra` must bring its own CRLF, because the blank line that
// ends the head follows directly: "Connection: close\r\n" is right, and without the CRLF the head
// would never end.
std::string get(std::string_view target, std::string_view extra = "") {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: t\r\n" + std::string(extra) + "\r\n";
}

// The router serves as one handler, or as the dispatcher that calls a route which answers at once
// in place: both ways answer alike.
class ServedBothWays : public ServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Both branches build the TestServer directly in the caller's variable, so the type does not
  // have to be movable.
  TestServer Start() {
    return GetParam() ? TestServer(shortLimits(), router_.AsDispatcher())
                      : TestServer(shortLimits(), router_.AsHandler());
  }
};

INSTANTIATE_TEST_SUITE_P(ServerTest, ServedBothWays, ::testing::Bool(), [](const auto& instance) {
  return instance.param ? "Dispatched" : "Handled";
});

TEST_P(ServedBothWays, RoutesCleanedExactPaths) {
  auto server = Start();
  // One request on a connection of its own and the reply it must get. An empty Location means that
  // the reply must not redirect.
  struct Case {
    std::string Request;
    int Status;
    std::string Body;
    std::string Location;
  };
  // Cleaning comes before the route lookup, so //nowhere is redirected to /nowhere although no
  // such route exists. Escapes are decoded first: /x/%2e%2e/health becomes /x/../health and then
  // /health. The target of a redirect is escaped again, and keeps its trailing slash and its
  // query.
  const Case cases[] = {
      {get("/health"), 200, "OK", ""},
      {get("/waiting-health"), 200, "OK", ""},
      {get("/health?probe=1"), 200, "OK", ""},
      {"POST /health HTTP/1.1\r\nHost: t\r\nContent-Length: 7\r\n\r\n{\"a\":1}", 200, "OK", ""},
      {"DELETE /health HTTP/1.1\r\nHost: t\r\n\r\n", 200, "OK", ""},
      {get("/he%61lth"), 200, "OK", ""},
      {get("/health/"), 404, "404 page not found\n", ""},
      {get("/Health"), 404, "404 page not found\n", ""},
      {get("//health"), 301, "<a href=\"/health\">Moved Permanently</a>.\n\n", "/health"},
      {get("/a/../health"), 301, "<a href=\"/health\">Moved Permanently</a>.\n\n", "/health"},
      {get("/./sse?interval=2"), 301, "<a href=\"/sse?interval=2\">Moved Permanently</a>.\n\n",
       "/sse?interval=2"},
      {get("//nowhere"), 301, "<a href=\"/nowhere\">Moved Permanently</a>.\n\n", "/nowhere"},
      {get("/x/%2e%2e/health"), 301, "<a href=\"/health\">Moved Permanently</a>.\n\n", "/health"},
      {get("/a%20b/../%C3%A9/"), 301, "<a href=\"/%C3%A9/\">Moved Permanently</a>.\n\n",
       "/%C3%A9/"},
      {"POST //health HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 301, "", "/health"},
      {"OPTIONS * HTTP/1.1\r\nHost: t\r\n\r\n", 200, "", ""},
      {get("*"), 400, "", ""},
      {get("http://example.com/health"), 200, "OK", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Request);
    RawConnection conn(server.Port());
    ASSERT_TRUE(conn.Send(c.Request));
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, c.Status);
    EXPECT_EQ(r->Body, c.Body);
    EXPECT_EQ(r->Header("location"), c.Location);
    EXPECT_TRUE(r->HasHeader("date"));
    if (c.Status == 404) {
      EXPECT_EQ(r->Header("x-content-type-options"), "nosniff");
      EXPECT_EQ(r->Header("content-type"), "text/plain; charset=utf-8");
      // "404 page not found" is 18 characters, and the newline makes 19.
      EXPECT_EQ(r->Header("content-length"), "19");
    }
    if (c.Status == 200 && c.Body == "OK") {
      EXPECT_EQ(r->Header("content-type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r->Header("content-length"), "2");
    }
    if (c.Status == 301) {
      // True when the request starts with GET. Only then does the redirect carry the small HTML
      // body and its content type; the POST gets the status and Location alone. The name hides the
      // function get() inside this block only, so the call below still means the function.
      bool get = c.Request.rfind("GET", 0) == 0;
      EXPECT_EQ(r->HasHeader("content-type"), get);
    }
    // "*" is a valid target for OPTIONS but not for GET, so this request counts as malformed and
    // its connection must be closed.
    if (c.Request == get("*")) {
      EXPECT_EQ(r->Header("connection"), "close");
      EXPECT_TRUE(conn.WaitClosed(2000ms));
    }
    if (c.Request.rfind("OPTIONS", 0) == 0) {
      EXPECT_EQ(r->Header("content-length"), "0");
    }
  }
}

TEST_P(ServedBothWays, HeadGetsHeadersWithoutBody) {
  auto server = Start();
  RawConnection conn(server.Port());
  conn.Send("HEAD /health HTTP/1.1\r\nHost: t\r\n\r\nHEAD /nope HTTP/1.1\r\nHost: t\r\n\r\n");
  // A reply to HEAD states a length but has no body. Read like a reply to GET, it would take the
  // first two bytes of the next reply as its body.
  auto r = conn.ReadResponse(5000ms, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
  EXPECT_EQ(r->Header("content-length"), "2");
  auto r2 = conn.ReadResponse(5000ms, true);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->Status, 404);
  EXPECT_EQ(r2->Header("content-length"), "19");
  EXPECT_EQ(conn.ReadUntilClose(200ms), "");  // no body bytes followed
}

TEST_P(ServedBothWays, KeepsConnectionsAliveAndAnswersPipelinedRequestsInOrder) {
  auto server = Start();
  RawConnection conn(server.Port());
  // Five requests go out in one send, and they alternate between handlers that answer at once and
  // one that waits for a body. The "xy" sent to /health is read by no handler: if the server did
  // not skip it, the next request would begin with "xyGET" and be refused.
  conn.Send(get("/health") + "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\n\r\nabc" +
            get("/nope") + "POST /health HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\nxy" +
            get("/health"));
  auto a = conn.ReadResponse();
  auto b = conn.ReadResponse();
  auto c = conn.ReadResponse();
  auto e = conn.ReadResponse();  // the body an immediate handler left unread is skipped
  auto f = conn.ReadResponse();
  ASSERT_TRUE(a && b && c && e && f);
  EXPECT_EQ(a->Body, "OK");
  EXPECT_EQ(b->Body, "abc");
  EXPECT_EQ(c->Status, 404);
  EXPECT_EQ(e->Body, "OK");
  EXPECT_EQ(f->Body, "OK");
  // Keeping the connection open is the default in HTTP/1.1, so the reply does not mention it.
  EXPECT_FALSE(a->HasHeader("connection"));
  // Connection: close from the client is honoured.
  conn.Send(get("/health", "Connection: close\r\n"));
  auto d = conn.ReadResponse();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Header("connection"), "close");
  EXPECT_TRUE(conn.WaitClosed(2000ms));
}

// After a reply the connection's socket is drained and its next read waits for readiness: each
// request that follows, in whatever segments and at whatever moment it comes, is read and
// answered in order on the same connection.
TEST_F(ServerTest, RequestsAfterADrainedReadAreAnsweredWheneverTheirSegmentsCome) {
  TestServer server(shortLimits(), router_.AsHandler());
  const std::string echoed = "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello";
  const std::string large(20000, 'x');  // more than one read takes
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;  // sent one after another, a pause between them
    std::string Body;
  };
  // The cuts fall at awkward places. Three bytes leave "POS"; 48 bytes end between the CR and the
  // LF of the Content-Length line, since the request line takes 21 bytes, Host 9 and
  // Content-Length 19; the cut in the body leaves "lo" for the second piece.
  std::vector<Case> cases = {
      {"whole", {echoed}, "hello"},
      {"in the request line", {echoed.substr(0, 3), echoed.substr(3)}, "hello"},
      {"before the blank line", {echoed.substr(0, 48), echoed.substr(48)}, "hello"},
      {"in the body",
       {echoed.substr(0, echoed.size() - 2), echoed.substr(echoed.size() - 2)},
       "hello"},
      {"a byte at a time", {}, "hello"},
      {"a large body at once",
       {"POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 20000\r\n\r\n" + large},
       large},
  };
  for (char c : echoed) {
    // Index 4 must stay the row "a byte at a time", which is left empty above and filled here with
    // 56 pieces of one byte.
    cases[4].Pieces.emplace_back(1, c);
  }
  // All rows share this connection, so each one also shows that the request before it left no
  // stray bytes behind.
  RawConnection conn(server.Port());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    for (const auto& piece : row.Pieces) {
      // The pause gives the server time to read everything sent so far and go back to waiting. The
      // 56 single bytes take at least 280 ms together, which has to fit within the server's read
      // limit.
      std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(conn.Send(piece));
    }
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(r->Body, row.Body);
  }
  // The next request arrives while the handler before it runs, after that request's read
  // drained the socket: it is read once the reply is out.
  ASSERT_TRUE(conn.Send(get("/slow")));
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(conn.Send(echoed.substr(0, 10)));
  std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(conn.Send(echoed.substr(10)));
  auto slow = conn.ReadResponse();
  auto after = conn.ReadResponse();
  ASSERT_TRUE(slow && after);
  EXPECT_EQ(slow->Body, "slow");
  EXPECT_EQ(after->Body, "hello");
  // Waiting on a drained socket, the connection still sees its peer leave.
  conn.ShutdownWrite();
  EXPECT_TRUE(conn.WaitClosed(2000ms));
}

TEST_F(ServerTest, AFinishedResponseGoesOutWholeAndLaterWritesAreDropped) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  // Three pipelined requests: a finished reply of known length, one that was flushed first and so
  // is chunked, and a plain one that would expose leftover bytes from the other two.
  conn.Send(get("/finish") + get("/flush-finish") + get("/health"));
  auto whole = conn.ReadResponse();
  auto chunked = conn.ReadResponse();
  auto next = conn.ReadResponse();
  ASSERT_TRUE(whole && chunked && next);
  EXPECT_EQ(whole->Header("content-length"), "5");
  EXPECT_EQ(whole->Body, "whole");
  EXPECT_FALSE(whole->HasHeader("connection"));
  EXPECT_TRUE(chunked->Chunked);
  EXPECT_EQ(chunked->Body, "ab");
  EXPECT_EQ(next->Body, "OK");  // nothing of "dropped" came between the replies
  // The third reply comes after the first handler has returned.
  EXPECT_EQ(finishedHandlers_.load(), 1);
  EXPECT_EQ(finishesFailed_.load(), 0);

  // A body left unread when the reply goes out: the reply says the connection closes.
  RawConnection unread(server.Port());
  // Only 3 of the 100000 announced bytes are sent. The server cannot find the start of a next
  // request without reading the other 99997, so it gives up the connection and says so in the
  // reply.
  unread.Send("POST /finish HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\nabc");
  auto closing = unread.ReadResponse();
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->Body, "whole");
  EXPECT_EQ(closing->Header("connection"), "close");
  EXPECT_TRUE(unread.WaitClosed(2000ms));
}

TEST_F(ServerTest, FollowsHttp10KeepAliveRules) {
  TestServer server(shortLimits(), router_.AsHandler());
  {
    RawConnection conn(server.Port());
    // HTTP/1.0 closes after each reply unless the client asks otherwise, and it does not require a
    // Host header.
    conn.Send("GET /health HTTP/1.0\r\n\r\n");
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "OK");
    EXPECT_FALSE(r->HasHeader("connection"));
    EXPECT_TRUE(conn.WaitClosed(2000ms));
  }
  RawConnection conn(server.Port());
  conn.Send("GET /health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  auto r = conn.ReadResponse();
  ASSERT_TRUE(r);
  // An HTTP/1.0 client keeps the connection only if the reply agrees to it, so here the header
  // must be present. The second request then shows that the connection really stayed open.
  EXPECT_EQ(r->Header("connection"), "keep-alive");
  conn.Send("GET /health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_TRUE(conn.ReadResponse());
}

TEST_F(ServerTest, FlushedResponsesAreChunkedOrCloseDelimited) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection v11(server.Port());
  v11.Send(get("/stream"));
  auto r = v11.ReadResponse();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Chunked);
  EXPECT_EQ(r->Body, "ab");
  EXPECT_FALSE(r->HasHeader("content-length"));
  v11.Send(get("/health"));
  EXPECT_TRUE(v11.ReadResponse());  // still alive after the last chunk

  RawConnection v10(server.Port());
  // HTTP/1.0 knows no chunked coding, so the end of a reply of unknown length can only be shown by
  // closing. That overrides the client's wish to keep the connection alive.
  v10.Send("GET /stream HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  bool closed = false;
  auto raw = v10.ReadUntilClose(2000ms, &closed);
  EXPECT_TRUE(closed);
  // The 4 skips the blank line's CRLF CRLF, which leaves the bare body without chunk sizes.
  EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "ab");
  EXPECT_EQ(raw.find("Transfer-Encoding"), std::string::npos);
  EXPECT_EQ(raw.find("Connection"), std::string::npos);
}

TEST_F(ServerTest, RefusesMalformedAndSmugglingRequests) {
  TestServer server(shortLimits(), router_.AsHandler());
  // Besides the rows with their own notes, these cover a length together with chunked coding in
  // either order, two lengths that differ, a last coding other than chunked, a negative length, an
  // unsupported version, an escape that is not hexadecimal, a target without a leading slash, and
  // lines ended by a bare LF. Where the framing is in doubt, the bytes that follow cannot be taken
  // for a next request, so the connection must close as well.
  const std::string cases[] = {
      "GET /health HTTP/1.1\r\n\r\n",                        // no Host
      "GET /health HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",  // two Hosts
      "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
      "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n",
      "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
      "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
      "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
      "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: -1\r\n\r\n",
      "GET /health HTTP/1.2\r\nHost: t\r\n\r\n",
      "GET /he%zzlth HTTP/1.1\r\nHost: t\r\n\r\n",
      "GET health HTTP/1.1\r\nHost: t\r\n\r\n",
      "GET /health HTTP/1.1\nHost: t\n\n",
  };
  for (const auto& request : cases) {
    SCOPED_TRACE(request);
    RawConnection conn(server.Port());
    conn.Send(request);
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 400);
    EXPECT_EQ(r->Header("connection"), "close");
    EXPECT_TRUE(conn.WaitClosed(2000ms));
  }
}

TEST_F(ServerTest, RefusesOversizedHeadersWith431) {
  auto options = shortLimits();
  options.ReadTimeout = 10s;  // sending a mebibyte must not race the read limit in slow builds
  TestServer server(options, router_.AsHandler());
  {
    // One field of 70,000 bytes is well within the limit.
    RawConnection conn(server.Port());
    conn.Send(get("/health", "X-Big: " + std::string(70000, 'a') + "\r\n"));
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 200);
  }
  RawConnection conn(server.Port());
  std::string fields;
  // 20 fields of 60,000 bytes make 1,200,000, more than a mebibyte (1,048,576). Each field is
  // smaller than the 70,000 accepted above, so it is the total that is refused.
  for (int i = 0; i < 20; ++i) {
    fields += "X-F" + std::to_string(i) + ": " + std::string(60000, 'b') + "\r\n";
  }
  conn.Send(get("/health", fields));
  auto r = conn.ReadResponse();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 431);
  EXPECT_TRUE(conn.WaitClosed(2000ms));
}

TEST_F(ServerTest, AppliesReadAndIdleLimits) {
  TestServer server(shortLimits(), router_.AsHandler());
  // Taken before the connections are opened, so the time measured below cannot come out shorter
  // than the time the server really waited.
  auto start = std::chrono::steady_clock::now();
  RawConnection silent(server.Port());
  RawConnection partial(server.Port());
  // Stops in the middle of a header name. Bytes that do not complete a head must not earn a reply,
  // so this connection ends just like the silent one.
  partial.Send("GET /health HTTP/1.1\r\nHo");
  bool closed = false;
  EXPECT_EQ(silent.ReadUntilClose(3000ms, &closed), "");  // no reply at all
  EXPECT_TRUE(closed);
  EXPECT_EQ(partial.ReadUntilClose(3000ms, &closed), "");
  EXPECT_TRUE(closed);
  // The lower bound catches a server that drops such connections at once instead of waiting for
  // its limit.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 350ms);

  RawConnection idle(server.Port());
  idle.Send(get("/health"));
  ASSERT_TRUE(idle.ReadResponse());
  EXPECT_TRUE(idle.WaitClosed(3000ms));
}

TEST_F(ServerTest, AWriteAfterTheWriteLimitSendsNothing) {
  TestServer server(shortLimits(), router_.AsHandler());
  // Sent by the connection once the handler returned, or by the handler itself with Finish.
  for (const char* target : {"/late", "/late-finish"}) {
    SCOPED_TRACE(target);
    RawConnection conn(server.Port());
    conn.Send(get(target));
    bool closed = false;
    // The handler's write comes 300 ms after the limit has passed. The client must see a bare
    // close, without even a status line.
    EXPECT_EQ(conn.ReadUntilClose(3000ms, &closed), "");
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(lateFinishFailed_.load());
}

TEST_F(ServerTest, CancellationFiresWhenThePeerGoesAway) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  conn.Send(get("/wait-cancel"));
  // Gives the handler time to start waiting, and shows that the cancellation does not fire while
  // the peer is still connected.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(cancelled_);
  conn.Close();
  // Polls for up to 100 times 10 ms, about one second, and stops as soon as the flag is set.
  for (int i = 0; i < 100 && !cancelled_; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(cancelled_);
}

TEST_F(ServerTest, AnswersExpectContinueWhenTheHandlerReadsTheBody) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  conn.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
  // The client holds its body back until this interim reply comes. If the server waited for the
  // body first, both sides would wait until a time limit struck.
  auto interim = conn.ReadUntil("\r\n\r\n", 2000ms);
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  conn.Send("hello");
  auto r = conn.ReadResponse();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "hello");
}

TEST_F(ServerTest, ChunkedRequestBodiesAreDecoded) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  conn.Send(
      "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: "
      "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  auto r = conn.ReadResponse();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "abcde");
}

TEST_P(ServedBothWays, AnAbortedRequestClosesItsConnectionOnly) {
  auto server = Start();
  // One path throws inside a coroutine, the other from a handler called in place. In both, the
  // "partial" already written must be discarded and not sent as if it were a complete reply.
  for (const char* path : {"/abort", "/abort-at-once"}) {
    SCOPED_TRACE(path);
    RawConnection conn(server.Port());
    conn.Send(get(path));
    bool closed = false;
    EXPECT_EQ(conn.ReadUntilClose(2000ms, &closed), "");
    EXPECT_TRUE(closed);
    RawConnection next(server.Port());
    next.Send(get("/health"));
    auto r = next.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "OK");
  }
  auto diagnostics = server.Diagnostics();
  EXPECT_NE(diagnostics.find("http: request from 127.0.0.1:"), std::string::npos) << diagnostics;
  auto first = diagnostics.find("aborted: random source failed");
  ASSERT_NE(first, std::string::npos);
  // Two requests were aborted, so the message must occur twice; the search resumes one character
  // past the first match.
  EXPECT_NE(diagnostics.find("aborted: random source failed", first + 1), std::string::npos);
}

TEST_F(ServerTest, ShutdownClosesIdleConnectionsAndLetsRequestsFinish) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection idle(server.Port());
  idle.Send(get("/health"));
  ASSERT_TRUE(idle.ReadResponse());
  RawConnection busy(server.Port());
  busy.Send(get("/slow"));
  // Long enough for /slow to be running, and well short of the 300 ms it takes, so the shutdown
  // meets one idle and one active connection.
  std::this_thread::sleep_for(50ms);
  auto ec = server.Shutdown(2000ms);
  EXPECT_FALSE(ec) << ec.message();  // ended before its deadline: nothing was left waiting
  EXPECT_TRUE(idle.WaitClosed(1000ms));
  auto r = busy.ReadResponse();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "slow");
  EXPECT_EQ(r->Header("connection"), "close");
  RawConnection refused(server.Port());
  // The listening socket is gone after the shutdown, so connecting fails and the client holds no
  // descriptor.
  EXPECT_LT(refused.Fd(), 0);
}

TEST_F(ServerTest, ShutdownFailsAtItsDeadline) {
  auto options = shortLimits();
  // Longer than the handler's 1500 ms, so the write limit cannot end the request first, and only
  // the 200 ms deadline of the shutdown can expire.
  options.WriteTimeout = 5s;
  // Declared before the server, so it is destroyed after it.
  Router slowRouter;
  slowRouter.Handle("/slower", [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
    co_await sleep(1500ms);
    w.Write("done");
  });
  TestServer server(options, slowRouter.AsHandler());
  RawConnection busy(server.Port());
  busy.Send(get("/slower"));
  std::this_thread::sleep_for(50ms);
  auto ec = server.Shutdown(200ms);
  EXPECT_EQ(ec, Errc::kDeadlineExceeded);
  EXPECT_EQ(ec.message(), "context deadline exceeded");
}

TEST_F(ServerTest, ShutdownEndsStreams) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection stream(server.Port());
  stream.Send(get("/stream-forever"));
  // Seeing "start" proves that the handler has already called EndOnShutdown and flushed, so the
  // shutdown meets a stream in progress.
  EXPECT_NE(stream.ReadUntil("start", 2000ms).find("start"), std::string::npos);
  auto ec = server.Shutdown(2000ms);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(cancelled_);
  bool closed = false;
  auto rest = stream.ReadUntilClose(2000ms, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(rest, "0\r\n\r\n");  // the chunked body is properly ended
}

TEST_F(ServerTest, AChunkedBodyIsDecodedWhereverItsSegmentsEnd) {
  TestServer server(shortLimits(), router_.AsHandler());
  const std::string head = "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The last chunk alone, its final CRLF in two more segments: once an assertion in Beast.
  {
    RawConnection conn(server.Port());
    for (const std::string& piece : {head + "0\r\n", std::string("\r"), std::string("\n")}) {
      conn.Send(piece);
      std::this_thread::sleep_for(20ms);
    }
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(r->Body, "");
  }
  // Decodes to "abcde": a chunk of 3 with the extension x=y, a chunk of 2, the last chunk, and the
  // trailer field T. Neither the extension nor the trailer may show up in the body.
  const std::string body = "3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n";
  // The text is 30 bytes long, so 31 splits are tried, each on a new connection. Split 0 sends the
  // head alone first, and split 30 leaves the second send empty.
  for (std::size_t split = 0; split <= body.size(); ++split) {
    SCOPED_TRACE(split);
    RawConnection conn(server.Port());
    conn.Send(head + body.substr(0, split));
    std::this_thread::sleep_for(10ms);
    conn.Send(body.substr(split));
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "abcde");
  }
}

TEST_F(ServerTest, AHalfClosedStreamClientIsClosedAfterTheStreamEnds) {
  auto options = shortLimits();
  options.IdleTimeout = 60s;  // the connection must not wait for this
  TestServer server(options, router_.AsHandler());
  RawConnection stream(server.Port());
  stream.Send(get("/stream-forever"));
  EXPECT_NE(stream.ReadUntil("start", 2000ms).find("start"), std::string::npos);
  // Closes only the sending side, so the client can still read. The server takes the end of input
  // as the peer leaving and cancels the handler, but must still end the chunked body properly.
  stream.ShutdownWrite();
  bool closed = false;
  auto rest = stream.ReadUntilClose(5000ms, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(rest, "0\r\n\r\n");
  EXPECT_TRUE(cancelled_);
}

TEST_F(ServerTest, ARequestBegunOnAConnectionTheShutdownCountedIdleIsAnswered) {
  std::atomic<bool> reached{false};
  std::atomic<bool> release{false};
  auto options = shortLimits();
  options.IdleTimeout = 60s;
  // Holds a request on a kept-alive connection before the server counts the connection as active.
  // The hook captures locals by reference, so they are declared before the server and outlive it.
  options.TestHooks.BeforeIdleToActive = [&]() -> asio::awaitable<void> {
    reached = true;
    while (!release) {
      co_await sleep(1ms);
    }
  };
  TestServer server(options, router_.AsHandler());
  RawConnection conn(server.Port());
  conn.Send(get("/health"));
  // The first request has to get through without the hook, since `release` is still false while
  // its answer is awaited.
  ASSERT_TRUE(conn.ReadResponse());
  conn.Send(get("/health"));
  for (int i = 0; i < 500 && !reached; ++i) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(reached);
  // The shutdown sees the connection idle and moves it to closing while its request is held.
  std::atomic<bool> shutDown{false};
  boost::system::error_code ec;
  // Shutdown blocks until the held request is done, so it needs a thread of its own while the test
  // releases that request.
  std::thread stopper([&] {
    ec = server.Shutdown(5000ms);
    shutDown = true;
  });
  std::this_thread::sleep_for(200ms);
  // Does not stop the test on failure: returning while `stopper` is still joinable would terminate
  // the process. For the same reason the reply is checked only after the join, which also makes
  // `ec` ready to read.
  EXPECT_FALSE(shutDown) << "the shutdown did not wait for the request";
  release = true;
  auto r = conn.ReadResponse();
  stopper.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "OK");
  EXPECT_EQ(r->Header("connection"), "close");
  EXPECT_TRUE(conn.WaitClosed(2000ms));
  EXPECT_FALSE(ec) << ec.message();
}

TEST_F(ServerTest, AnExceptionWhileFramingClosesTheConnectionAndIsReported) {
  auto options = shortLimits();
  // Throws from inside the server's own code and not from a handler, so no request handling is
  // there to catch it.
  options.TestHooks.BeforeFraming = [] { throw std::bad_alloc(); };
  TestServer server(options, router_.AsHandler());
  RawConnection conn(server.Port());
  conn.Send(get("/health"));
  bool closed = false;
  EXPECT_EQ(conn.ReadUntilClose(2000ms, &closed), "");
  EXPECT_TRUE(closed);
  // The client can see the close before the server has recorded its diagnostic, so this waits up
  // to about a second for the text.
  for (int i = 0; i < 500 && server.Diagnostics().empty(); ++i) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_NE(server.Diagnostics().find("http: connection from 127.0.0.1:"), std::string::npos)
      << server.Diagnostics();
  // The connection left the registry, so nothing holds the shutdown up.
  auto ec = server.Shutdown(5000ms);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(server.Get().OpenConnections(), 0u);
}

TEST_F(ServerTest, RequestsWaitingInKeptAliveSocketsAreAnsweredAtShutdown) {
  auto options = shortLimits();
  options.IdleTimeout = 60s;
  TestServer server(options, router_.AsHandler());
  std::vector<std::unique_ptr<RawConnection>> conns;
  for (int i = 0; i < 100; ++i) {
    conns.push_back(std::make_unique<RawConnection>(server.Port()));
    conns.back()->Send(get("/health"));
    // One answered request per connection, so that all 100 are kept alive and idle before the
    // second round.
    ASSERT_TRUE(conns.back()->ReadResponse());
  }
  for (auto& c : conns) {
    // Sent without waiting for replies, so at shutdown some requests may still lie unread in their
    // sockets. Closing a connection merely because it looks idle would lose them.
    c->Send(get("/health"));
  }
  auto ec = server.Shutdown(5000ms);
  EXPECT_FALSE(ec) << ec.message();
  for (std::size_t i = 0; i < conns.size(); ++i) {
    SCOPED_TRACE(i);
    auto r = conns[i]->ReadResponse();
    ASSERT_TRUE(r) << "a request sent before the shutdown got no answer";
    EXPECT_EQ(r->Body, "OK");
    EXPECT_TRUE(conns[i]->WaitClosed(1000ms));
  }
}

TEST_F(ServerTest, ConnectionsWaitingInTheBacklogAreServedAtShutdown) {
  auto options = shortLimits();
  options.Threads = 1;
  options.ReadTimeout = 10s;
  options.WriteTimeout = 10s;
  // Keeps the only I/O thread, and so the accept loop, busy.
  router_.Handle("/busy", [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
    std::this_thread::sleep_for(600ms);
    w.Write("busy");
    co_return;
  });
  TestServer server(options, router_.AsHandler());
  RawConnection busy(server.Port());
  busy.Send(get("/busy"));
  // Lets /busy take the thread before the others connect. It blocks for 600 ms, so the ten clients
  // arrive while nothing accepts.
  std::this_thread::sleep_for(100ms);
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < 10; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(server.Port()));
    // Connecting succeeds although the server has accepted nothing yet, because the kernel
    // completes connections into the listen backlog.
    ASSERT_GE(waiting.back()->Fd(), 0);
    waiting.back()->Send(get("/health"));
  }
  boost::system::error_code ec;
  std::thread stopper([&] { ec = server.Shutdown(5000ms); });
  auto r = busy.ReadResponse();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "busy");
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    SCOPED_TRACE(i);
    auto reply = waiting[i]->ReadResponse();
    ASSERT_TRUE(reply) << "a connection from the backlog got no answer";
    EXPECT_EQ(reply->Body, "OK");
    EXPECT_EQ(reply->Header("connection"), "close");
  }
  stopper.join();
  EXPECT_FALSE(ec) << ec.message();
}

// A server with 16 I/O threads in a child process whose descriptor limit is `headroom` above
// what the child holds before the server exists. 200 clients connect at once, far more than the
// limit admits, and only once accepting has run out does each ask for /health on its kept-alive
// connection; each client closes once answered, which frees a descriptor for the next. Every
// client must be answered, a new one after them too, and the child must stop cleanly.
struct Exhaustion {
  // Number of descriptors the child may open beyond those it already holds.
  int Headroom;
  const char* Diagnostic;  // a further diagnostic the child must have logged, or null
};

// Reads what the child reports until `text` has come, at most `within`.
bool awaitDiagnostic(int fd, std::string& seen, std::string_view text,
                     std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  while (seen.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    // The remaining time is tested first because poll takes a negative timeout as waiting forever.
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) {
      return false;
    }
    char buffer[4096];
    auto n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      return false;
    }
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void serveAtTheDescriptorLimit(const Exhaustion& row) {
  constexpr int kClients = 200;
  // Three pipes link the processes: the child sends its port through the first, the parent ends
  // the second to ask for a stop, and diagnostics come back through the third.
  int toParent[2];
  int toChild[2];
  int diagnostics[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(diagnostics), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(toParent[0]);
    // The child must give up its copy of this write end. Otherwise its read below would never see
    // the end of the pipe, even after the parent has closed its own copy.
    close(toChild[1]);
    close(diagnostics[0]);
    // UndefinedBehaviorSanitizer checks an object's type the first time it meets its class, by
    // probing memory through a pipe, which it cannot open at exhaustion: it then reports a
    // false error. So every class the test's path meets is met here first, by a request to a
    // server of its own and by the error categories of a failed accept.
    for (const auto* category :
         {&boost::system::system_category(), &boost::system::generic_category(),
          &asio::error::get_misc_category()}) {
      boost::system::error_code met(EMFILE, *category);
      (void)met.message();
      (void)(met == asio::error::no_descriptors);
    }
    {
      TestServer warmUp(shortLimits(), [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
        w.Write("OK");
        co_return;
      });
      RawConnection once(warmUp.Port());
      once.Send(get("/health"));
      (void)once.ReadResponse();
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Counted after the warm-up server is gone, so Headroom measures only what the server under
    // test may use. Only the soft limit is changed.
    limit.rlim_cur =
        static_cast<rlim_t>(openDescriptors().value_or(0)) + static_cast<rlim_t>(row.Headroom);
    setrlimit(RLIMIT_NOFILE, &limit);
    auto options = shortLimits();
    options.Address = "127.0.0.1";
    options.Port = 0;
    options.Threads = 16;
    options.ReadTimeout = 30s;
    options.WriteTimeout = 30s;
    options.IdleTimeout = 30s;
    // The descriptor is captured by value. Each line gets a newline and goes straight to the pipe,
    // which was opened before the limit was lowered and so works at exhaustion too.
    options.Diagnostics = [fd = diagnostics[1]](std::string_view line) {
      std::string text(line);
      text.push_back('\n');
      (void)!write(fd, text.data(), text.size());
    };
    int status = 3;
    {
      Server server(options, [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
        w.Write("OK");
        co_return;
      });
      std::thread serving([&server] { (void)server.Serve(); });
      // A failure to listen is sent as port 0, which the parent checks for. The value travels as
      // raw bytes, so its size must match the unsigned short the parent reads.
      auto port = server.WaitListening().value_or(0);
      (void)!write(toParent[1], &port, sizeof port);
      char byte;
      (void)!read(toChild[0], &byte, 1);  // the parent closes its end when done
      // Exit status 0 means that the shutdown ended in time, 2 that it returned an error.
      status = server.Shutdown(std::chrono::steady_clock::now() + 5s) ? 2 : 0;
      serving.join();
    }
    // Leaves without running exit handlers or returning into the test framework, which would
    // otherwise carry on with the remaining tests in the child.
    _exit(status);
  }
  close(toParent[1]);
  close(toChild[0]);
  // With the parent's copy closed, the child holds the last write end, so awaitDiagnostic sees the
  // end of the pipe if the child dies instead of waiting out its time.
  close(diagnostics[1]);
  unsigned short port = 0;
  ASSERT_EQ(read(toParent[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ASSERT_NE(port, 0) << "the child could not listen";

  auto clients = openConnections(port, kClients);
  std::string seen;
  // Waiting for this before any request is sent ensures that the server really is out of
  // descriptors. Clients that were answered and closed earlier might have kept it below the limit.
  EXPECT_TRUE(awaitDiagnostic(diagnostics[0], seen, "Accept error: Too many open files", 60s))
      << "accepting never ran out: " << seen;
  auto replies = answerAll(std::move(clients), get("/health"), 60s);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    ASSERT_TRUE(replies[i]) << "client " << i << " got no answer";
    EXPECT_EQ(replies[i]->Body, "OK");
  }
  RawConnection after(port);
  after.Send(get("/health"));
  auto reply = after.ReadResponse();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Body, "OK");
  after.Close();

  // Ends the child's blocking read and so starts its shutdown.
  close(toChild[1]);
  if (row.Diagnostic != nullptr) {
    EXPECT_TRUE(awaitDiagnostic(diagnostics[0], seen, row.Diagnostic, 10s)) << seen;
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(toParent[0]);
  close(diagnostics[0]);
  // Tells a crash from a bad exit status: a signal shows up here, a failed shutdown in the check
  // below.
  ASSERT_TRUE(WIFEXITED(status)) << "the server died: signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// accept(2) on Linux reports a new connection's pending network errors and says to retry them
// like EAGAIN: each is recorded, counted and retried, and the server goes on serving.
TEST_F(ServerTest, TheNewConnectionsNetworkErrorsOfAcceptAreRetried) {
  const int retried[] = {ECONNABORTED, ENETDOWN,     EPROTO,     ENOPROTOOPT, EHOSTDOWN,
                         ENONET,       EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH};
  const auto faults = std::size(retried);
  std::atomic<std::size_t> accepted{0};
  std::atomic<std::size_t> counted{0};
  auto options = shortLimits();
  options.TestHooks.AcceptFault = [&]() -> boost::system::error_code {
    // Each accept takes the next index, so the first nine get one listed error each and those
    // after them get none.
    auto i = accepted.fetch_add(1);
    return i < faults ? boost::system::error_code(retried[i], boost::system::system_category())
                      : boost::system::error_code();
  };
  options.Observer.AcceptRetried = [&] { counted.fetch_add(1); };
  TestServer server(options, router_.AsHandler());
  // One client at a time: each must be dropped without a byte before the next connects. The wait
  // of 10 s leaves room for the pause before each retry.
  for (std::size_t i = 0; i < faults; ++i) {
    RawConnection dropped(server.Port());
    bool closed = false;
    EXPECT_EQ(dropped.ReadUntilClose(10000ms, &closed), "");
    EXPECT_TRUE(closed) << i;
  }
  RawConnection conn(server.Port());
  conn.Send(get("/health"));
  auto reply = conn.ReadResponse(10000ms);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Body, "OK");
  // The count must match exactly, so an error that is retried twice or not reported fails as well.
  EXPECT_EQ(counted.load(), faults);
  auto diagnostics = server.Diagnostics();
  for (auto errnoValue : retried) {
    // Stops before the delay, whose value is not part of this test.
    auto line = "http: Accept error: " +
                boost::system::error_code(errnoValue, boost::system::system_category()).message() +
                "; retrying in ";
    EXPECT_NE(diagnostics.find(line), std::string::npos) << line << "\n" << diagnostics;
  }
}

// Any other failure of accept is the listener's own, and ends serving with it.
TEST(ServerAccept, AFailureOfTheListenerItselfEndsServing) {
  ServerOptions options;
  options.Address = "127.0.0.1";
  options.Port = 0;
  options.Threads = 2;
  options.TestHooks.AcceptFault = [] {
    return boost::system::error_code(EBADF, boost::system::system_category());
  };
  Server server(options, [](ResponseWriter& w, Request&) -> asio::awaitable<void> {
    w.Write("OK");
    co_return;
  });
  boost::system::error_code served;
  std::thread serving([&] { served = server.Serve(); });
  auto port = server.WaitListening();
  ASSERT_TRUE(port);
  RawConnection client(*port);
  // Returns only if Serve ends by itself, since nothing has called Shutdown yet. After the join
  // `served` can be read without a lock.
  serving.join();
  EXPECT_EQ(served, boost::system::error_code(EBADF, boost::system::system_category()))
      << served.message();
  EXPECT_FALSE(server.Shutdown(std::chrono::steady_clock::now() + 2s));
}

TEST(ServerDescriptors, SixteenThreadsSurviveClientsBeyondTheDescriptorLimit) {
  // The headrooms are 100, 51 and 12, each far below the 200 clients, so accepting runs out in
  // every row. The last two are also too tight for all 16 threads, and there the child must report
  // that fewer are serving.
  const Exhaustion rows[] = {
      // Room for every reactor and the listener, and a few dozen connections.
      {16 * 3 * 2 + 4, nullptr},
      // Just above what 16 reactors and the listener need: fewer threads serve.
      {16 * 3 + 3, "of 16 threads: too few file descriptors"},
      // Too few for more than a couple of reactors.
      {12, "of 16 threads: too few file descriptors"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Headroom);
    serveAtTheDescriptorLimit(row);
  }
}

TEST(ServerListen, ReportsAPortInUse) {
  TestServer first(shortLimits(),
                   [](ResponseWriter&, Request&) -> asio::awaitable<void> { co_return; });
  auto options = shortLimits();
  options.Address = "127.0.0.1";
  options.Port = first.Port();
  Server second(options, [](ResponseWriter&, Request&) -> asio::awaitable<void> { co_return; });
  // `first` still holds the port, so Serve returns its error at once instead of blocking, and
  // needs no thread of its own.
  auto ec = second.Serve();
  EXPECT_EQ(ec.message(), "Address already in use");
}

}  // namespace
}  // namespace quenlo::http
