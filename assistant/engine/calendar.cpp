#include "assistant/engine/calendar.h"

int32_t GregorianDayNumber(int year, int month, int day) {
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const int64_t y = year + 4800 - (month < 3 ? 1 : 0);
  const int64_t m = month < 3 ? month + 9 : month - 3;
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
