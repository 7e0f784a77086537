// Rendering moments: the default RFC 3339 form and caller layouts (strftime conversions).
#pragma once

#include <locale.h>

#include <boost/system/result.hpp>
#include <string>
#include <string_view>

#include "timefmt/moment.hpp"

namespace quenlo::timefmt {

// RFC 3339 with whole seconds in the moment's zone: "2026-12-15T07:11:40Z" at offset zero,
// otherwise "2026-12-15T15:11:40+08:00".
[[nodiscard]] std::string defaultRendering(const Moment& t);

// Renders `layout` by strftime conversions in the C locale and the moment's zone. The output has
// no length limit of its own; a rendering beyond kMaxRenderedBytes fails.
[[nodiscard]] boost::system::result<std::string> renderLayout(const Moment& t,
                                                              std::string_view layout);
inline constexpr std::size_t kMaxRenderedBytes = 1 << 20;

// Renders `t` by `format`; a layout whose rendering equals itself is refused with
// "无效的时间格式".
[[nodiscard]] boost::system::result<std::string> formatTime(const Moment& t,
                                                            std::string_view format);

// The C locale, in which layouts are rendered.
[[nodiscard]] locale_t cLocale();

// Appends "YYYY-MM-DDThh:mm:ss" and the zone designator of a calendar time: "Z" for an offset of
// exactly zero, otherwise the offset as appendOffset writes it.
void appendDateTime(std::string& out, const std::tm& tm);
void appendZone(std::string& out, const std::tm& tm);

// An offset east of UTC as "+09:00", "-03:30", "+00:00", and with its seconds where it has any
// ("-00:00:52", "+09:18:59").
void appendOffset(std::string& out, std::int64_t offsetSeconds);
[[nodiscard]] std::string utcOffsetText(std::int64_t offsetSeconds);

// "YYYYMMDD-hhmmss" of the local calendar.
[[nodiscard]] std::string compactLocalStamp(const Moment& t);

}  // namespace quenlo::timefmt
