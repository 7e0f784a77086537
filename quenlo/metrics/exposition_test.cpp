#include "metrics/exposition.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace quenlo::metrics {
namespace {

TEST(Exposition, WritesValuesAsTheFormatReadsThem) {
  struct Row {
    double Value;
    const char* Text;
  };
  const Row rows[] = {
      {0, "0"},
      {1, "1"},
      {0.5, "0.5"},
      {0.0001, "0.0001"},
      {0.00005, "5e-05"},
      {123456789, "123456789"},
      {1e21, "1e+21"},
      {-2.25, "-2.25"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(formatValue(row.Value), row.Text) << row.Text;
  }
}

TEST(Exposition, EscapesHelpAndLabelValuesAndWritesNoTimestamps) {
  struct Row {
    const char* Help;
    const char* LabelValue;
    const char* Text;
  };
  const Row rows[] = {
      {"plain", "v", "# HELP m plain\n# TYPE m counter\nm{l=\"v\"} 3\n"},
      {"a \\ b\nc \"q\"", "a\\b",
       "# HELP m a \\\\ b\\nc \"q\"\n# TYPE m counter\nm{l=\"a\\\\b\"} 3\n"},
      {"h", "say \"hi\"\n", "# HELP m h\n# TYPE m counter\nm{l=\"say \\\"hi\\\"\\n\"} 3\n"},
      {"h", "时间", "# HELP m h\n# TYPE m counter\nm{l=\"时间\"} 3\n"},
  };
  for (const auto& row : rows) {
    Exposition out;
    out.Family("m", "counter", row.Help);
    out.Sample("m", {{"l", row.LabelValue}}, std::uint64_t{3});
    EXPECT_EQ(out.Text(), row.Text);
  }
  Exposition bare;
  bare.Sample("g", {}, std::int64_t{-4});
  bare.Sample("h", {{"a", "1"}, {"b", "2"}}, 0.25);
  EXPECT_EQ(bare.Text(), "g -4\nh{a=\"1\",b=\"2\"} 0.25\n");
}

TEST(Exposition, WritesHistogramsWithCumulativeBucketsInfSumAndCount) {
  const std::array<double, 3> bounds = {0.001, 0.01, 1};
  struct Row {
    std::array<std::uint64_t, 4> Counts;  // per bucket, the last above every bound
    double Sum;
    const char* Text;
  };
  const Row rows[] = {
      {{0, 0, 0, 0},
       0,
       "d_bucket{e=\"x\",le=\"0.001\"} 0\nd_bucket{e=\"x\",le=\"0.01\"} 0\n"
       "d_bucket{e=\"x\",le=\"1\"} 0\nd_bucket{e=\"x\",le=\"+Inf\"} 0\n"
       "d_sum{e=\"x\"} 0\nd_count{e=\"x\"} 0\n"},
      {{2, 0, 3, 1},
       4.5,
       "d_bucket{e=\"x\",le=\"0.001\"} 2\nd_bucket{e=\"x\",le=\"0.01\"} 2\n"
       "d_bucket{e=\"x\",le=\"1\"} 5\nd_bucket{e=\"x\",le=\"+Inf\"} 6\n"
       "d_sum{e=\"x\"} 4.5\nd_count{e=\"x\"} 6\n"},
  };
  for (const auto& row : rows) {
    Exposition out;
    out.Histogram("d", {{"e", "x"}}, bounds, row.Counts, row.Sum);
    EXPECT_EQ(out.Text(), row.Text);
  }
}

}  // namespace
}  // namespace quenlo::metrics
