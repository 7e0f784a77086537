// Durations as any caller may write them: what the reader takes it writes in Temporal's form,
// and that form reads back to the same duration and writes the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "operations/duration.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = quenlo::readDuration(text);
  if (!read) {
    return 0;
  }
  auto written = quenlo::durationText(*read);
  auto again = quenlo::readDuration(written);
  if (!again || !(*again == *read) || quenlo::durationText(*again) != written) {
    __builtin_trap();
  }
  return 0;
}
