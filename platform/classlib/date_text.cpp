/*
 * Turns a stored date-time number into text in the user's LC_TIME locale. IsCalendarDate screens
 * the value; FormatDateTimeText splits it with platform::DecodeDateTime into a std::tm, formats it
 * with strftime_l and converts the UTF-8 result to UTF-16.
 */
#include "platform/classlib/date_text.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <ctime>

#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace {

// 0001-01-01 and 9999-12-31 as days since 1899-12-30.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958466.0;

}  // namespace

bool IsCalendarDate(double dateTime) {
  // The range is half-open, so kLastDay itself already fails.
  return std::isfinite(dateTime) && dateTime >= kFirstDay && dateTime < kLastDay;
}

std::u16string FormatDateTimeText(const char* format, double dateTime) {
  // Stored dates come from files and may be anything; only a real calendar date is decoded.
  if (!IsCalendarDate(dateTime)) return {};
  const SYSTEMTIME parts = platform::DecodeDateTime(dateTime);
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so wMonth 1 becomes tm_mon 0.
  time.tm_year = parts.wYear - 1900;
  time.tm_mon = parts.wMonth - 1;
  time.tm_mday = parts.wDay;
  time.tm_hour = parts.wHour;
  time.tm_min = parts.wMinute;
  time.tm_sec = parts.wSecond;
  time.tm_wday = parts.wDayOfWeek;
  // An empty name takes the locale from the environment; the "C" locale is the fallback.
  locale_t userLocale = newlocale(LC_TIME_MASK, "", nullptr);
  if (userLocale == nullptr) userLocale = newlocale(LC_TIME_MASK, "C", nullptr);
  char text[128] = {};
  // strftime_l answers 0 when the text does not fit the 128 bytes, which yields an empty string.
  const std::size_t length = strftime_l(text, sizeof text, format, &time, userLocale);
  freelocale(userLocale);
  return platform::Utf8ToWide(std::string_view(text, length));
}

std::u16string DateTimeToStr(double dateTime) { return FormatDateTimeText("%x %X", dateTime); }
