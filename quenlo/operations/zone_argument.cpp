#include "operations/zone_argument.hpp"

#include "util/errors.hpp"

namespace quenlo {

const zones::NamedZone* resolveZoneName(std::string_view name) { return zones::findZone(name); }

boost::system::result<ZoneArgument> readZoneArgument(const json::Object& data,
                                                     std::string_view key) {
  auto it = data.find(key);
  const auto* name = it == data.end() ? nullptr : it->second.AsString();
  if (it == data.end() || (name != nullptr && name->empty())) {
    const auto& own = zones::localZone();
    return ZoneArgument{&own, own.Name(), false};
  }
  const auto* zone = name != nullptr ? resolveZoneName(*name) : nullptr;
  if (zone == nullptr) {
    return make_error_code(Errc::kUnknownTimeZone);
  }
  return ZoneArgument{zone, *name, true};
}

}  // namespace quenlo
