// The traditional festivals of a day: those of the lunar calendar (春节 … 除夕) and 清明, the day
// its solar term begins.
#pragma once

#include <absl/time/civil_time.h>

#include <boost/system/result.hpp>
#include <string_view>
#include <vector>

namespace quenlo::chinese {

struct Festival {
  std::string_view Name;     // 春节
  std::string_view English;  // Spring Festival
};

// The festivals of a day, none or one: 春节 (正月初一), 元宵节 (正月十五), 清明节,
// 端午节 (五月初五), 七夕节 (七月初七), 中秋节 (八月十五), 重阳节 (九月初九), 腊八节 (腊月初八) and
// 除夕 (the last day of the year, the eve of 春节). A leap month holds none.
[[nodiscard]] boost::system::result<std::vector<Festival>> festivalsOn(absl::CivilDay day);

}  // namespace quenlo::chinese
