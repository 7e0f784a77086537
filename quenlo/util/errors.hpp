// The server's own failure codes; each message is the text that gets logged or sent.
#pragma once

#include <boost/system/error_code.hpp>
#include <type_traits>

namespace quenlo {

enum class Errc {
  kUnsupportedNumber = 1,  // NaN or infinity handed to the JSON writer
  kRandomSourceFailed,     // getrandom could not deliver
  kInvalidTimeFormat,      // a layout that renders as itself
  kServerClosed,           // serving ended because a shutdown began
  kDeadlineExceeded,       // the shutdown's deadline passed first
  kUnknownTimeZone,        // a zone name the database does not hold
  kInvalidTime,           // a time to convert that cannot be read or does not exist in the calendar
  kNonexistentLocalTime,  // a local time skipped by a change of offset
  kAmbiguousLocalTime,    // a local time repeated by a change of offset
  kInvalidOption,         // an option that is not text or not one of its values
  kInvalidDuration,       // a duration that cannot be read, or holds a part of a second
  kNonexistentDate,       // a date that calendar arithmetic with overflow "reject" cannot make
  kAmbiguousTimeZone,     // a zone name that stands for zones of different offsets now
  kCalendarOutOfRange,    // a day or year beyond those the Chinese calendar is computed for
  kMissingLeapMonth,      // a leap month of the Chinese calendar that its year does not have
  kConflictingDates,      // arguments that each name a day, naming different days
};

const boost::system::error_category& errorCategory();

inline boost::system::error_code make_error_code(Errc e) {
  return {static_cast<int>(e), errorCategory()};
}

}  // namespace quenlo

template <>
struct boost::system::is_error_code_enum<quenlo::Errc> : std::true_type {};
