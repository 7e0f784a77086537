#include "mcp/server_instructions.hpp"

#include "zones/zone_database.hpp"

namespace quenlo::mcp {
namespace {

// The name the zone database gives a local zone it cannot name, which no tool takes.
constexpr std::string_view kUnnamedLocalZone = "localtime";

}  // namespace

std::string instructionsFor(std::string_view ownZone) {
  std::string text = "quenlo tells the time, converts it between time zones and counts with it. ";
  if (ownZone == kUnnamedLocalZone) {
    text += "Its own zone is its system's local time, which has no IANA name here";
  } else {
    text += "Its own zone is ";
    text += ownZone;
  }
  text +=
      ": the tools read and answer times in it when they are given no timezone. For another "
      "zone pass timezone (convert_time takes source_timezone and target_timezone, both "
      "required): IANA names such as Asia/Shanghai, or fixed offsets such as +08:00; "
      "list_timezones lists the names. Every time in an answer carries its UTC offset, and "
      "timestamps are Unix seconds.";
  return text;
}

const std::string& serverInstructions() {
  // The own zone is read once, at the first look.
  static const std::string kText = instructionsFor(zones::localZone().Name());
  return kText;
}

}  // namespace quenlo::mcp
