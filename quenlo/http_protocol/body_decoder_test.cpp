/*
 * Runs the body decoder over a table of wire texts and checks the decoded body, the end state and
 * the bytes left over. The decode helper plays the connection: it buffers pieces, hands them to
 * one decoder and drops what was taken. The main test feeds each text whole, cut in two at every
 * position and byte by byte, expecting the same result. A second test covers the limits on chunk
 * lines and trailers.
 */
#include "http_protocol/body_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlo::http {
namespace {

// What one run of decode produced. The defaulted comparison covers all four fields, so a
// successful case must also match in its leftover bytes.
struct Outcome {
  std::string Body;
  bool Done = false;
  bool Failed = false;
  std::string Rest;  // bytes left after the body
  bool operator==(const Outcome&) const = default;
};

// Lets a failed check print the outcome in readable form.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{body=" << o.Body << " done=" << o.Done << " failed=" << o.Failed
            << " rest=" << o.Rest << "}";
}

// Feeds `pieces` one after another, as a connection would feed what it has buffered.
Outcome decode(BodyFraming framing, std::uint64_t length, const std::vector<std::string>& pieces) {
  BodyDecoder decoder;
  // Needed before the first Decode: a fresh decoder counts as done and would take nothing.
  decoder.Start(framing, length);
  Outcome o;
  std::string buffered;
  for (const auto& piece : pieces) {
    buffered += piece;
    auto used = decoder.Decode(buffered, o.Body);
    if (!used) {
      o.Failed = true;
      // Returns early with Done false and Rest empty, but Body keeps what was decoded before the
      // error.
      return o;
    }
    // Drops only the bytes taken, so none is decoded twice. Once the body has ended the decoder
    // takes zero, and later pieces pile up here to become Rest.
    buffered.erase(0, *used);
  }
  o.Done = decoder.Done();
  o.Rest = buffered;
  return o;
}

struct Case {
  const char* Name;
  BodyFraming Framing;
  std::uint64_t Length;
  std::string Wire;
  Outcome Expected;
};

const std::vector<Case>& cases() {
  // In the first row the length 5 takes "hello" and leaves "GET /", the start of a following
  // request. Rows with neither flag set are bodies that simply ran out of input, which is not a
  // failure.
  static const std::vector<Case> kCases = {
      {"length", BodyFraming::kLength, 5, "helloGET /", {"hello", true, false, "GET /"}},
      {"length, short", BodyFraming::kLength, 5, "hel", {"hel", false, false, ""}},
      {"no body", BodyFraming::kNone, 0, "GET /", {"", true, false, "GET /"}},
      {"chunks",
       BodyFraming::kChunked,
       0,
       "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\nNEXT",
       {"abcde", true, false, "NEXT"}},
      {"first chunk is the last", BodyFraming::kChunked, 0, "0\r\n\r\n", {"", true, false, ""}},
      {"upper-case hex and extensions",
       BodyFraming::kChunked,
       0,
       "A;name=value\r\n0123456789\r\n0;x\r\n\r\n",
       {"0123456789", true, false, ""}},
      {"trailer fields",
       BodyFraming::kChunked,
       0,
       "1\r\nx\r\n0\r\nT: 1\r\nU: 2\r\n\r\n!",
       {"x", true, false, "!"}},
      {"leading zeros",
       BodyFraming::kChunked,
       0,
       "0003\r\nabc\r\n00\r\n\r\n",
       {"abc", true, false, ""}},
      {"unfinished", BodyFraming::kChunked, 0, "3\r\nab", {"ab", false, false, ""}},
      {"broken size", BodyFraming::kChunked, 0, "ZZ\r\nxx\r\n0\r\n\r\n", {"", false, true, ""}},
      {"broken size after a chunk",
       BodyFraming::kChunked,
       0,
       "c\r\n{\"type\":\"x\"}\r\nZZ\r\nxx\r\n0\r\n\r\n",
       {"{\"type\":\"x\"}", false, true, ""}},
      {"empty size", BodyFraming::kChunked, 0, "\r\n", {"", false, true, ""}},
      {"bare LF after size",
       BodyFraming::kChunked,
       0,
       "3\nabc\r\n0\r\n\r\n",
       {"", false, true, ""}},
      {"data longer than its size",
       BodyFraming::kChunked,
       0,
       "2\r\nabc\r\n",
       {"ab", false, true, ""}},
      {"size overflow", BodyFraming::kChunked, 0, "10000000000000000\r\n", {"", false, true, ""}},
      {"bare LF ending the body", BodyFraming::kChunked, 0, "0\r\n\n", {"", false, true, ""}},
      {"NUL in an extension",
       BodyFraming::kChunked,
       0,
       std::string("1;a\0b\r\nx\r\n0\r\n\r\n", 15),
       {"", false, true, ""}},
  };
  return kCases;
}

// The outcome must not depend on how the bytes were split between reads.
TEST(BodyDecoder, DecodesAlikeWholeAndSplitAtEveryByte) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.Name);
    // The bytes a body decoder that failed had taken are not compared: only that it failed.
    auto expected = c.Expected;
    auto whole = decode(c.Framing, c.Length, {c.Wire});
    if (expected.Failed) {
      EXPECT_TRUE(whole.Failed) << whole;
    } else {
      EXPECT_EQ(whole, expected);
    }
    // Both ends are included, so the first or the second piece is empty at times, and an empty
    // input must change nothing.
    for (std::size_t split = 0; split <= c.Wire.size(); ++split) {
      SCOPED_TRACE(split);
      auto two = decode(c.Framing, c.Length, {c.Wire.substr(0, split), c.Wire.substr(split)});
      EXPECT_EQ(two.Failed, expected.Failed);
      if (!expected.Failed) {
        EXPECT_EQ(two, expected);
      }
    }
    // With single bytes, every state has to carry over from one call to the next, including the
    // one between a CR and its LF.
    std::vector<std::string> bytes;
    for (char ch : c.Wire) {
      bytes.emplace_back(1, ch);
    }
    auto single = decode(c.Framing, c.Length, bytes);
    EXPECT_EQ(single.Failed, expected.Failed);
    if (!expected.Failed) {
      EXPECT_EQ(single, expected);
    }
  }
}

TEST(BodyDecoder, BoundsChunkLinesAndTrailers) {
  // 5000 extension bytes exceed the 4096 allowed for a chunk-size line; the rest of the text is
  // well formed, so only the bound can make it fail.
  auto longExtension = "1;" + std::string(5000, 'e') + "\r\nx\r\n0\r\n\r\n";
  EXPECT_TRUE(decode(BodyFraming::kChunked, 0, {longExtension}).Failed);
  // 70000 bytes exceed the trailer bound of 64 * 1024 = 65536. The zero chunk comes first, because
  // trailers are read only after it.
  auto longTrailer = "0\r\nT: " + std::string(70000, 't') + "\r\n\r\n";
  EXPECT_TRUE(decode(BodyFraming::kChunked, 0, {longTrailer}).Failed);
}

}  // namespace
}  // namespace quenlo::http
