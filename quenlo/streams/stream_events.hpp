// The bytes of a stream's events. Renderings have a resolution of one second, so the streams of
// one thread that tick in the same second with the same layout, zone and interval send the same
// `time_update` event: it is rendered once, framed both ways, and shared by every stream that
// sends it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "timefmt/moment.hpp"
#include "timefmt/prepared_layout.hpp"

namespace quenlo {

using SharedLayout = std::shared_ptr<timefmt::PreparedLayout>;

// A stream's layout, read once. The default rendering's is shared by the streams of a thread.
[[nodiscard]] SharedLayout prepareStreamLayout(std::string_view format, bool namedZone);

struct EventBytes {
  std::string Rendering;  // the payload's current_time
  std::string Plain;      // the whole event
  std::string Chunk;      // the event as one chunk of a chunked body
  [[nodiscard]] const std::string& Framed(bool chunked) const { return chunked ? Chunk : Plain; }
};
using SharedEvent = std::shared_ptr<const EventBytes>;

// The payload: current_time, interval and timestamp, in the JSON writer's order and escapes.
[[nodiscard]] SharedEvent renderTimeUpdate(const timefmt::Moment& moment,
                                           timefmt::PreparedLayout& layout, std::int64_t interval);

// One thread's events of the current second.
class EventsOfTheSecond {
 public:
  const SharedEvent& Get(const timefmt::Moment& moment, const SharedLayout& layout,
                         std::int64_t interval);

 private:
  static constexpr std::size_t kMaxKinds = 64;
  struct Event {
    const zones::NamedZone* Zone;
    std::int64_t Interval;
    SharedLayout Layout;
    SharedEvent Bytes;
  };

  std::int64_t second_ = INT64_MIN;
  std::vector<Event> events_;
  SharedEvent scratch_;  // a late tick's, or one beyond the kinds kept
};

// A `broadcast` event; each line of the message gets a data line of its own, so no message can
// add fields to the event.
[[nodiscard]] std::string broadcastEvent(std::string_view message);

// Whether two streams' layouts render every moment alike.
[[nodiscard]] bool sameLayout(const SharedLayout& a, const SharedLayout& b);

}  // namespace quenlo
