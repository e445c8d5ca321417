/*
 * Converts between Gregorian dates, day numbers and ticks. CalendarTicks builds on
 * GregorianDayNumber, and ParseCalendarText also runs the inverse to reject impossible days.
 */
#include "assistant/engine/calendar.h"

#include <cstdio>

int32_t GregorianDayNumber(int year, int month, int day) {
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the year's end.
  const int64_t y = year + 4800 - (month < 3 ? 1 : 0);
  const int64_t m = month < 3 ? month + 9 : month - 3;
  // For 1601-01-01, y is 6400 and m is 10: 1 + 2337552 + 0 + 306 - 32045 = 2305814, which is
  // kJulianDay1601.
  return static_cast<int32_t>(day + (y / 100) * 146097 / 4 + (y % 100) * 1461 / 4 + (m * 153 + 2) / 5 - 32045);
}

// The inverse of the above (Richards' algorithm for the Gregorian calendar).
void GregorianDate(int32_t jdn, int* year, int* month, int* day) {
  const int64_t f = jdn + 1401 + (((4 * int64_t{jdn} + 274277) / 146097) * 3) / 4 - 38;
  const int64_t e = 4 * f + 3;
  const int64_t g = (e % 1461) / 4;
  const int64_t h = 5 * g + 2;
  *day = static_cast<int>((h % 153) / 5 + 1);
  *month = static_cast<int>((h / 153 + 2) % 12 + 1);
  *year = static_cast<int>(e / 1461 - 4716 + (14 - *month) / 12);
}

int64_t CalendarTicks(const CalendarTime& t) {
  const int64_t days = GregorianDayNumber(t.year, t.month, t.day) - int64_t{kJulianDay1601};
  const int64_t ms = ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  return days * kTicksPerDay + ms * 10000;
}

bool TicksInCalendar(int64_t ticks) {
  const CalendarTime first{1, 1, 0, 1, 0, 0, 0, 0};
  const CalendarTime last{30827, 12, 0, 31, 23, 59, 59, 999};
  // The added 10000 ticks cover the whole of the last millisecond.
  return ticks >= CalendarTicks(first) && ticks < CalendarTicks(last) + 10000;
}

bool ParseCalendarText(const char* text, int64_t* ticks) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, end = 0;
  // %n is not counted among the five fields; it marks where reading stopped, so trailing text is
  // refused.
  if (!text || std::sscanf(text, "%5d-%2d-%2d %2d:%2d%n", &year, &month, &day, &hour, &minute, &end) != 5 ||
      text[end] != 0)
    return false;
  if (year < 1 || year > 30827 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || hour < 0 ||
      minute < 0)
    return false;
  int y = 0, m = 0, d = 0;
  // 2023-02-30 comes back as 2 March, and the differing day exposes it.
  GregorianDate(GregorianDayNumber(year, month, day), &y, &m, &d);
  if (d != day) return false;  // past the month's end
  const auto u16 = [](int v) { return static_cast<uint16_t>(v); };
  *ticks = CalendarTicks(CalendarTime{u16(year), u16(month), 0, u16(day), u16(hour), u16(minute), 0, 0});
  return true;
}
