#include "streams/stream_events.hpp"

#include "http_protocol/response_framing.hpp"
#include "json/writer.hpp"

namespace quenlo {

SharedLayout prepareStreamLayout(std::string_view format, bool namedZone) {
  if (format.empty()) {
    // Rendered only on this thread, like the streams that share it.
    thread_local const SharedLayout kDefault[2] = {
        std::make_shared<timefmt::PreparedLayout>("", false),
        std::make_shared<timefmt::PreparedLayout>("", true)};
    return kDefault[namedZone ? 1 : 0];
  }
  return std::make_shared<timefmt::PreparedLayout>(format, namedZone);
}

std::string broadcastEvent(std::string_view message) {
  std::string event = "event: broadcast\n";
  for (;;) {
    auto end = message.find_first_of("\r\n");
    event += "data: ";
    event.append(message.substr(0, end));
    event.push_back('\n');
    if (end == std::string_view::npos) {
      break;
    }
    auto skip =
        (message[end] == '\r' && end + 1 < message.size() && message[end + 1] == '\n') ? 2 : 1;
    message.remove_prefix(end + skip);
  }
  event.push_back('\n');
  return event;
}

bool sameLayout(const SharedLayout& a, const SharedLayout& b) {
  return a == b || (a->AlwaysDefault() && b->AlwaysDefault()) ||
         (a->Hash() == b->Hash() && a->Text() == b->Text());
}

SharedEvent renderTimeUpdate(const timefmt::Moment& moment, timefmt::PreparedLayout& layout,
                             std::int64_t interval) {
  auto bytes = std::make_shared<EventBytes>();
  layout.Render(moment, bytes->Rendering);
  auto& event = bytes->Plain;
  event = "event: time_update\ndata: {\"current_time\":";
  json::appendString(event, bytes->Rendering);
  event += ",\"interval\":";
  json::appendInt(event, interval);
  event += ",\"timestamp\":";
  json::appendInt(event, moment.UnixSeconds());
  event += "}\n\n";
  http::appendBodyPiece(bytes->Chunk, event, true);
  return bytes;
}

const SharedEvent& EventsOfTheSecond::Get(const timefmt::Moment& moment, const SharedLayout& layout,
                                          std::int64_t interval) {
  auto second = moment.UnixSeconds();
  if (second != second_) {
    if (second < second_) {  // a tick late into the next second: not worth keeping
      return scratch_ = renderTimeUpdate(moment, *layout, interval);
    }
    second_ = second;
    events_.clear();
  }
  for (const auto& event : events_) {
    if (event.Zone == moment.Zone && event.Interval == interval &&
        sameLayout(event.Layout, layout)) {
      return event.Bytes;
    }
  }
  if (events_.size() == kMaxKinds) {
    return scratch_ = renderTimeUpdate(moment, *layout, interval);
  }
  return events_
      .emplace_back(Event{.Zone = moment.Zone,
                          .Interval = interval,
                          .Layout = layout,
                          .Bytes = renderTimeUpdate(moment, *layout, interval)})
      .Bytes;
}

}  // namespace quenlo
