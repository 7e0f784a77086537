#include "holidays/holiday_files.hpp"

#include <absl/time/civil_time.h>

#include <algorithm>
#include <array>
#include <boost/json/parse.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quenlo::holidays {
namespace {

constexpr std::uintmax_t kLargestFile = 1 << 20;

struct Refusal {
  std::string Why;
};

const boost::json::value& member(const boost::json::object& object, std::string_view key) {
  const auto* found = object.if_contains(key);
  if (found == nullptr) {
    throw Refusal{"no member " + std::string(key)};
  }
  return *found;
}

std::string textOf(const boost::json::object& object, std::string_view key) {
  const auto& value = member(object, key);
  if (!value.is_string()) {
    throw Refusal{std::string(key) + " is not text"};
  }
  return std::string(value.get_string());
}

const boost::json::array& arrayOf(const boost::json::object& object, std::string_view key) {
  const auto& value = member(object, key);
  if (!value.is_array()) {
    throw Refusal{std::string(key) + " is not an array"};
  }
  return value.get_array();
}

const boost::json::object& objectOf(const boost::json::value& value) {
  if (!value.is_object()) {
    throw Refusal{"an entry is not an object"};
  }
  return value.get_object();
}

absl::CivilDay dayOf(const boost::json::value& value) {
  absl::CivilDay day;
  if (!value.is_string() || value.get_string().size() != 10 ||
      !absl::ParseCivilTime(std::string(value.get_string()), &day)) {
    throw Refusal{"a date that is not YYYY-MM-DD"};
  }
  return day;
}

DayKind kindOf(std::string_view kind) {
  if (kind == "statutory") {
    return DayKind::kStatutory;
  }
  if (kind == "weekend") {
    return DayKind::kWeekend;
  }
  if (kind == "swapped") {
    return DayKind::kSwapped;
  }
  throw Refusal{"a day of unknown kind " + std::string(kind)};
}

std::vector<std::string> textsOf(const boost::json::object& object, std::string_view key) {
  std::vector<std::string> texts;
  for (const auto& value : arrayOf(object, key)) {
    if (!value.is_string()) {
      throw Refusal{std::string(key) + " holds a value that is not text"};
    }
    texts.emplace_back(value.get_string());
  }
  return texts;
}

Holiday holidayOf(const boost::json::object& object) {
  Holiday holiday;
  holiday.Name = textOf(object, "name");
  holiday.English = textOf(object, "english");
  holiday.Festivals = textsOf(object, "festivals");
  for (const auto& entry : arrayOf(object, "days_off")) {
    const auto& day = objectOf(entry);
    holiday.DaysOff.push_back({dayOf(member(day, "date")), kindOf(textOf(day, "kind"))});
  }
  for (const auto& day : arrayOf(object, "make_up_workdays")) {
    holiday.MakeUpWorkdays.push_back(dayOf(day));
  }
  for (const auto& entry : arrayOf(object, "notices")) {
    const auto& notice = objectOf(entry);
    holiday.Notices.push_back({textOf(notice, "title"), textOf(notice, "url")});
  }
  holiday.Law = textsOf(object, "law");
  for (const auto& day : holiday.DaysOff) {
    holiday.StatutoryDays += day.Kind == DayKind::kStatutory ? 1 : 0;
  }
  const auto& count = member(object, "statutory_days");
  if (!count.is_int64() || count.get_int64() != holiday.StatutoryDays) {
    throw Refusal{"statutory_days does not count the statutory days of " + holiday.Name};
  }
  return holiday;
}

bool isYearFileName(const std::string& name) {
  return name.size() == 9 && name.ends_with(".json") &&
         std::all_of(name.begin(), name.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
}

std::string yearName(int year) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "%04d.json", year);
  return name.data();
}

}  // namespace

bool readHolidayYear(std::string_view text, HolidayYear& year, std::string& problem) {
  boost::system::error_code ec;
  auto document = boost::json::parse(text, ec);
  if (ec) {
    problem = "not JSON: " + ec.message();
    return false;
  }
  try {
    const auto& object = objectOf(document);
    if (textOf(object, "country") != "CN") {
      throw Refusal{"not of China"};
    }
    const auto& number = member(object, "year");
    if (!number.is_int64() || number.get_int64() < 1 || number.get_int64() > 9999) {
      throw Refusal{"a year outside 0001-9999"};
    }
    year.Year = static_cast<int>(number.get_int64());
    const auto& source = objectOf(member(object, "source"));
    year.From = {textOf(source, "name"), textOf(source, "url"), textOf(source, "commit"),
                 textOf(source, "file"), textOf(source, "licence")};
    year.Law = textOf(object, "law");
    for (const auto& entry : arrayOf(object, "holidays")) {
      year.Holidays.push_back(holidayOf(objectOf(entry)));
    }
  } catch (const Refusal& refusal) {
    problem = refusal.Why;
    return false;
  }
  return true;
}

HolidayFolder readHolidayFolder(const std::filesystem::path& folder) {
  HolidayFolder read;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) {
    read.Problems.push_back(folder.string() + ": " + ec.message());
    return read;
  }
  std::vector<HolidayYear> years;
  for (const auto& entry : entries) {
    auto name = entry.path().filename().string();
    if (!isYearFileName(name)) {
      continue;
    }
    auto size = entry.file_size(ec);
    if (ec || size > kLargestFile) {
      read.Problems.push_back(name + ": larger than 1 MiB or unreadable");
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    HolidayYear year;
    std::string problem;
    if (!file.good() && !file.eof()) {
      problem = "unreadable";
    } else if (readHolidayYear(text, year, problem) && yearName(year.Year) != name) {
      problem = "holds the year " + std::to_string(year.Year);
    }
    if (!problem.empty()) {
      read.Problems.push_back(name.append(": ").append(problem));
      continue;
    }
    years.push_back(std::move(year));
    ++read.Files;
  }
  read.Calendar = HolidayCalendar(std::move(years));
  return read;
}

}  // namespace quenlo::holidays
