// Prometheus's text exposition format 0.0.4: families with HELP and TYPE, samples without
// timestamps, histograms as cumulative buckets with _sum and _count.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quenlo::metrics {

inline constexpr std::string_view kExpositionContentType =
    "text/plain; version=0.0.4; charset=utf-8";

using Label = std::pair<std::string_view, std::string_view>;

class Exposition {
 public:
  // Starts a family: "# HELP" and "# TYPE" lines. `type` is counter, gauge or histogram.
  void Family(std::string_view name, std::string_view type, std::string_view help);
  void Sample(std::string_view name, std::initializer_list<Label> labels, double value);
  void Sample(std::string_view name, std::initializer_list<Label> labels, std::uint64_t value);
  void Sample(std::string_view name, std::initializer_list<Label> labels, std::int64_t value);
  // `counts[i]` observations fell at or below `bounds[i]` and above the bound before; the last
  // count, one more than there are bounds, is of those above every bound.
  void Histogram(std::string_view name, std::initializer_list<Label> labels,
                 std::span<const double> bounds, std::span<const std::uint64_t> counts, double sum);
  [[nodiscard]] const std::string& Text() const { return out_; }

 private:
  void Series(std::string_view name, std::initializer_list<Label> labels,
              const Label* extra = nullptr);
  std::string out_;
};

// A value as the format writes it: the shortest decimal that reads back, +Inf, -Inf or NaN.
[[nodiscard]] std::string formatValue(double value);

}  // namespace quenlo::metrics
