#include "util/errors.hpp"

#include <string>

namespace quenlo {
namespace {

class Category final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "quenlo"; }
  std::string message(int ev) const override {
    switch (static_cast<Errc>(ev)) {
      case Errc::kUnsupportedNumber: return "json: unsupported value: NaN or infinity";
      case Errc::kRandomSourceFailed: return "random source failed";
      case Errc::kInvalidTimeFormat: return "无效的时间格式";
      case Errc::kServerClosed: return "http: Server closed";
      case Errc::kDeadlineExceeded: return "context deadline exceeded";
      case Errc::kUnknownTimeZone: return "未知的时区";
      case Errc::kInvalidTime: return "无效的时间";
      case Errc::kNonexistentLocalTime: return "本地时间不存在";
      case Errc::kAmbiguousLocalTime: return "本地时间有歧义";
      case Errc::kInvalidOption: return "无效的选项";
      case Errc::kInvalidDuration: return "无效的时长";
      case Errc::kNonexistentDate: return "日期不存在";
      case Errc::kAmbiguousTimeZone: return "时区名称有歧义";
      case Errc::kCalendarOutOfRange: return "超出农历计算范围";
      case Errc::kMissingLeapMonth: return "该年没有这个闰月";
      case Errc::kConflictingDates: return "日期参数不一致";
    }
    return "unknown error";
  }
};

}  // namespace

const boost::system::error_category& errorCategory() {
  static const Category kCategory;
  return kCategory;
}

}  // namespace quenlo
