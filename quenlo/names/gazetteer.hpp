// The cities of the gazetteer, generated at build time from names/data/cities.tsv.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
namespace quenlo::names {
struct City {
  std::string_view Name;     // "São Paulo"
  std::string_view Ascii;    // "Sao Paulo"
  std::string_view Chinese;  // "圣保罗", or empty
  std::string_view Country;  // "BR"
  std::int64_t Population = 0;
  std::string_view Zone;  // "America/Sao_Paulo"
};
// Most populous first.
[[nodiscard]] std::span<const City> gazetteerCities();
}  // namespace quenlo::names
