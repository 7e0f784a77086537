#include "operations/stream_interval.hpp"

#include <gtest/gtest.h>

#include "url/encoding.hpp"

namespace quenlo {
namespace {

TEST(StreamInterval, ReadsTheQueryValueByTheRules) {
  struct Case {
    const char* Query;
    std::int64_t Interval;
  };
  const Case cases[] = {
      {"", 1},
      {"interval=", 1},
      {"interval=abc", 1},
      {"interval=0", 1},
      {"interval=-4", 1},
      {"interval=3", 3},
      {"interval=2.5", 2},
      {"interval=5s", 5},
      {"interval=0x10", 1},
      {"interval=%20%09%207", 7},
      {"interval=+7", 7},       // "+" decodes to a blank, which is skipped
      {"interval=%2B7", 7},     // an encoded plus is a sign
      {"interval=%2B%2B7", 1},  // only one sign
      {"interval=-%2B7", 1},
      {"interval=%0A7", 1},  // a line feed before the digits
      {"interval=%0D%0A7", 1},
      {"interval=%C2%A07", 7},     // no-break space
      {"interval=%E3%80%807", 7},  // ideographic space
      {"interval=%E2%80%8B7", 1},  // zero width space is not white space
      {"interval=%C0%A07", 1},     // an overlong form of a blank is not white space
      {"interval=9223372036854775807", 9223372036854775807},
      {"interval=9223372036854775808", 1},
      {"interval=12345678901234567890", 1},
      {"interval=-9223372036854775808", 1},
      {"interval=4&interval=9", 4},
      {"interval=4;x&interval=9", 9},  // a pair with ";" is ignored
      {"interval=%zz&interval=6", 6},
      {"interval=007", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(streamInterval(url::formValue(c.Query, "interval")), c.Interval) << c.Query;
  }
}

TEST(StreamInterval, ReadsTheFullSignedRange) {
  EXPECT_EQ(readLeadingInteger("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(readLeadingInteger("-9223372036854775809"), std::nullopt);
  EXPECT_EQ(readLeadingInteger("\t-12x"), -12);
  EXPECT_EQ(readLeadingInteger("\r\n5"), std::nullopt);
  EXPECT_EQ(readLeadingInteger("\xff"
                               "5"),
            std::nullopt);
}

}  // namespace
}  // namespace quenlo
