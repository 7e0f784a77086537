#include "operations/duration.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenlo {
namespace {

TEST(Duration, ReadsWhatTemporalReadsAndWritesItsForm) {
  struct Case {
    const char* Text;
    const char* Written;  // nullptr: refused
  };
  const Case cases[] = {
      {"P1Y2M3W4DT5H6M7S", "P1Y2M3W4DT5H6M7S"},
      {"-P1Y2M3W4DT5H6M7S", "-P1Y2M3W4DT5H6M7S"},
      {"+P1D", "P1D"},
      {"p1y2m", "P1Y2M"},
      {"pt1.5h", "PT1H30M"},
      {"PT1,5H", "PT1H30M"},
      {"PT0.75H", "PT45M"},
      {"PT1.5M", "PT1M30S"},
      {"PT1.000000000S", "PT1S"},
      {"PT90M", "PT90M"},  // kept as given, not balanced
      {"P001D", "P1D"},
      {"P0D", "PT0S"},
      {"-P0D", "PT0S"},
      {"PT0S", "PT0S"},
      {"P1W", "P1W"},
      {"P4294967295Y", "P4294967295Y"},
      {"PT9007199254740991S", "PT9007199254740991S"},
      {"P104249991374D", "P104249991374D"},
      // Refused: no unit, a T without a time unit, a sign or fraction out of place, units out
      // of order or twice, a part of a second, beyond Temporal's range, anything else.
      {"P", nullptr},
      {"PT", nullptr},
      {"P1DT", nullptr},
      {"P-1D", nullptr},
      {"P1.5D", nullptr},
      {"PT1.5H30M", nullptr},
      {"PT0.5S", nullptr},
      {"PT0.001H", nullptr},  // 3.6 s
      {"PT1.1234567891S", nullptr},
      {"PT1.S", nullptr},
      {"P1M1Y", nullptr},
      {"PT1S1M", nullptr},
      {"P1D1D", nullptr},
      {"P1H", nullptr},
      {"PT1D", nullptr},
      {"P1YT", nullptr},
      {"PTT1H", nullptr},
      {"1D", nullptr},
      {"P1", nullptr},
      {" P1D", nullptr},
      {"P1D ", nullptr},
      {"--P1D", nullptr},
      {"\xe2\x88\x92P1D", nullptr},  // U+2212 MINUS SIGN
      {"P4294967296Y", nullptr},
      {"P4294967296M", nullptr},
      {"P4294967296W", nullptr},
      {"PT9007199254740992S", nullptr},
      {"P104249991375D", nullptr},
      {"P104249991374DT86400S", nullptr},
      {"P99999999999999999999999D", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    auto d = readIsoDuration(c.Text);
    // A text that begins with P (after a sign) is read as ISO 8601 alone.
    if (std::string_view(c.Text).find_first_of("Pp") <= 1) {
      EXPECT_EQ(readDuration(c.Text), d);
    }
    if (c.Written == nullptr) {
      EXPECT_FALSE(d) << durationText(*d);
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(durationText(*d), c.Written);
    EXPECT_EQ(readIsoDuration(durationText(*d)), d);
  }
}

TEST(Duration, KeepsEachUnitApartWithTheSign) {
  auto d = readDuration("-P1Y2M3W4DT5H6M7S");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, (Duration{-1, -2, -3, -4, -5, -6, -7}));
  EXPECT_EQ(readDuration("PT2.5H"), (Duration{.Hours = 2, .Minutes = 30}));
}

// Durations in words, each against the ISO 8601 text written for it by hand; nullptr: refused.
TEST(Duration, ReadsWordsAsTheIsoTextTheyStandFor) {
  struct Case {
    const char* Text;
    const char* Iso;
  };
  const Case cases[] = {
      {"90 days", "P90D"},
      {"90days", "P90D"},
      {"1 day", "P1D"},
      {"1 days", "P1D"},
      {"3h", "PT3H"},
      {"3 H", "PT3H"},
      {"1h30m", "PT1H30M"},
      {"1h 30m", "PT1H30M"},
      {"1 hr 30 min", "PT1H30M"},
      {"1 hour and 30 minutes", "PT1H30M"},
      {"2 weeks", "P2W"},
      {"2 wks", "P2W"},
      {"1w", "P1W"},
      {"1 year 2 months", "P1Y2M"},
      {"1 year, 2 months", "P1Y2M"},
      {"1 year, 2 months, and 3 days", "P1Y2M3D"},
      {"1y2mo", "P1Y2M"},
      {"2 yrs 1 mo", "P2Y1M"},
      {"1 Month", "P1M"},
      {"3 mos", "P3M"},
      {"45 min", "PT45M"},
      {"45 mins", "PT45M"},
      {"45 Minutes", "PT45M"},
      {"30s", "PT30S"},
      {"30 sec", "PT30S"},
      {"30 secs", "PT30S"},
      {"1 second", "PT1S"},
      {"1y2mo3w4d5h6m7s", "P1Y2M3W4DT5H6M7S"},
      {"1 day 2 hours", "P1DT2H"},
      {"1.5 hours", "PT1.5H"},
      {"1.5h", "PT1.5H"},
      {"2 hours 1.5 min", "PT2H1.5M"},
      {"0.25 hours", "PT0.25H"},
      {"1.000000000 s", "PT1S"},
      {"-2 days", "-P2D"},
      {"+2 days", "P2D"},
      {"-1h30m", "-PT1H30M"},
      {"-0 days", "PT0S"},
      {"0s", "PT0S"},
      {"007 days", "P7D"},
      {"3天", "P3D"},
      {"3 天", "P3D"},
      {"2小时30分钟", "PT2H30M"},
      {"2个小时", "PT2H"},
      {"1个月", "P1M"},
      {"2周", "P2W"},
      {"2星期", "P2W"},
      {"2个星期", "P2W"},
      {"1年", "P1Y"},
      {"1年2个月3天", "P1Y2M3D"},
      {"10秒", "PT10S"},
      {"10秒钟", "PT10S"},
      {"1.5小时", "PT1.5H"},
      {"-3天", "-P3D"},
      {"半小时", "PT30M"},
      {"半个小时", "PT30M"},
      {"half an hour", "PT30M"},
      {"-半小时", "-PT30M"},
      {"4294967295 years", "P4294967295Y"},
      {"9007199254740991 s", "PT9007199254740991S"},
      // The same limits and rules as ISO 8601's.
      {"4294967296 years", nullptr},
      {"9007199254740992 s", nullptr},
      {"104249991375 days", nullptr},
      {"1.5 days", nullptr},  // P1.5D: a fraction only on a time unit
      {"1.5 weeks", nullptr},
      {"1.5 years", nullptr},
      {"1.5h 30m", nullptr},  // only on the last
      {"0.5 s", nullptr},     // a part of a second
      {"0.001 hours", nullptr},
      {"1.1234567891 s", nullptr},
      {"1,5 hours", nullptr},  // 1,500 or 1.5: a guess
      {"1. hours", nullptr},
      {".5 hours", nullptr},
      // Each unit once, largest first.
      {"30m 1h", nullptr},
      {"1 day 1 day", nullptr},
      {"2 months 1 year", nullptr},
      {"1h 2d", nullptr},
      {"1 week 1 month", nullptr},
      {"30分钟2小时", nullptr},
      // Units that need a guess, and no unit.
      {"3M", nullptr},  // months or minutes
      {"3 M", nullptr},
      {"3m", "PT3M"},
      {"2月", nullptr},  // February
      {"3日", nullptr},  // the third
      {"30分", nullptr},
      {"3时", nullptr},  // three o'clock
      {"半天", nullptr},
      {"一天", nullptr},
      {"three days", nullptr},
      {"a day", nullptr},
      {"1 mon", nullptr},
      {"1 minu", nullptr},
      {"1 dayss", nullptr},
      {"90", nullptr},
      {"1h30", nullptr},
      {"1 day ago", nullptr},
      {"next week", nullptr},
      // Signs and spaces out of place.
      {"1 day -2 hours", nullptr},
      {"- 2 days", nullptr},
      {"--2 days", nullptr},
      {"\xe2\x88\x92"
       "2 days",
       nullptr},  // U+2212 MINUS SIGN
      {"90  days", nullptr},
      {" 90 days", nullptr},
      {"90 days ", nullptr},
      {"1h  30m", nullptr},
      {"1h,30m", nullptr},
      {"1h, 30m,", nullptr},
      {"1h and", nullptr},
      {"1h and and 30m", nullptr},
      {"1\xc2\xa0"
       "day",
       nullptr},                    // NO-BREAK SPACE
      {"\xef\xbc\x91天", nullptr},  // FULLWIDTH DIGIT ONE
      {"1\xe5\xb0", nullptr},       // 小 cut short
      {"", nullptr},
      {"-", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    auto d = readDuration(c.Text);
    if (c.Iso == nullptr) {
      EXPECT_FALSE(d) << durationText(*d);
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d, readIsoDuration(c.Iso));
  }
}

TEST(Duration, NulsAndHugeTextsAreRefusedOrReadInOnePass) {
  using namespace std::string_literals;
  EXPECT_FALSE(readDuration("1 day\0"s));
  EXPECT_FALSE(readDuration("1\0 day"s));
  EXPECT_FALSE(readDuration(std::string(1000000, '9') + " days"));
  EXPECT_EQ(readDuration(std::string(1000000, '0') + "1 days"), (Duration{.Days = 1}));
  EXPECT_FALSE(readDuration("1 " + std::string(1000000, 'd')));
  EXPECT_FALSE(readDuration(std::string(1000000, ' ')));
  std::string many;
  for (int i = 0; i < 100000; ++i) {
    many += "1s ";
  }
  EXPECT_FALSE(readDuration(many));
}

TEST(Duration, EveryListedFormIsRead) {
  ASSERT_FALSE(acceptedDurationForms().empty());
  for (auto form : acceptedDurationForms()) {
    SCOPED_TRACE(form);
    EXPECT_TRUE(readDuration(form));
  }
}

}  // namespace
}  // namespace quenlo
