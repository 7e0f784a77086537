#include "handlers/metrics_handler.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/request_metrics.hpp"
#include "app/routes.hpp"
#include "http_server/router.hpp"
#include "metrics/clock_quality.hpp"
#include "metrics/exposition.hpp"
#include "streams/sse_manager.hpp"
#include "testing/captured_log.hpp"
#include "testing/raw_client.hpp"

namespace quenlo {
namespace {

using namespace quenlo::testing;

// Every sample of a scrape, by its series ("name{labels}"); a series absent is 0.
struct Scrape {
  std::map<std::string, double> Samples;
  [[nodiscard]] double operator[](const std::string& series) const {
    auto it = Samples.find(series);
    return it == Samples.end() ? 0 : it->second;
  }
};

Scrape parse(const std::string& text) {
  Scrape scrape;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    auto blank = line.rfind(' ');
    scrape.Samples[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
  }
  return scrape;
}

std::string get(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: t\r\n\r\n";
}

std::string post(std::string_view target, const std::string& body) {
  return "POST " + std::string(target) +
         " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

class MetricsTest : public ::testing::Test {
 protected:
  static std::unique_ptr<http::Router> Routes() {
    auto router = std::make_unique<http::Router>();
    registerRoutes(*router, NewSSEManager());
    return router;
  }
  static http::ServerOptions Options() {
    auto options = shortLimits();
    options.WriteTimeout = 10s;
    options.IdleTimeout = 10s;
    options.Observer = requestMetrics();
    return options;
  }

  // One kept-alive connection: each response is counted before the next request is read, so
  // a scrape on it sees every earlier request on it.
  RawResponse Ask(const std::string& request) {
    EXPECT_TRUE(conn_.Send(request));
    auto reply = conn_.ReadResponse();
    EXPECT_TRUE(reply);
    return reply.value_or(RawResponse{});
  }
  Scrape Scraped() { return parse(Ask(get("/metrics")).Body); }

  CapturedLog log_;
  std::unique_ptr<http::Router> router_ = Routes();
  TestServer server_{Options(), router_->AsHandler()};
  RawConnection conn_{server_.Port()};
};

TEST_F(MetricsTest, AnswersInTheTextFormatAndWritesNoRecord) {
  auto reply = Ask(get("/metrics"));
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Header("content-type"), metrics::kExpositionContentType);
  for (const char* family :
       {"quenlo_build_info", "quenlo_http_requests_total", "quenlo_http_request_duration_seconds",
        "quenlo_http_connections_open", "quenlo_streams_open", "quenlo_stream_events_total",
        "quenlo_operations_total", "quenlo_log_records_dropped_total", "process_cpu_seconds_total",
        "process_resident_memory_bytes", "process_open_fds", "process_max_fds",
        "process_start_time_seconds", "quenlo_clock_synchronized", "quenlo_clock_max_error_seconds",
        "quenlo_clock_estimated_error_seconds"}) {
    EXPECT_NE(reply.Body.find(std::string("# TYPE ") + family + " "), std::string::npos) << family;
  }
  auto head = conn_.Send("HEAD /metrics HTTP/1.1\r\nHost: t\r\n\r\n");
  ASSERT_TRUE(head);
  auto headReply = conn_.ReadResponse(5000ms, true);
  ASSERT_TRUE(headReply);
  EXPECT_EQ(headReply->Status, 200);
  auto refused = Ask(post("/metrics", "x"));
  EXPECT_EQ(refused.Status, 405);
  EXPECT_EQ(refused.Header("allow"), "GET, HEAD");
  EXPECT_TRUE(log_.Records().empty());
}

// The clock's families say what the kernel says at the scrape, read here through adjtimex too.
TEST_F(MetricsTest, TheClockFamiliesAreTheKernelsView) {
  auto before = metrics::readClockQuality();
  auto scrape = Scraped();
  auto after = metrics::readClockQuality();
  ASSERT_TRUE(before && after);
  ASSERT_TRUE(scrape.Samples.contains("quenlo_clock_synchronized"));
  if (before->Synchronized == after->Synchronized) {
    EXPECT_EQ(scrape["quenlo_clock_synchronized"], before->Synchronized ? 1 : 0);
  }
  auto maxError = scrape["quenlo_clock_max_error_seconds"];
  auto estimated = scrape["quenlo_clock_estimated_error_seconds"];
  EXPECT_GE(maxError, 0);
  EXPECT_LE(maxError, 16);
  EXPECT_GE(estimated, 0);
  if (!before->Synchronized && !after->Synchronized &&
      before->MaxErrorSeconds == after->MaxErrorSeconds) {
    // Left alone, the kernel's bound has grown to its cap and stays there.
    EXPECT_EQ(maxError, before->MaxErrorSeconds);
  }
}

// Counters move by exactly what was done: requests by endpoint and code, operations by
// outcome whichever way they came, and unknown or unclean paths only under "other".
TEST_F(MetricsTest, CountersMoveByExactlyWhatTheRequestsDid) {
  auto before = Scraped();
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Ask(get("/health")).Status, 200);
  }
  EXPECT_EQ(Ask(post("/mcp/v1/submit", R"({"type":"get_current_time","data":{}})")).Status, 200);
  EXPECT_EQ(Ask(post("/mcp/v1/submit",
                     R"({"type":"convert_time","data":{"source_timezone":"UTC","time":"x",)"
                     R"("target_timezone":"UTC"}})"))
                .Status,
            200);
  EXPECT_EQ(Ask(post("/mcp/v1/submit", "{")).Status, 400);
  EXPECT_EQ(Ask(post("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)"
                             R"({"name":"convert_time","arguments":{"source_timezone":"UTC",)"
                             R"("time":"2026-12-15 09:00","target_timezone":"Asia/Tokyo"}}})"))
                .Status,
            200);
  for (int i = 0; i < 40; ++i) {
    // Never a label of their own: each counts as "other", whatever its text.
    auto status = Ask(get(i % 2 == 0 ? "/nowhere-" + std::to_string(i) : "//health")).Status;
    EXPECT_EQ(status, i % 2 == 0 ? 404 : 301);
  }
  auto after = Scraped();
  auto moved = [&](const std::string& series) { return after[series] - before[series]; };
  EXPECT_EQ(moved(R"(quenlo_http_requests_total{endpoint="health",code="200"})"), 7);
  EXPECT_EQ(moved(R"(quenlo_http_request_duration_seconds_count{endpoint="health"})"), 7);
  EXPECT_EQ(moved(R"(quenlo_http_request_duration_seconds_bucket{endpoint="health",le="+Inf"})"),
            7);
  EXPECT_EQ(moved(R"(quenlo_http_requests_total{endpoint="submit",code="200"})"), 2);
  EXPECT_EQ(moved(R"(quenlo_http_requests_total{endpoint="submit",code="400"})"), 1);
  EXPECT_EQ(moved(R"(quenlo_http_requests_total{endpoint="mcp",code="200"})"), 1);
  EXPECT_EQ(moved(R"(quenlo_http_requests_total{endpoint="other",code="404"})"), 20);
  EXPECT_EQ(moved(R"(quenlo_http_requests_total{endpoint="other",code="301"})"), 20);
  EXPECT_EQ(moved(R"(quenlo_http_requests_total{endpoint="metrics",code="200"})"), 1);
  EXPECT_EQ(moved(R"(quenlo_operations_total{operation="get_current_time",outcome="success"})"), 1);
  EXPECT_EQ(moved(R"(quenlo_operations_total{operation="convert_time",outcome="failure"})"), 1);
  EXPECT_EQ(moved(R"(quenlo_operations_total{operation="convert_time",outcome="success"})"), 1);
  EXPECT_EQ(
      moved(R"(quenlo_operations_total{operation="subscribe_time_stream",outcome="success"})"), 0);
  // Labels hold only their fixed values, never a path.
  const std::set<std::string> endpoints = {"health", "submit", "mcp", "sse", "metrics", "other"};
  for (const auto& [series, value] : after.Samples) {
    static constexpr std::string_view kPrefix = "{endpoint=\"";
    auto at = series.find(kPrefix);
    if (at != std::string::npos) {
      auto begin = at + kPrefix.size();
      EXPECT_TRUE(endpoints.contains(series.substr(begin, series.find('"', begin) - begin)))
          << series;
    }
  }
  EXPECT_EQ(after["quenlo_http_connections_open"], 1);
}

TEST_F(MetricsTest, TheStreamsGaugeFollowsStreamsOpenedAndClosed) {
  auto waitFor = [&](const std::string& series, double value) {
    for (int i = 0; i < 500; ++i) {
      if (Scraped()[series] == value) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  auto start = Scraped();
  auto openStreams = start["quenlo_streams_open"];
  auto events = start["quenlo_stream_events_total"];
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(std::make_unique<RawConnection>(server_.Port()));
    streams.back()->Send(get("/sse?interval=1"));
    EXPECT_NE(streams.back()->ReadUntil("event: welcome", 5000ms).find("event: welcome"),
              std::string::npos);
  }
  EXPECT_TRUE(waitFor("quenlo_streams_open", openStreams + 3));
  for (auto& s : streams) {
    EXPECT_NE(s->ReadUntil("event: time_update", 5000ms).find("time_update"), std::string::npos);
  }
  EXPECT_GE(Scraped()["quenlo_stream_events_total"] - events, 3);
  streams.pop_back();
  EXPECT_TRUE(waitFor("quenlo_streams_open", openStreams + 2));
  streams.clear();
  EXPECT_TRUE(waitFor("quenlo_streams_open", openStreams));
  auto ended = Scraped()[R"(quenlo_http_requests_total{endpoint="sse",code="200"})"];
  EXPECT_EQ(ended - start[R"(quenlo_http_requests_total{endpoint="sse",code="200"})"], 3);
  EXPECT_EQ(Scraped()[R"(quenlo_http_request_duration_seconds_count{endpoint="sse"})"],
            start[R"(quenlo_http_request_duration_seconds_count{endpoint="sse"})"]);
}

}  // namespace
}  // namespace quenlo
