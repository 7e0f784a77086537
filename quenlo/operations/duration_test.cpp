#include "operations/duration.hpp"

#include <gtest/gtest.h>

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
    auto d = readDuration(c.Text);
    if (c.Written == nullptr) {
      EXPECT_FALSE(d) << durationText(*d);
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(durationText(*d), c.Written);
    EXPECT_EQ(readDuration(durationText(*d)), d);
  }
}

TEST(Duration, KeepsEachUnitApartWithTheSign) {
  auto d = readDuration("-P1Y2M3W4DT5H6M7S");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, (Duration{-1, -2, -3, -4, -5, -6, -7}));
  EXPECT_EQ(readDuration("PT2.5H"), (Duration{.Hours = 2, .Minutes = 30}));
}

}  // namespace
}  // namespace quenlo
