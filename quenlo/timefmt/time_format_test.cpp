#include "timefmt/time_format.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace quenlo::timefmt {
namespace {

// 2026-12-15T07:11:40Z and 2026-07-01T12:00:00Z, one in winter and one in summer.
constexpr std::int64_t kWinter = 1797318700;
constexpr std::int64_t kSummer = 1782907200;

Moment at(std::int64_t seconds) { return Moment{.Seconds = seconds}; }

std::string zone() {
  const char* tz = std::getenv("TZ");  // NOLINT(concurrency-mt-unsafe): no thread sets it
  return tz ? tz : "";
}

TEST(TimeFormat, DefaultRenderingFollowsTheZone) {
  struct Expect {
    const char* Zone;
    const char* Winter;
    const char* Summer;
  };
  const Expect table[] = {
      {"UTC", "2026-12-15T07:11:40Z", "2026-07-01T12:00:00Z"},
      {"Asia/Shanghai", "2026-12-15T15:11:40+08:00", "2026-07-01T20:00:00+08:00"},
      {"America/New_York", "2026-12-15T02:11:40-05:00", "2026-07-01T08:00:00-04:00"},
  };
  for (const auto& e : table) {
    if (zone() != e.Zone) {
      continue;
    }
    EXPECT_EQ(defaultRendering(at(kWinter)), e.Winter);
    EXPECT_EQ(defaultRendering(at(kSummer)), e.Summer);
    return;
  }
  GTEST_SKIP() << "no expectation for TZ=" << zone();
}

TEST(TimeFormat, OffsetsKeepTheirSeconds) {
  struct Row {
    std::int64_t Offset;
    const char* Text;
  };
  const Row rows[] = {
      {0, "+00:00"},      {-52, "-00:00:52"}, {33539, "+09:18:59"},
      {-1, "-00:00:01"},  {59, "+00:00:59"},  {19800, "+05:30"},
      {-12600, "-03:30"}, {50400, "+14:00"},  {-86399, "-23:59:59"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Offset);
    EXPECT_EQ(utcOffsetText(row.Offset), row.Text);
    std::tm tm{};
    tm.tm_gmtoff = row.Offset;
    std::string zone;
    appendZone(zone, tm);
    EXPECT_EQ(zone, row.Offset == 0 ? std::string("Z") : std::string(row.Text));
  }
}

TEST(TimeFormat, LayoutsRenderLocalTime) {
  auto t = at(kWinter);
  auto date = formatTime(t, "%Y-%m-%d %H:%M:%S");
  ASSERT_TRUE(date);
  EXPECT_TRUE(std::regex_match(*date, std::regex(R"(2026-12-1[45] \d\d:\d\d:40)"))) << *date;
  EXPECT_EQ(defaultRendering(t).substr(0, 19), date->substr(0, 10) + "T" + date->substr(11));
  auto words = formatTime(t, "%a %b %%");
  ASSERT_TRUE(words);
  EXPECT_TRUE(*words == "Tue Dec %" || *words == "Mon Dec %") << *words;
  EXPECT_EQ(*formatTime(t, "%Y%m"), "202612");
}

TEST(TimeFormat, ALayoutThatRendersAsItselfIsRefused) {
  // A dangling "%" stands for itself, so "a%" renders as itself too.
  for (const char* layout : {"no conversions", "", "2006-01-02", "a%"}) {
    SCOPED_TRACE(layout);
    auto r = formatTime(at(kWinter), layout);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "无效的时间格式");
  }
  // "%%" is one "%" and the dangling one stays: a rendering unlike the layout.
  auto percent = formatTime(at(kWinter), "%%%");
  ASSERT_TRUE(percent);
  EXPECT_EQ(*percent, "%%");
}

TEST(TimeFormat, LongLayoutsAndLongRenderingsAreComplete) {
  std::string layout;
  for (int i = 0; i < 5000; ++i) {
    layout += "%Y-";
  }
  auto r = formatTime(at(kWinter), layout);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 25000u);
  auto wide = formatTime(at(kWinter), "%c%c%c%c%c%c%c%c%c%c");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size(), 240u);
  auto padded = renderLayout(at(kWinter), "%5000Y");
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->size(), 5000u);
  EXPECT_EQ(padded->substr(4996), "2026");
  EXPECT_FALSE(renderLayout(at(kWinter), "%99999999Y"));
}

TEST(TimeFormat, RenderingsOverOneMebibyteAreRefused) {
  constexpr std::size_t kMiB = 1 << 20;
  auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
      out += piece;
    }
    return out;
  };
  struct Row {
    std::string Name;
    std::string Layout;
    std::size_t Rendered;  // 0: refused
  };
  // "%c" renders 24 bytes in the C locale: "Tue Dec 15 07:11:40 2026".
  const Row table[] = {
      {"one wide conversion at the limit", "%1048576Y", kMiB},
      {"one wide conversion past it", "%1048577Y", 0},
      {"many short conversions at the limit", repeat("%Y", kMiB / 4), kMiB},
      {"many short conversions past it", repeat("%Y", kMiB / 4) + "x", 0},
      {"many %c at the limit", repeat("%c", 43690) + std::string(16, 'a'), kMiB},
      {"many %c past it", repeat("%c", 43690) + std::string(17, 'a'), 0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Name);
    auto r = formatTime(at(kWinter), row.Layout);
    if (row.Rendered == 0) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), "无效的时间格式");
    } else {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->size(), row.Rendered);
    }
  }
}

TEST(TimeFormat, NulBytesInALayoutAreKeptLikeOtherText) {
  using namespace std::string_literals;
  auto r = formatTime(at(kWinter), "%Y\0%%\0"s);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "2026\0%\0"s);
  EXPECT_FALSE(formatTime(at(kWinter), "a\0b"s));  // still renders as itself
  std::string many;
  for (int i = 0; i < 200; ++i) {
    many += "%9999Y"s + '\0';
  }
  EXPECT_FALSE(renderLayout(at(kWinter), many));  // the pieces together pass the limit
}

TEST(TimeFormat, EmptyRenderingIsNotAFailure) {
  auto r = renderLayout(at(kWinter), "");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "");
}

TEST(TimeFormat, CompactStampIsLocal) {
  auto stamp = compactLocalStamp(at(kWinter));
  auto rendering = defaultRendering(at(kWinter));
  EXPECT_EQ(stamp, rendering.substr(0, 4) + rendering.substr(5, 2) + rendering.substr(8, 2) + "-" +
                       rendering.substr(11, 2) + rendering.substr(14, 2) + rendering.substr(17, 2));
}

}  // namespace
}  // namespace quenlo::timefmt
