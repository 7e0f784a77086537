// libFuzzer target: a request head and its body, read whole and split at a point the fuzzer
// picks; the outcome must not depend on the split, and nothing may crash or assert.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http_protocol/body_decoder.hpp"
#include "http_protocol/request_head.hpp"

namespace {

using namespace quenlo::http;

struct Outcome {
  HeadReader::Status Status = HeadReader::Status::kNeedMore;
  int Refusal = 0;
  std::size_t HeadBytes = 0;
  bool Valid = false;
  std::string Body;
  bool BodyDone = false;
  bool BodyFailed = false;
  bool operator==(const Outcome&) const = default;
};

Outcome read(std::string_view wire, std::size_t split) {
  Outcome o;
  HeadReader reader(4096);
  RequestHead head;
  reader.Start(head);
  std::string buffered(wire.substr(0, split));
  auto used = reader.Feed(buffered);
  buffered.erase(0, used);
  o.HeadBytes = used;
  if (reader.GetStatus() == HeadReader::Status::kNeedMore) {
    buffered += wire.substr(split);
    used = reader.Feed(buffered);
    buffered.erase(0, used);
    o.HeadBytes += used;
  } else {
    buffered += wire.substr(split);
  }
  o.Status = reader.GetStatus();
  o.Refusal = reader.Refusal().Status;
  if (o.Status != HeadReader::Status::kDone) {
    o.HeadBytes = 0;  // what a refused or unfinished head took is not compared
    return o;
  }
  o.Valid = !validateHead(head);
  if (!o.Valid) {
    return o;
  }
  // The body, fed in two pieces split at the same point of what follows the head.
  BodyDecoder body;
  body.Start(head.Framing, head.ContentLength);
  auto bodySplit = split % (buffered.size() + 1);
  std::string pending = buffered.substr(0, bodySplit);
  for (int piece = 0; piece < 2; ++piece) {
    auto taken = body.Decode(pending, o.Body);
    if (!taken) {
      o.BodyFailed = true;
      o.Body.clear();
      return o;
    }
    pending.erase(0, *taken);
    pending += buffered.substr(bodySplit);
    bodySplit = buffered.size();
  }
  o.BodyDone = body.Done();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto split = data[0] % (wire.size() + 1);
  if (!(read(wire, wire.size()) == read(wire, split))) {
    __builtin_trap();
  }
  return 0;
}
