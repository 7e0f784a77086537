// libFuzzer target: a request head and its body, read whole and split at a point the fuzzer
// picks; the outcome must not depend on the split, and nothing may crash or assert.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/body_decoder.hpp"
#include "http/request_head.hpp"

namespace {

using namespace quenlo::http;

struct Outcome {
  HeadReader::Status status = HeadReader::Status::kNeedMore;
  int refusal = 0;
  std::size_t headBytes = 0;
  bool valid = false;
  std::string body;
  bool bodyDone = false;
  bool bodyFailed = false;
  bool operator==(const Outcome&) const = default;
};

Outcome Read(std::string_view wire, std::size_t split) {
  Outcome o;
  HeadReader reader(4096);
  RequestHead head;
  reader.Start(head);
  std::string buffered(wire.substr(0, split));
  auto used = reader.Feed(buffered);
  buffered.erase(0, used);
  o.headBytes = used;
  if (reader.GetStatus() == HeadReader::Status::kNeedMore) {
    buffered += wire.substr(split);
    used = reader.Feed(buffered);
    buffered.erase(0, used);
    o.headBytes += used;
  } else {
    buffered += wire.substr(split);
  }
  o.status = reader.GetStatus();
  o.refusal = reader.Refusal().status;
  if (o.status != HeadReader::Status::kDone) {
    o.headBytes = 0;  // what a refused or unfinished head took is not compared
    return o;
  }
  o.valid = !ValidateHead(head);
  if (!o.valid) {
    return o;
  }
  // The body, fed in two pieces split at the same point of what follows the head.
  BodyDecoder body;
  body.Start(head.framing, head.contentLength);
  auto bodySplit = split % (buffered.size() + 1);
  std::string pending = buffered.substr(0, bodySplit);
  for (int piece = 0; piece < 2; ++piece) {
    auto taken = body.Decode(pending, o.body);
    if (!taken) {
      o.bodyFailed = true;
      o.body.clear();
      return o;
    }
    pending.erase(0, *taken);
    pending += buffered.substr(bodySplit);
    bodySplit = buffered.size();
  }
  o.bodyDone = body.Done();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto split = data[0] % (wire.size() + 1);
  if (!(Read(wire, wire.size()) == Read(wire, split))) {
    __builtin_trap();
  }
  return 0;
}
