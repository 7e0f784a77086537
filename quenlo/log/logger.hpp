// The process-wide structured logger: one logfmt line per record on standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "log/line_writer.hpp"

namespace quenlo::log {

enum class Level { kDebug, kInfo, kWarn, kError };

// One key=value pair of a record. The value is already rendered as text; it is quoted by the
// text rule when the line is written.
struct Attr {
  std::string_view Key;
  std::string Value;
};

[[nodiscard]] Attr text(std::string_view key, std::string_view value);
[[nodiscard]] Attr integer(std::string_view key, std::int64_t value);

class Logger {
 public:
  // Bytes of records that may wait for the output before new records are dropped.
  static constexpr std::size_t kQueueBytes = 4 << 20;

  // Writes to file descriptor `fd` from a thread of its own; records below `lowest` are not
  // written. A record is formatted on the calling thread and never waits for the output.
  explicit Logger(int fd, Level lowest = Level::kInfo, std::size_t queueBytes = kQueueBytes);

  [[nodiscard]] bool Enabled(Level level) const { return level >= lowest_; }
  void Log(Level level, std::string_view msg, std::initializer_list<Attr> attrs = {});
  void Debug(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
    Log(Level::kDebug, msg, attrs);
  }
  void Info(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
    Log(Level::kInfo, msg, attrs);
  }
  void Warn(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
    Log(Level::kWarn, msg, attrs);
  }
  void Error(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
    Log(Level::kError, msg, attrs);
  }

  // Waits until every record logged before the call is written, at most `limit`; false when
  // the output did not keep up.
  bool Flush(std::chrono::steady_clock::duration limit) { return output_.Flush(limit); }
  // Records lost because the output fell behind, since the start.
  [[nodiscard]] std::uint64_t DroppedRecords() const { return output_.Dropped(); }

  // The sink of the HTTP layer's own diagnostics: each line becomes one INFO record with the
  // line, less one trailing line feed, as its message.
  void Diagnostic(std::string_view line);

 private:
  [[nodiscard]] std::string DropNotice(std::uint64_t dropped) const;

  Level lowest_;
  LineWriter output_;
};

// The process-wide logger; writes to standard output until setDefaultLogger replaces it.
Logger& defaultLogger();
void setDefaultLogger(Logger* logger);

// Appends the record time "YYYY-MM-DDThh:mm:ss.mmm" plus "Z" or "±hh:mm" in the local zone.
void appendRecordTime(std::string& out, std::int64_t unixNanos);

}  // namespace quenlo::log

namespace quenlo::log {

// A map value, written as "map[k:v k:v]" with the pairs in ascending key order.
struct MapEntry {
  std::string_view Key;
  std::string Value;
};
[[nodiscard]] Attr map(std::string_view key, std::initializer_list<MapEntry> entries);

}  // namespace quenlo::log
