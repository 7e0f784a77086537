#include "http_protocol/request_head.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenlo::http {
namespace {

struct Read {
  HeadReader::Status Status;
  std::size_t Taken = 0;
  RequestHead Head;
  HeadRefusal Refusal;
};

// Reads a head from `wire`, fed in pieces split at `split`.
Read readHead(const std::string& wire, std::size_t split, std::size_t limit = 1048576 + 4096) {
  HeadReader reader(limit);
  Read r;
  reader.Start(r.Head);
  std::string buffered = wire.substr(0, split);
  auto used = reader.Feed(buffered);
  r.Taken += used;
  buffered.erase(0, used);
  if (reader.GetStatus() == HeadReader::Status::kNeedMore) {
    buffered += wire.substr(split);
    r.Taken += reader.Feed(buffered);
  }
  r.Status = reader.GetStatus();
  r.Refusal = reader.Refusal();
  return r;
}

TEST(RequestHead, TakesTheHeadAndNoByteOfTheBodyWhateverTheSplit) {
  const std::string head =
      "POST /mcp/v1/submit?x=1 HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string wire = head + "ZZ\r\nxx\r\n0\r\n\r\n";
  for (std::size_t split = 0; split <= wire.size(); ++split) {
    SCOPED_TRACE(split);
    auto r = readHead(wire, split);
    ASSERT_EQ(r.Status, HeadReader::Status::kDone);
    EXPECT_EQ(r.Taken, head.size());
    EXPECT_EQ(r.Head.Method, "POST");
    EXPECT_EQ(r.Head.Target, "/mcp/v1/submit?x=1");
    ASSERT_TRUE(r.Head.Fields.Get("transfer-encoding"));
  }
}

TEST(RequestHead, ReaderIsReusedForTheNextHead) {
  HeadReader reader(4096);
  RequestHead head;
  for (const char* target : {"/a", "/b"}) {
    reader.Start(head);
    std::string wire = std::string("GET ") + target + " HTTP/1.1\r\nHost: t\r\n\r\n";
    EXPECT_EQ(reader.Feed(wire), wire.size());
    EXPECT_EQ(reader.GetStatus(), HeadReader::Status::kDone);
    EXPECT_EQ(head.Target, target);
    EXPECT_EQ(head.Fields.Count("Host"), 1u);
  }
}

TEST(RequestHead, CountsTheRequestLineAndFieldsAgainstTheLimit) {
  constexpr std::size_t kLimit = 200;
  auto wireOf = [](std::size_t total) {
    std::string start = "GET / HTTP/1.1\r\nHost: t\r\nX: ";
    std::string wire = start + std::string(total - start.size() - 4, 'a') + "\r\n\r\n";
    return wire;
  };
  for (std::size_t split : {std::size_t{1}, std::size_t{30}, std::size_t{199}}) {
    SCOPED_TRACE(split);
    EXPECT_EQ(readHead(wireOf(kLimit), split, kLimit).Status, HeadReader::Status::kDone);
    auto over = readHead(wireOf(kLimit + 1), split, kLimit);
    EXPECT_EQ(over.Status, HeadReader::Status::kRefused);
    EXPECT_EQ(over.Refusal.Status, 431);
  }
  // A field longer than Beast's own 16-bit bound is a legal header here.
  EXPECT_EQ(
      readHead("GET / HTTP/1.1\r\nHost: t\r\nX: " + std::string(70000, 'b') + "\r\n\r\n", 5).Status,
      HeadReader::Status::kDone);
}

TEST(RequestHead, MalformedHeadsAreRefused) {
  for (const std::string wire : {
           "GET /health HTTP/1.1\nHost: t\n\n",
           "GET  /health HTTP/1.1\r\nHost: t\r\n\r\n",
           "GET /health HTTP/2.0\r\nHost: t\r\n\r\n",
           "GET /health HTTP/1.1\r\nHost : t\r\n\r\n",
           "GET /health HTTP/1.1\r\nX: a\rb\r\n\r\n",
           "POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n",
           "POST / HTTP/1.1\r\nHost: t\r\nContent-Length: -1\r\n\r\n",
       }) {
    SCOPED_TRACE(wire);
    for (std::size_t split = 0; split <= wire.size(); ++split) {
      auto r = readHead(wire, split);
      if (r.Status == HeadReader::Status::kDone) {
        EXPECT_TRUE(validateHead(r.Head)) << "split " << split;
      } else {
        ASSERT_EQ(r.Status, HeadReader::Status::kRefused) << "split " << split;
        EXPECT_EQ(r.Refusal.Status, 400);
      }
    }
  }
}

TEST(RequestHead, ValidationDerivesPathQueryAndFraming) {
  struct Row {
    std::string Wire;
    int Refusal = 0;  // 0: accepted
    std::string Path = {};
    std::string Query = {};
    BodyFraming Framing = BodyFraming::kNone;
    std::uint64_t Length = 0;
    bool ExpectContinue = false;
  };
  const Row table[] = {
      {"GET /he%61lth?probe=1 HTTP/1.1\r\nHost: t\r\n\r\n", 0, "/health", "probe=1",
       BodyFraming::kNone, 0, false},
      {"GET http://example/sse?interval=2 HTTP/1.1\r\nHost: t\r\n\r\n", 0, "/sse", "interval=2",
       BodyFraming::kNone, 0, false},
      {"OPTIONS * HTTP/1.1\r\nHost: t\r\n\r\n", 0, "", "", BodyFraming::kNone, 0, false},
      {"GET /a HTTP/1.0\r\n\r\n", 0, "/a", "", BodyFraming::kNone, 0, false},
      {"POST /e HTTP/1.1\r\nHost: t\r\nContent-Length: 5, 5\r\n\r\n", 0, "/e", "",
       BodyFraming::kLength, 5, false},
      {"POST /e HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 0, "/e", "",
       BodyFraming::kChunked, 0, false},
      {"POST /e HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 0, "/e", "", BodyFraming::kChunked,
       0, false},
      {"POST /e HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n", 0, "/e",
       "", BodyFraming::kLength, 2, true},
      {"POST /e HTTP/1.0\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n", 0, "/e", "",
       BodyFraming::kLength, 2, false},
      {"GET /health HTTP/1.1\r\n\r\n", 400},
      {"GET /health HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"POST /e HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
      {"POST /e HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", 400},
      {"GET /he%zzlth HTTP/1.1\r\nHost: t\r\n\r\n", 400},
      {"GET health HTTP/1.1\r\nHost: t\r\n\r\n", 400},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Wire);
    auto r = readHead(row.Wire, row.Wire.size());
    if (r.Status == HeadReader::Status::kRefused) {
      EXPECT_EQ(r.Refusal.Status, row.Refusal);
      continue;
    }
    ASSERT_EQ(r.Status, HeadReader::Status::kDone);
    auto refusal = validateHead(r.Head);
    if (row.Refusal != 0) {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->Status, row.Refusal);
      continue;
    }
    ASSERT_FALSE(refusal) << refusal->Detail;
    EXPECT_EQ(r.Head.Path, row.Path);
    EXPECT_EQ(r.Head.RawQuery, row.Query);
    EXPECT_EQ(r.Head.Framing, row.Framing);
    EXPECT_EQ(r.Head.ContentLength, row.Length);
    EXPECT_EQ(r.Head.ExpectContinue, row.ExpectContinue);
  }
}

}  // namespace
}  // namespace quenlo::http
