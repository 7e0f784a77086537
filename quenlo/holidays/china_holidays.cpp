#include "holidays/china_holidays.hpp"

#include <system_error>

#include "holidays/holiday_files.hpp"
#include "log/logger.hpp"

namespace quenlo::holidays {

std::vector<std::filesystem::path> holidayFolders() {
  return {std::filesystem::path(QUENLO_HOLIDAYS_INSTALLED_DIR) / "cn",
          std::filesystem::path(QUENLO_HOLIDAYS_SOURCE_DIR) / "cn"};
}

const HolidayCalendar& chinaHolidays() {
  static const HolidayCalendar kCalendar = [] {
    auto& logger = log::defaultLogger();
    for (const auto& folder : holidayFolders()) {
      std::error_code ec;
      if (!std::filesystem::is_directory(folder, ec)) {
        continue;
      }
      auto read = readHolidayFolder(folder);
      for (const auto& problem : read.Problems) {
        logger.Warn("节假日数据文件无效", {log::text("problem", problem)});
      }
      auto last = read.Calendar.LastYear();
      logger.Info("节假日数据已读取", {log::text("folder", folder.string()),
                                       log::integer("files", static_cast<std::int64_t>(read.Files)),
                                       log::integer("through", last ? *last : 0)});
      return std::move(read.Calendar);
    }
    logger.Warn("未找到节假日数据", {log::text("folder", holidayFolders().front().string())});
    return HolidayCalendar();
  }();
  return kCalendar;
}

}  // namespace quenlo::holidays
