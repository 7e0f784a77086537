// libFuzzer target: the envelope reader on arbitrary bodies, whole and in two pieces.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "envelope/envelope_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto whole = quenlo::readEnvelope(body);

  // Fed in two pieces, the outcome must be the same.
  quenlo::EnvelopeReader reader;
  auto split = size / 2;
  auto pieces = reader.Write(body.substr(0, split));
  using Status = quenlo::EnvelopeReader::Status;
  if (pieces == Status::kNeedMore) {
    pieces = reader.Write(body.substr(split));
  }
  if (pieces == Status::kNeedMore) {
    pieces = reader.Finish();
  }
  if ((pieces == Status::kDone) != whole.has_value()) {
    __builtin_trap();
  }
  if (whole && reader.Request().Type != whole->Type) {
    __builtin_trap();
  }
  return 0;
}
