#include "metrics/exposition.hpp"

#include <charconv>
#include <cmath>

namespace quenlo::metrics {
namespace {

// HELP text escapes backslash and line feed; label values also the double quote.
void appendEscaped(std::string& out, std::string_view text, bool quote) {
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (quote && c == '"') {
      out += "\\\"";
    } else {
      out.push_back(c);
    }
  }
}

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

std::string formatValue(double value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "+Inf" : "-Inf";
  }
  // The shortest text that reads back: in plain notation from 1e-4 to below 1e21, otherwise
  // with an exponent.
  auto magnitude = std::fabs(value);
  auto format = value == 0 || (magnitude >= 1e-4 && magnitude < 1e21)
                    ? std::chars_format::fixed
                    : std::chars_format::scientific;
  char digits[400];
  auto end = std::to_chars(digits, digits + sizeof digits, value, format).ptr;
  return {digits, end};
}

void Exposition::Family(std::string_view name, std::string_view type, std::string_view help) {
  out_ += "# HELP ";
  out_ += name;
  out_.push_back(' ');
  appendEscaped(out_, help, false);
  out_ += "\n# TYPE ";
  out_ += name;
  out_.push_back(' ');
  out_ += type;
  out_.push_back('\n');
}

void Exposition::Series(std::string_view name, std::initializer_list<Label> labels,
                        const Label* extra) {
  out_ += name;
  if (labels.size() == 0 && extra == nullptr) {
    out_.push_back(' ');
    return;
  }
  out_.push_back('{');
  bool first = true;
  auto append = [&](const Label& label) {
    if (!first) {
      out_.push_back(',');
    }
    first = false;
    out_ += label.first;
    out_ += "=\"";
    appendEscaped(out_, label.second, true);
    out_.push_back('"');
  };
  for (const auto& label : labels) {
    append(label);
  }
  if (extra != nullptr) {
    append(*extra);
  }
  out_ += "} ";
}

void Exposition::Sample(std::string_view name, std::initializer_list<Label> labels, double value) {
  Series(name, labels);
  out_ += formatValue(value);
  out_.push_back('\n');
}

void Exposition::Sample(std::string_view name, std::initializer_list<Label> labels,
                        std::uint64_t value) {
  Series(name, labels);
  appendInteger(out_, value);
  out_.push_back('\n');
}

void Exposition::Sample(std::string_view name, std::initializer_list<Label> labels,
                        std::int64_t value) {
  Series(name, labels);
  appendInteger(out_, value);
  out_.push_back('\n');
}

void Exposition::Histogram(std::string_view name, std::initializer_list<Label> labels,
                           std::span<const double> bounds, std::span<const std::uint64_t> counts,
                           double sum) {
  std::string bucket(name);
  bucket += "_bucket";
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i <= bounds.size(); ++i) {
    cumulative += i < counts.size() ? counts[i] : 0;
    auto le = i < bounds.size() ? formatValue(bounds[i]) : std::string("+Inf");
    Label bound{"le", le};
    Series(bucket, labels, &bound);
    appendInteger(out_, cumulative);
    out_.push_back('\n');
  }
  Sample(std::string(name) + "_sum", labels, sum);
  Sample(std::string(name) + "_count", labels, cumulative);
}

}  // namespace quenlo::metrics
