// quenlo behind nginx, seen from a client. run.sh starts two replicas and nginx with the site
// configuration in network namespaces of their own and runs these tests in nginx's, naming the
// proxy, the replicas' upstream addresses and the replica to stop in the environment.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string environment(const char* name) {
  const char* value =
      std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
  return value == nullptr ? std::string() : std::string(value);
}

// The proxy, as host[:port], and where the replica this run stops listens.
const std::string kProxy = environment("QUENLO_PROXY");
const std::string kStoppedUpstream = environment("QUENLO_STOPPED_UPSTREAM");

std::string proxyUrl(std::string_view path) { return "http://" + kProxy + std::string(path); }

// Waits for `done`, checking every 10 ms, at most `limit`.
bool waitFor(const std::function<bool()>& done, Clock::duration limit) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The last upstream nginx tried for a reply, from the header the test's nginx adds, and whether
// it tried more than one.
struct Upstream {
  std::string Last;
  bool Retried = false;
};

Upstream readUpstream(const std::string& headers) {
  static constexpr std::string_view kName = "\r\nx-test-upstream: ";
  std::string lower = headers;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  auto at = lower.find(kName);
  if (at == std::string::npos) {
    return {};
  }
  auto begin = at + kName.size();
  std::string value = headers.substr(begin, headers.find("\r\n", begin) - begin);
  auto comma = value.rfind(", ");
  return {comma == std::string::npos ? value : value.substr(comma + 2), comma != std::string::npos};
}

size_t appendTo(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

struct Reply {
  CURLcode Code = CURLE_OK;
  long Status = 0;
  std::string Headers;
  std::string Body;
  std::string Describe() const {
    return Code != CURLE_OK ? curl_easy_strerror(Code) : "status " + std::to_string(Status);
  }
};

// One client connection to the proxy, kept alive between requests.
class Client {
 public:
  Client() : easy_(curl_easy_init()) {}
  ~Client() { curl_easy_cleanup(easy_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Reply Get(std::string_view path) { return Perform(path, nullptr, {}); }
  Reply Post(std::string_view path, const std::string& body, const std::string& host = {}) {
    return Perform(path, &body, host);
  }

 private:
  Reply Perform(std::string_view path, const std::string* body, const std::string& host) {
    Reply reply;
    std::string url = proxyUrl(path);
    curl_slist* fields = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!host.empty()) {
      fields = curl_slist_append(fields, ("Host: " + host).c_str());
    }
    curl_easy_reset(easy_);
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, fields);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &reply.Body);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, appendTo);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &reply.Headers);
    if (body != nullptr) {
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body->c_str());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    reply.Code = curl_easy_perform(easy_);
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &reply.Status);
    curl_slist_free_all(fields);
    return reply;
  }

  CURL* easy_;
};

// An event stream read on a thread of its own until the server ends it or Stop() is called.
class Stream {
 public:
  explicit Stream(std::string url) : url_(std::move(url)), reader_([this] { Read(); }) {}
  ~Stream() {
    Stop();
    reader_.join();
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void Stop() { stop_ = true; }
  bool Ended() const { return ended_; }
  // Meaningful once Ended().
  CURLcode Outcome() const { return outcome_; }
  long Status() const { return status_; }

  bool Has(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return seen_.find(text) != std::string::npos;
  }
  std::string Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  Upstream ServedBy() const {
    std::lock_guard lock(mutex_);
    return readUpstream(headers_);
  }
  // When the stream began and when a time update first arrived.
  Clock::time_point Began() const { return began_; }
  std::optional<Clock::time_point> FirstUpdate() const {
    std::lock_guard lock(mutex_);
    return firstUpdate_;
  }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* stream = static_cast<Stream*>(self);
    std::lock_guard lock(stream->mutex_);
    stream->headers_.append(data, size * count);
    return size * count;
  }
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* stream = static_cast<Stream*>(self);
    std::lock_guard lock(stream->mutex_);
    stream->seen_.append(data, size * count);
    if (!stream->firstUpdate_ && stream->seen_.find("event: time_update\n") != std::string::npos) {
      stream->firstUpdate_ = Clock::now();
    }
    return size * count;
  }
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Stream*>(self)->stop_ ? 1 : 0;
  }

  void Read() {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    began_ = Clock::now();
    outcome_ = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status_);
    curl_easy_cleanup(easy);
    ended_ = true;
  }

  const std::string url_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  CURLcode outcome_ = CURLE_OK;
  long status_ = 0;
  Clock::time_point began_;
  mutable std::mutex mutex_;
  std::string headers_;
  std::string seen_;
  std::optional<Clock::time_point> firstUpdate_;
  std::thread reader_;  // last: starts once everything it uses is built
};

const std::string kGetTime = R"({"type":"get_current_time","data":{},"timestamp":1})";

std::string subscribe(int interval) {
  return R"({"type":"subscribe_time_stream","data":{"interval":)" + std::to_string(interval) +
         R"(},"timestamp":1})";
}

// Four clients alternating health checks and submits, each on a kept-alive connection, until
// stopped. Replies are counted by phase and by the replica that gave them.
class Load {
 public:
  Load() {
    for (int i = 0; i < 4; ++i) {
      clients_.emplace_back([this, i] { Run(i); });
    }
  }
  ~Load() { Stop(); }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  long Requests() const { return requests_; }
  void NextPhase() { phase_ = 1; }
  void Stop() {
    stop_ = true;
    for (auto& t : clients_) {
      if (t.joinable()) {
        t.join();
      }
    }
  }
  std::vector<std::string> Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  void Report(std::ostream& out) const {
    std::lock_guard lock(mutex_);
    out << "requests: " << requests_ << ", failed " << failures_.size()
        << ", sent again to the other replica " << retried_ << "\n";
    for (int phase = 0; phase < 2; ++phase) {
      out << (phase == 0 ? "  before SIGTERM:" : "  after SIGTERM:");
      for (const auto& [upstream, count] : served_[phase]) {
        out << " " << upstream << " " << count;
      }
      out << "\n";
    }
  }

 private:
  void Run(int first) {
    Client client;
    for (long n = first; !stop_ && n < 1000000; ++n) {
      int phase = phase_;
      bool health = n % 2 == 0;
      auto reply = health ? client.Get("/health") : client.Post("/mcp/v1/submit", kGetTime);
      bool ok =
          reply.Code == CURLE_OK && reply.Status == 200 &&
          (health ? reply.Body == "OK" : reply.Body.find("\"success\":true") != std::string::npos);
      auto upstream = readUpstream(reply.Headers);
      std::lock_guard lock(mutex_);
      ++served_[phase][upstream.Last];
      retried_ += upstream.Retried ? 1 : 0;
      if (!ok) {
        failures_.push_back(reply.Describe() + " " + reply.Body);
      }
      ++requests_;
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> phase_{0};
  std::atomic<long> requests_{0};
  mutable std::mutex mutex_;
  std::map<std::string, int> served_[2];
  int retried_ = 0;
  std::vector<std::string> failures_;
  std::vector<std::thread> clients_;  // last: started once everything they use is built
};

TEST(BehindNginx, HealthAndSubmitPassThroughTheProxy) {
  Client client;
  auto health = client.Get("/health");
  ASSERT_EQ(health.Code, CURLE_OK) << health.Describe();
  EXPECT_EQ(health.Status, 200);
  EXPECT_EQ(health.Body, "OK");

  auto reply = client.Post("/mcp/v1/submit", kGetTime);
  ASSERT_EQ(reply.Code, CURLE_OK) << reply.Describe();
  EXPECT_EQ(reply.Status, 200);
  auto envelope = boost::json::parse(reply.Body).as_object();
  EXPECT_EQ(envelope.at("success"), true) << reply.Body;
  EXPECT_TRUE(envelope.at("data").as_object().contains("current_time")) << reply.Body;
}

// A replica's metrics are for its own scraper: the site answers them 404, however the path is
// written.
TEST(BehindNginx, MetricsAreNotPassedToTheOutside) {
  Client client;
  for (const char* path :
       {"/metrics", "/metrics?x=1", "//metrics", "/./metrics", "/%6Detrics", "/a/../metrics"}) {
    auto reply = client.Get(path);
    ASSERT_EQ(reply.Code, CURLE_OK) << path << ": " << reply.Describe();
    EXPECT_EQ(reply.Status, 404) << path;
    EXPECT_EQ(reply.Body.find("quenlo_"), std::string::npos) << path;
  }
}

// The stream URL names the host the client asked for, with its port, whichever it is.
TEST(BehindNginx, StreamUrlNamesTheProxysHost) {
  Client client;
  struct Case {
    std::string Host;  // sent as Host, or the proxy's own when empty
    std::string ExpectedPrefix;
  };
  const Case cases[] = {
      {"", "http://" + kProxy + "/sse?interval=2"},
      {"time.example.org", "http://time.example.org/sse?interval=2"},
      {"time.example.org:8443", "http://time.example.org:8443/sse?interval=2"},
      {"[2001:db8::1]:80", "http://[2001:db8::1]:80/sse?interval=2"},
  };
  for (const auto& c : cases) {
    auto reply = client.Post("/mcp/v1/submit", subscribe(2), c.Host);
    ASSERT_EQ(reply.Code, CURLE_OK) << c.Host << ": " << reply.Describe();
    ASSERT_EQ(reply.Status, 200) << c.Host;
    auto data = boost::json::parse(reply.Body).as_object().at("data").as_object();
    EXPECT_EQ(std::string(data.at("sse_url").as_string()).rfind(c.ExpectedPrefix, 0), 0u)
        << c.Host << ": " << reply.Body;
  }
}

// The URL a subscription hands out works through the proxy, and events are not held back.
TEST(BehindNginx, SubscribedStreamDeliversItsFirstUpdateWithinIntervalPlusOneSecond) {
  Client client;
  auto reply = client.Post("/mcp/v1/submit", subscribe(1));
  ASSERT_EQ(reply.Code, CURLE_OK) << reply.Describe();
  auto url = std::string(
      boost::json::parse(reply.Body).as_object().at("data").as_object().at("sse_url").as_string());

  Stream stream(url);
  ASSERT_TRUE(waitFor([&] { return stream.FirstUpdate().has_value() || stream.Ended(); }, 10s))
      << stream.Seen();
  ASSERT_TRUE(stream.FirstUpdate().has_value()) << curl_easy_strerror(stream.Outcome());
  auto wait = *stream.FirstUpdate() - stream.Began();
  std::cout << "first time_update after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() << " ms\n";
  EXPECT_LE(wait, 2s);
  auto seen = stream.Seen();
  EXPECT_EQ(seen.rfind("event: welcome\n", 0), 0u) << seen;
}

// Requests that keep coming while one replica stops, and streams on both replicas.
TEST(BehindNginx, StoppingOneReplicaUnderLoadFailsNoRequestAndEndsItsStreamsCleanly) {
  const pid_t stopped = std::atoi(environment("QUENLO_STOPPED_PID").c_str());
  ASSERT_GT(stopped, 0);
  ASSERT_FALSE(kStoppedUpstream.empty());

  std::vector<std::unique_ptr<Stream>> streams;
  streams.reserve(6);
  for (int i = 0; i < 6; ++i) {
    streams.push_back(std::make_unique<Stream>(proxyUrl("/sse?interval=1")));
  }
  for (auto& s : streams) {
    ASSERT_TRUE(waitFor([&] { return s->Has("event: welcome\n") || s->Ended(); }, 10s));
    ASSERT_FALSE(s->Ended()) << curl_easy_strerror(s->Outcome()) << " " << s->Seen();
  }
  std::vector<Stream*> onStopped, onOther;
  for (auto& s : streams) {
    (s->ServedBy().Last == kStoppedUpstream ? onStopped : onOther).push_back(s.get());
  }
  ASSERT_FALSE(onStopped.empty());
  ASSERT_FALSE(onOther.empty());

  Load load;
  ASSERT_TRUE(waitFor([&] { return load.Requests() >= 400; }, 20s));
  load.NextPhase();
  auto sent = Clock::now();
  ASSERT_EQ(kill(stopped, SIGTERM), 0);

  // The stopped replica's streams end, each with the stream's proper end; the others go on.
  bool ended = waitFor(
      [&] {
        for (auto* s : onStopped) {
          if (!s->Ended()) {
            return false;
          }
        }
        return true;
      },
      15s);
  auto endedAfter = Clock::now() - sent;
  // Load keeps running a while on the remaining replica.
  long atEnd = load.Requests();
  EXPECT_TRUE(waitFor([&] { return load.Requests() >= atEnd + 400; }, 20s));
  load.Stop();

  EXPECT_TRUE(ended) << "the stopped replica's streams are still open";
  for (auto* s : onStopped) {
    EXPECT_EQ(s->Outcome(), CURLE_OK) << curl_easy_strerror(s->Outcome()) << "\n" << s->Seen();
    EXPECT_EQ(s->Status(), 200);
  }
  for (auto* s : onOther) {
    EXPECT_FALSE(s->Ended()) << curl_easy_strerror(s->Outcome());
  }
  auto failures = load.Failures();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();

  std::cout << "streams: " << onStopped.size() << " on the stopped replica, ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(endedAfter).count()
            << " ms after SIGTERM; " << onOther.size() << " on the other, still open\n";
  load.Report(std::cout);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (kProxy.empty()) {
    std::cerr << "QUENLO_PROXY is not set: run this through run.sh\n";
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = RUN_ALL_TESTS();
  curl_global_cleanup();
  return status;
}
