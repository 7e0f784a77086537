// libFuzzer target: the envelope reader on arbitrary bodies, whole and in two pieces.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/envelope_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  quenlo::MCPRequest whole;
  std::string failure;
  auto status = quenlo::json::ReadEnvelope(body, whole, failure);

  // Fed in two pieces, the outcome must be the same.
  quenlo::json::EnvelopeReader reader;
  auto split = size / 2;
  auto pieces = reader.Write(body.substr(0, split));
  if (pieces == quenlo::json::EnvelopeReader::Status::kNeedMore) {
    pieces = reader.Write(body.substr(split));
  }
  if (pieces == quenlo::json::EnvelopeReader::Status::kNeedMore) {
    pieces = reader.Finish();
  }
  if (pieces != status) {
    __builtin_trap();
  }
  if (status == quenlo::json::EnvelopeReader::Status::kDone &&
      reader.Request().Type != whole.Type) {
    __builtin_trap();
  }
  return 0;
}
