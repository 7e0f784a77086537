#include "handlers/sse_handler.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <regex>

#include "app/routes.hpp"
#include "http_server/router.hpp"
#include "streams/tick_wheel.hpp"
#include "testing/captured_log.hpp"
#include "testing/raw_client.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "url/encoding.hpp"
#include "util/descriptors.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

using namespace quenlo::testing;

// The tests' unit of `interval`: streams tick twenty times faster than in service.
constexpr auto kTick = 50ms;

const std::regex kWelcome(
    "event: welcome\ndata: \\{\"message\": \"SSE连接已建立\", \"client_id\": "
    "\"([0-9a-f-]{36})\"\\}\n\n");

class SSETest : public ::testing::Test {
 protected:
  SSETest() : manager_(NewSSEManager()) { registerRoutes(router_, manager_, {.TickUnit = kTick}); }

  // Opens a stream and returns its client ID once the welcome event has arrived.
  std::string Open(RawConnection& conn, std::string_view query, std::string& seen) {
    conn.Send("GET /sse" + std::string(query) + " HTTP/1.1\r\nHost: t\r\n\r\n");
    seen = conn.ReadUntil("\"}\n\n", 3000ms);
    std::smatch m;
    auto body = seen.substr(seen.find("\r\n\r\n") + 4);
    body = body.substr(body.find("\r\n") + 2);  // chunk size line
    if (!std::regex_search(body, m, kWelcome)) {
      ADD_FAILURE() << seen;
      return {};
    }
    return m[1].str();
  }

  size_t CloseRecords(const std::string& id) {
    size_t n = 0;
    for (const auto& record : log_.Records()) {
      n += record == "level=INFO msg=SSE连接已关闭 client_id=" + id;
    }
    return n;
  }

  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) {
        return false;
      }
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Opens a stream whose every event is about 800 KB on a connection that reads nothing, and
  // returns once the server's writes to it have stopped going through: what the client holds
  // no longer grows.
  std::string OpenStalled(RawConnection& conn) {
    int small = 4096;
    setsockopt(conn.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string seen;
    std::string format;
    for (int i = 0; i < 200000; ++i) {
      format += "%25Y";
    }
    auto id = Open(conn, "?interval=1&format=" + format, seen);
    int held = -1;
    for (int steady = 0; steady < 3;) {
      std::this_thread::sleep_for(100ms);
      int now = 0;
      ioctl(conn.Fd(), FIONREAD, &now);
      steady = now > 0 && now == held ? steady + 1 : 0;
      held = now;
    }
    return id;
  }

  // Nothing of any stream is left: no client, no wheel entry, no connection.
  bool NothingLeft(TestServer& server) {
    return WaitFor(
        [&] {
          return manager_->ClientCount() == 0 && TickWheel::HeldInAllWheels() == 0 &&
                 server.Get().OpenConnections() == 0;
        },
        10000ms);
  }

  CapturedLog log_;
  std::shared_ptr<SSEManager> manager_;
  http::Router router_;
};

// The time_update events in what a stream sent: rendering, interval and timestamp.
struct Update {
  std::string Rendering;
  std::int64_t Interval;
  std::int64_t Timestamp;
};
std::vector<Update> updatesIn(const std::string& seen) {
  static const std::regex kUpdate(
      R"re(event: time_update\ndata: \{"current_time":"([^"]*)","interval":(\d+),"timestamp":(\d+)\}\n\n)re");
  std::vector<Update> out;
  for (std::sregex_iterator it(seen.begin(), seen.end(), kUpdate), end; it != end; ++it) {
    out.push_back({(*it)[1].str(), std::stoll((*it)[2].str()), std::stoll((*it)[3].str())});
  }
  return out;
}

TEST_F(SSETest, GreetsOverChunkedHttp11AndRegistersTheClient) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  std::string seen;
  auto id = Open(conn, "", seen);
  auto head = seen.substr(0, seen.find("\r\n\r\n"));
  EXPECT_NE(head.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nContent-Type: text/event-stream\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nConnection: keep-alive\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
  // The welcome event is 109 bytes: one chunk of hex 6d.
  EXPECT_NE(seen.find("\r\n\r\n6d\r\nevent: welcome"), std::string::npos) << seen;
  EXPECT_NE(manager_->Find(id), nullptr);
  EXPECT_EQ(CloseRecords(id), 0u);
}

TEST_F(SSETest, RendersTicksInANamedZoneAndRefusesAnUnknownOne) {
  TestServer server(shortLimits(), router_.AsHandler());
  {
    RawConnection conn(server.Port());
    conn.Send("GET /sse?timezone=Nowhere%2FCity HTTP/1.1\r\nHost: t\r\n\r\n");
    auto r = conn.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 400);
    EXPECT_EQ(r->Body, "未知的时区\n");
    EXPECT_FALSE(r->HasHeader("cache-control"));
    EXPECT_EQ(manager_->ClientCount(), 0u);
    EXPECT_TRUE(log_.Records().empty());
  }
  RawConnection conn(server.Port());
  std::string seen;
  Open(conn, "?interval=1&timezone=Etc%2FGMT%2B5&format=%25H%3A%25M+%25z", seen);
  auto tick = conn.ReadUntil("}\n\n", 3000ms);
  EXPECT_TRUE(std::regex_search(tick, std::regex(R"("current_time":"\d\d:\d\d -0500")"))) << tick;
}

TEST_F(SSETest, AQuietStreamGetsCommentLinesAndAFrequentOneNone) {
  router_.Handle("/sse-quick", [this](http::ResponseWriter& w, http::Request& r) {
    return handleSSE(w, r, manager_, {.TickUnit = kTick, .KeepAlive = 100ms});
  });
  router_.Handle("/sse-second", [this](http::ResponseWriter& w, http::Request& r) {
    return handleSSE(w, r, manager_, {.TickUnit = kTick, .KeepAlive = 1s});
  });
  TestServer server(shortLimits(), router_.AsHandler());
  {
    // Ticks every 1 s (20 units), nothing else to say: a comment after each 100 ms of silence.
    RawConnection conn(server.Port());
    conn.Send("GET /sse-quick?interval=20 HTTP/1.1\r\nHost: t\r\n\r\n");
    auto seen = conn.ReadUntil("event: time_update", 4000ms);
    EXPECT_NE(seen.find("\r\nX-Accel-Buffering: no\r\n"), std::string::npos) << seen;
    auto welcome = seen.find("event: welcome");
    auto update = seen.find("event: time_update");
    ASSERT_NE(update, std::string::npos) << seen;
    auto between = seen.substr(welcome, update - welcome);
    EXPECT_NE(between.find("\r\n3\r\n:\n\n\r\n"), std::string::npos) << between;
  }
  // A stream whose interval is no longer than the keep-alive period gets nothing but its events.
  RawConnection conn(server.Port());
  conn.Send("GET /sse-second?interval=1 HTTP/1.1\r\nHost: t\r\n\r\n");
  std::string seen;
  for (int tick = 0; tick < 3; ++tick) {
    seen += conn.ReadUntil("event: time_update", 3000ms);
  }
  EXPECT_EQ(seen.find(":\n\n"), std::string::npos) << seen;
}

TEST_F(SSETest, StreamsOverHttp10WithoutChunks) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  conn.Send("GET /sse?interval=1 HTTP/1.0\r\n\r\n");
  auto seen = conn.ReadUntil("event: time_update", 3000ms);
  auto body = seen.substr(seen.find("\r\n\r\n") + 4);
  EXPECT_TRUE(std::regex_search(body, kWelcome));
  EXPECT_EQ(body.rfind("event: welcome", 0), 0u) << body;
  EXPECT_EQ(seen.find("Transfer-Encoding"), std::string::npos);
  EXPECT_EQ(seen.find("Connection:"), std::string::npos);
}

TEST_F(SSETest, TicksOneIntervalAfterTheWelcomeWithAFallbackRendering) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  std::string seen;
  auto opened = std::chrono::steady_clock::now();
  // A layout without conversions renders as itself: the default rendering is used, silently.
  Open(conn, "?interval=1&format=plain+text", seen);
  auto update = conn.ReadUntil("}\n\n", 3000ms);
  auto elapsed = std::chrono::steady_clock::now() - opened;
  EXPECT_GE(elapsed, kTick);
  std::regex payload(
      R"re(event: time_update\ndata: \{"current_time":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))","interval":1,"timestamp":(\d+)\}\n\n)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(update, m, payload)) << update;
  EXPECT_NEAR(std::stod(m[3].str()), static_cast<double>(std::time(nullptr)), 2);
  for (const auto& record : log_.Records()) {
    EXPECT_EQ(record.find("ERROR"), std::string::npos) << record;
  }
}

TEST_F(SSETest, RendersTheRequestedLayout) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  std::string seen;
  Open(conn, "?interval=1&format=%25Y-%25m-%25d+%25H:%25M:%25S", seen);
  auto update = conn.ReadUntil("}\n\n", 3000ms);
  EXPECT_TRUE(std::regex_search(
      update, std::regex(R"("current_time":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d","interval":1,)")))
      << update;
}

// Layouts as long as a query holds: one that can only be refused gets the default rendering on
// every tick, one within the limit its own rendering, as ever.
TEST_F(SSETest, TicksOfAHugeLayoutRenderAsTheLayoutAlwaysHas) {
  TestServer server(shortLimits(), router_.AsHandler());
  auto repeated = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
      out += piece;
    }
    return out;
  };
  struct Case {
    std::string Query;
    std::string Piece;  // what each conversion renders, "" for the default rendering
    int Times;
  };
  const Case cases[] = {
      {"?interval=1&format=" + repeated("%25c", 60000), "", 0},
      {"?interval=1&format=" + repeated("%25Y", 262500), "", 0},
      {"?interval=1&format=" + repeated("%25Y", 100000), "year", 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Query.substr(0, 40));
    RawConnection conn(server.Port());
    std::string seen;
    Open(conn, c.Query, seen);
    for (int tick = 0; tick < 2; ++tick) {
      auto update = conn.ReadUntil("}\n\n", 5000ms);
      auto start = update.find("\"current_time\":\"");
      ASSERT_NE(start, std::string::npos) << update.substr(0, 200);
      start += 16;
      auto value = update.substr(start, update.find('"', start) - start);
      auto stamp = update.find("\"timestamp\":");
      ASSERT_NE(stamp, std::string::npos);
      auto seconds = std::stoll(update.substr(stamp + 12));
      timefmt::Moment moment{.Seconds = seconds, .Nanos = 0, .Zone = nullptr};
      if (c.Piece.empty()) {
        EXPECT_EQ(value, timefmt::defaultRendering(moment));
      } else {
        auto year = timefmt::renderLayout(moment, "%Y");
        ASSERT_TRUE(year);
        EXPECT_EQ(value, repeated(*year, c.Times));
      }
    }
  }
}

TEST_F(SSETest, ADisconnectEndsTheStreamAtOnce) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  std::string seen;
  auto id = Open(conn, "?interval=100", seen);
  ASSERT_EQ(manager_->ClientCount(), 1u);
  conn.Close();
  EXPECT_TRUE(WaitFor([&] { return manager_->ClientCount() == 0; }, 1000ms));
  EXPECT_TRUE(WaitFor([&] { return CloseRecords(id) == 1; }, 1000ms));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(CloseRecords(id), 1u);
}

TEST_F(SSETest, AStreamOutlivesTheWriteLimit) {
  TestServer server(shortLimits(), router_.AsHandler());  // 400 ms write limit
  RawConnection conn(server.Port());
  std::string seen;
  Open(conn, "?interval=10", seen);
  // Two ticks, at 500 ms and 1 s, both after the 400 ms write limit of the request.
  std::string updates;
  auto count = [&] {
    size_t n = 0;
    for (size_t pos = 0; (pos = updates.find("event: time_update", pos)) != std::string::npos;
         ++pos) {
      ++n;
    }
    return n;
  };
  auto until = std::chrono::steady_clock::now() + 4s;
  while (count() < 2 && std::chrono::steady_clock::now() < until) {
    updates += conn.ReadUntil("}\n\n", 500ms);
  }
  EXPECT_GE(count(), 2u) << updates;
  EXPECT_EQ(manager_->ClientCount(), 1u);
}

TEST_F(SSETest, AClientThatStopsReadingIsCutOff) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  int small = 4096;
  setsockopt(conn.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string seen;
  auto id = Open(conn, "?interval=1000", seen);
  const std::string big(std::size_t{64} * 1024, 'x');
  auto cut = WaitFor(
      [&] {
        manager_->Broadcast(big);
        return manager_->ClientCount() == 0;
      },
      5000ms);
  EXPECT_TRUE(cut);
  EXPECT_TRUE(WaitFor([&] { return CloseRecords(id) == 1; }, 1000ms));
}

TEST_F(SSETest, BroadcastMessagesAreFramedLineByLine) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection conn(server.Port());
  std::string seen;
  Open(conn, "?interval=1000", seen);
  manager_->Broadcast("hello");
  manager_->Broadcast("two\nlines\r\nevent: fake");
  manager_->Broadcast("");
  auto got = conn.ReadUntil("data: \n\n", 3000ms);
  EXPECT_NE(got.find("event: broadcast\ndata: hello\n\n"), std::string::npos) << got;
  EXPECT_NE(got.find("event: broadcast\ndata: two\ndata: lines\ndata: event: fake\n\n"),
            std::string::npos);
  EXPECT_NE(got.find("event: broadcast\ndata: \n\n"), std::string::npos);
  EXPECT_LT(got.find("hello"), got.find("two"));
}

TEST_F(SSETest, ShutdownEndsOpenStreamsCleanly) {
  TestServer server(shortLimits(), router_.AsHandler());
  RawConnection a(server.Port());
  RawConnection b(server.Port());
  std::string seen;
  auto idA = Open(a, "?interval=1", seen);
  auto idB = Open(b, "?interval=5", seen);
  auto ec = server.Shutdown(3000ms);
  EXPECT_FALSE(ec) << ec.message();
  bool closed = false;
  auto rest = a.ReadUntilClose(2000ms, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(rest.substr(rest.size() >= 5 ? rest.size() - 5 : 0), "0\r\n\r\n");
  EXPECT_EQ(CloseRecords(idA), 1u);
  EXPECT_EQ(CloseRecords(idB), 1u);
  EXPECT_EQ(manager_->ClientCount(), 0u);
}

// Streams of every mix of interval, layout and zone on sixteen I/O threads share their ticks'
// renderings, and each still gets its own: its interval, its layout in its zone, in order.
TEST_F(SSETest, MixedStreamsOnSixteenThreadsEachGetTheirOwnRendering) {
  auto options = shortLimits();
  options.Threads = 16;
  options.WriteTimeout = 5s;
  TestServer server(options, router_.AsHandler());
  struct Kind {
    int Interval;
    std::string Layout;
    std::string Zone;
  };
  std::vector<Kind> kinds;
  for (int interval : {1, 2, 3}) {
    for (std::string layout : {"", "%Y-%m-%d %H:%M:%S", "%H:%M:%S %Z", "%s|%z"}) {
      for (std::string zone : {"", "UTC", "Asia/Kolkata", "America/New_York", "+05:30"}) {
        kinds.push_back({interval, layout, zone});
      }
    }
  }
  struct Stream {
    const Kind* Of;
    std::unique_ptr<RawConnection> Conn;
    std::string Seen;
  };
  std::vector<Stream> streams;
  for (int copy = 0; copy < 2; ++copy) {
    for (const auto& kind : kinds) {
      auto query = "?interval=" + std::to_string(kind.Interval) +
                   "&format=" + url::formEncode(kind.Layout) +
                   "&timezone=" + url::formEncode(kind.Zone);
      auto conn = std::make_unique<RawConnection>(server.Port());
      std::string seen;
      ASSERT_FALSE(Open(*conn, query, seen).empty()) << query;
      streams.push_back({&kind, std::move(conn), ""});
    }
  }
  for (auto& s : streams) {
    auto until = std::chrono::steady_clock::now() + 10s;
    while (updatesIn(s.Seen).size() < 3 && std::chrono::steady_clock::now() < until) {
      s.Seen += s.Conn->ReadUntil("}\n\n", 2000ms);
    }
  }
  for (const auto& s : streams) {
    const auto& kind = *s.Of;
    SCOPED_TRACE(std::to_string(kind.Interval) + " [" + kind.Layout + "] [" + kind.Zone + "]");
    auto updates = updatesIn(s.Seen);
    ASSERT_GE(updates.size(), 3u) << s.Seen;
    const auto* zone = kind.Zone.empty() ? nullptr : zones::findZone(kind.Zone);
    std::int64_t previous = INT64_MIN;
    for (const auto& u : updates) {
      EXPECT_EQ(u.Interval, kind.Interval);
      EXPECT_GE(u.Timestamp, previous);
      previous = u.Timestamp;
      timefmt::Moment moment{.Seconds = u.Timestamp, .Nanos = 0, .Zone = zone};
      auto rendered = kind.Layout.empty()
                          ? std::optional<std::string>()
                          : std::optional(timefmt::renderLayout(moment, kind.Layout));
      EXPECT_EQ(u.Rendering,
                kind.Layout.empty() ? timefmt::defaultRendering(moment) : rendered->value());
    }
  }
}

// One I/O thread serves a stream whose reader has stopped and a thousand others: the others are
// welcomed and tick while the stalled one's write waits, and the stalled one alone is closed,
// at its write limit.
TEST_F(SSETest, AStalledReaderAmongAThousandDelaysNoneAndMeetsItsWriteLimit) {
  constexpr int kOthers = 999;
  http::raiseOpenFileLimit();
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 2 * (kOthers + 1) + 200) {
    GTEST_SKIP() << "needs " << 2 * (kOthers + 1) + 200 << " descriptors";
  }
  auto options = shortLimits();
  options.Threads = 1;  // so that a write that waited on its thread would hold up every stream
  options.WriteTimeout = 8s;
  TestServer server(options, router_.AsHandler());
  RawConnection stalled(server.Port());
  auto stalledID = OpenStalled(stalled);
  std::vector<std::unique_ptr<RawConnection>> others;
  for (int i = 0; i < kOthers; ++i) {
    others.push_back(std::make_unique<RawConnection>(server.Port()));
    std::string seen;
    ASSERT_FALSE(Open(*others.back(), "?interval=4", seen).empty()) << i;
  }
  for (auto& conn : others) {
    ASSERT_NE(conn->ReadUntil("}\n\n", 5000ms).find("event: time_update"), std::string::npos);
  }
  EXPECT_EQ(CloseRecords(stalledID), 0u) << "the stalled stream ended before the others ticked";
  EXPECT_EQ(manager_->ClientCount(), static_cast<std::size_t>(kOthers) + 1);

  EXPECT_TRUE(WaitFor([&] { return CloseRecords(stalledID) == 1; }, 20000ms));
  EXPECT_EQ(manager_->ClientCount(), static_cast<std::size_t>(kOthers));
  EXPECT_TRUE(WaitFor([&] { return server.Get().OpenConnections() == kOthers; }, 5000ms));
  for (auto& conn : others) {
    ASSERT_NE(conn->ReadUntil("}\n\n", 5000ms).find("event: time_update"), std::string::npos);
  }
}

// A stream leaves nothing behind however it ends: its peer gone before or just after the
// welcome, between ticks or in the middle of a write, or the server shutting down with streams
// waiting and writing.
TEST_F(SSETest, StreamsEndingInEveryStateLeaveNoDescriptorAndNoWheelEntry) {
  auto options = shortLimits();
  options.WriteTimeout = 2s;
  auto descriptors = openDescriptors();
  ASSERT_TRUE(descriptors);
  {
    TestServer server(options, router_.AsHandler());
    auto base = openDescriptors();
    auto reset = [](RawConnection& conn) {
      linger abrupt{.l_onoff = 1, .l_linger = 0};
      setsockopt(conn.Fd(), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
      conn.Close();
    };
    // Before the welcome, or just after it: the request, then a reset at once.
    for (int i = 0; i < 20; ++i) {
      RawConnection conn(server.Port());
      conn.Send("GET /sse?interval=1 HTTP/1.1\r\nHost: t\r\n\r\n");
      reset(conn);
    }
    EXPECT_TRUE(NothingLeft(server)) << "peers gone at the start";
    // Between ticks.
    {
      std::vector<std::unique_ptr<RawConnection>> conns;
      for (int i = 0; i < 10; ++i) {
        conns.push_back(std::make_unique<RawConnection>(server.Port()));
        std::string seen;
        Open(*conns.back(), "?interval=100", seen);
      }
      // The welcome goes out just before its stream enters the wheel.
      EXPECT_TRUE(WaitFor([] { return TickWheel::HeldInAllWheels() == 10; }, 5000ms));
    }
    EXPECT_TRUE(NothingLeft(server)) << "peers gone between ticks";
    // In the middle of a write.
    for (int i = 0; i < 3; ++i) {
      RawConnection conn(server.Port());
      OpenStalled(conn);
      reset(conn);
    }
    EXPECT_TRUE(NothingLeft(server)) << "peers gone mid-write";
    EXPECT_TRUE(WaitFor([&] { return openDescriptors() == base; }, 5000ms));

    // At shutdown, waiting and mid-write.
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < 5; ++i) {
      conns.push_back(std::make_unique<RawConnection>(server.Port()));
      std::string seen;
      Open(*conns.back(), "?interval=3", seen);
    }
    for (int i = 0; i < 2; ++i) {
      conns.push_back(std::make_unique<RawConnection>(server.Port()));
      OpenStalled(*conns.back());
    }
    EXPECT_TRUE(WaitFor([] { return TickWheel::HeldInAllWheels() == 7; }, 5000ms));
    auto ec = server.Shutdown(10000ms);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(NothingLeft(server)) << "streams at shutdown";
    for (std::size_t i = 0; i < 5; ++i) {
      bool closed = false;
      auto rest = conns[i]->ReadUntilClose(2000ms, &closed);
      EXPECT_TRUE(closed);
      EXPECT_EQ(rest.substr(rest.size() >= 5 ? rest.size() - 5 : 0), "0\r\n\r\n");
    }
  }
  EXPECT_TRUE(WaitFor([&] { return openDescriptors() == descriptors; }, 5000ms));
}

TEST(BroadcastEvent, HasOneDataLinePerLine) {
  EXPECT_EQ(broadcastEvent("a"), "event: broadcast\ndata: a\n\n");
  EXPECT_EQ(broadcastEvent(""), "event: broadcast\ndata: \n\n");
  EXPECT_EQ(broadcastEvent("a\n"), "event: broadcast\ndata: a\ndata: \n\n");
  EXPECT_EQ(broadcastEvent("a\rb\r\nc"), "event: broadcast\ndata: a\ndata: b\ndata: c\n\n");
}

}  // namespace
}  // namespace quenlo
