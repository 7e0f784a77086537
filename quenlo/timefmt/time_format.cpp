#include "timefmt/time_format.hpp"

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "util/errors.hpp"

namespace quenlo::timefmt {
namespace {

void append2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

void appendYear(std::string& out, int year) {
  if (year >= 0 && year <= 9999) {
    append2(out, year / 100);
    append2(out, year % 100);
    return;
  }
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%04d", year);
  out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

locale_t cLocale() {
  static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return kLocale;
}

void appendDateTime(std::string& out, const std::tm& tm) {
  appendYear(out, tm.tm_year + 1900);
  out.push_back('-');
  append2(out, tm.tm_mon + 1);
  out.push_back('-');
  append2(out, tm.tm_mday);
  out.push_back('T');
  append2(out, tm.tm_hour);
  out.push_back(':');
  append2(out, tm.tm_min);
  out.push_back(':');
  append2(out, tm.tm_sec);
}

void appendZone(std::string& out, const std::tm& tm) {
  if (tm.tm_gmtoff == 0) {
    out.push_back('Z');
    return;
  }
  appendOffset(out, tm.tm_gmtoff);
}

std::string defaultRendering(const Moment& t) {
  const auto& tm = calendarOf(t);
  std::string out;
  out.reserve(25);
  appendDateTime(out, tm);
  appendZone(out, tm);
  return out;
}

namespace {

// Renders a layout without NUL bytes, which strftime would take for its end.
boost::system::result<std::string> renderPiece(const std::tm& tm, std::string_view layout) {
  // strftime returns 0 both for an empty rendering and for a buffer too small, so a leading
  // plain character keeps every successful rendering non-empty.
  std::string pattern;
  pattern.reserve(layout.size() + 1);
  pattern.push_back('x');
  pattern.append(layout);
  // Room for the leading character, the longest rendering allowed and strftime's NUL: a
  // rendering that does not fit the largest buffer is over the limit.
  constexpr std::size_t kLargestBuffer = kMaxRenderedBytes + 2;
  std::string out(std::min(pattern.size() * 4 + 64, kLargestBuffer), '\0');
  for (;;) {
    auto n = strftime_l(out.data(), out.size(), pattern.c_str(), &tm, cLocale());
    if (n > 0) {
      out.resize(n);
      out.erase(0, 1);
      return out;
    }
    if (out.size() == kLargestBuffer) {
      return make_error_code(Errc::kInvalidTimeFormat);
    }
    out.resize(std::min(out.size() * 2, kLargestBuffer));
  }
}

// `layout` with each %s conversion (not %%s) replaced by `seconds` in decimal.
std::string substituteUnixSeconds(std::string_view layout, std::int64_t seconds) {
  std::string out;
  out.reserve(layout.size() + 16);
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i] == '%' && i + 1 < layout.size()) {
      if (layout[i + 1] == 's') {
        out += std::to_string(seconds);
        ++i;
        continue;
      }
      out.push_back('%');
      out.push_back(layout[++i]);
      continue;
    }
    out.push_back(layout[i]);
  }
  return out;
}

}  // namespace

boost::system::result<std::string> renderLayout(const Moment& t, std::string_view layout) {
  const auto& tm = calendarOf(t);
  // strftime derives %s from the calendar fields through the process's own zone, which is right
  // only for the local zone: in a named zone the seconds are written in beforehand.
  std::string withSeconds;
  if (t.Zone != nullptr && layout.find("%s") != std::string_view::npos) {
    withSeconds = substituteUnixSeconds(layout, t.UnixSeconds());
    layout = withSeconds;
  }
  auto nul = layout.find('\0');
  if (nul == std::string_view::npos) {
    return renderPiece(tm, layout);
  }
  // NUL bytes are copied like any other plain character, between the rendered pieces.
  std::string out;
  for (;;) {
    auto piece = renderPiece(tm, layout.substr(0, nul));
    if (!piece) {
      return piece;
    }
    out += *piece;
    if (out.size() > kMaxRenderedBytes) {
      return make_error_code(Errc::kInvalidTimeFormat);
    }
    if (nul == std::string_view::npos) {
      return out;
    }
    out.push_back('\0');
    layout.remove_prefix(nul + 1);
    nul = layout.find('\0');
  }
}

boost::system::result<std::string> formatTime(const Moment& t, std::string_view format) {
  auto rendered = renderLayout(t, format);
  if (!rendered || *rendered == format) {
    return make_error_code(Errc::kInvalidTimeFormat);
  }
  return rendered;
}

void appendOffset(std::string& out, std::int64_t offsetSeconds) {
  out.push_back(offsetSeconds < 0 ? '-' : '+');
  auto magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  append2(out, static_cast<int>(magnitude / 3600));
  out.push_back(':');
  append2(out, static_cast<int>(magnitude / 60 % 60));
  // Local mean time before standard time had offsets with seconds (Accra -00:00:52): cut to the
  // minute, the text would name another instant.
  if (magnitude % 60 != 0) {
    out.push_back(':');
    append2(out, static_cast<int>(magnitude % 60));
  }
}

std::string utcOffsetText(std::int64_t offsetSeconds) {
  std::string out;
  appendOffset(out, offsetSeconds);
  return out;
}

std::string compactLocalStamp(const Moment& t) {
  const auto& tm = localCalendar(t.UnixSeconds());
  std::string out;
  out.reserve(15);
  appendYear(out, tm.tm_year + 1900);
  append2(out, tm.tm_mon + 1);
  append2(out, tm.tm_mday);
  out.push_back('-');
  append2(out, tm.tm_hour);
  append2(out, tm.tm_min);
  append2(out, tm.tm_sec);
  return out;
}

}  // namespace quenlo::timefmt
