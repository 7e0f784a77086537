#include "log/logger.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <vector>

#include "log/logfmt.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"

namespace quenlo::log {
namespace {

constexpr std::string_view kLevelNames[] = {"DEBUG", "INFO", "WARN", "ERROR"};
constexpr std::string_view kRecordsDropped = "日志输出跟不上，记录已丢弃";

// Never destroyed: records may still be logged while the process exits.
Logger& stdoutLogger() {
  static Logger* logger = new Logger(STDOUT_FILENO);
  return *logger;
}

void formatRecord(std::string& line, Level level, std::string_view msg,
                  std::initializer_list<Attr> attrs) {
  line.clear();
  line += "time=";
  appendRecordTime(line, timefmt::Moment::Now().ClockNanos());
  line += " level=";
  line += kLevelNames[static_cast<int>(level)];
  line += " msg=";
  appendValue(line, msg);
  for (const auto& attr : attrs) {
    line.push_back(' ');
    line += attr.Key;
    line.push_back('=');
    appendValue(line, attr.Value);
  }
  line.push_back('\n');
}

std::atomic<Logger*> installedLogger{nullptr};

}  // namespace

Attr text(std::string_view key, std::string_view value) { return Attr{key, std::string(value)}; }

Attr integer(std::string_view key, std::int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return Attr{key, std::string(buf, end)};
}

Attr map(std::string_view key, std::initializer_list<MapEntry> entries) {
  std::vector<const MapEntry*> sorted;
  sorted.reserve(entries.size());
  for (const auto& e : entries) {
    sorted.push_back(&e);
  }
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->Key < b->Key; });
  std::string text = "map[";
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) {
      text.push_back(' ');
    }
    text += sorted[i]->Key;
    text.push_back(':');
    text += sorted[i]->Value;
  }
  text.push_back(']');
  return Attr{key, std::move(text)};
}

void appendRecordTime(std::string& out, std::int64_t unixNanos) {
  auto second = unixNanos / 1000000000 - (unixNanos % 1000000000 < 0 ? 1 : 0);
  auto millis = static_cast<int>((unixNanos - second * 1000000000) / 1000000);
  // Records come many a second: the second's text and its zone are written once per thread.
  thread_local std::int64_t cachedSecond = INT64_MIN;
  thread_local std::string dateTime;
  thread_local std::string zone;
  if (second != cachedSecond) {
    const auto& tm = timefmt::localCalendar(second);
    dateTime.clear();
    timefmt::appendDateTime(dateTime, tm);
    zone.clear();
    timefmt::appendZone(zone, tm);
    cachedSecond = second;
  }
  out += dateTime;
  out.push_back('.');
  out.push_back(static_cast<char>('0' + millis / 100));
  out.push_back(static_cast<char>('0' + millis / 10 % 10));
  out.push_back(static_cast<char>('0' + millis % 10));
  out += zone;
}

Logger::Logger(int fd, Level lowest, std::size_t queueBytes)
    : lowest_(lowest),
      output_(fd, queueBytes, [this](std::uint64_t dropped) { return DropNotice(dropped); }) {}

void Logger::Log(Level level, std::string_view msg, std::initializer_list<Attr> attrs) {
  if (level < lowest_) {
    return;
  }
  thread_local std::string line;
  formatRecord(line, level, msg, attrs);
  output_.Push(line);
}

std::string Logger::DropNotice(std::uint64_t dropped) const {
  std::string line;
  formatRecord(line, Level::kWarn, kRecordsDropped,
               {integer("dropped", static_cast<std::int64_t>(dropped))});
  return line;
}

void Logger::Diagnostic(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  Info(line);
}

Logger& defaultLogger() {
  auto* logger = installedLogger.load(std::memory_order_acquire);
  return logger != nullptr ? *logger : stdoutLogger();
}

void setDefaultLogger(Logger* logger) { installedLogger.store(logger, std::memory_order_release); }

}  // namespace quenlo::log
