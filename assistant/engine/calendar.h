// Calendar dates and the 100-ns ticks since 1601-01-01 00:00 UTC that the
// engine's date-time atoms carry.
#pragma once

#include <cstdint>

// A calendar record of 16-bit fields, as the system clock reports it.
struct CalendarTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, millisecond;
};

constexpr int64_t kTicksPerDay = 864000000000LL;
constexpr int32_t kJulianDay1601 = 2305814;

// The Julian Day Number of a Gregorian date; 0 unless the year is not 0,
// the month 1 to 12 and the day 1 to 31 (a day past the month's end rolls
// into the next month).
int32_t GregorianDayNumber(int year, int month, int day);
// Back from a day number to year, month and day.
void GregorianDate(int32_t dayNumber, int* year, int* month, int* day);
// The ticks of the calendar record (day of week ignored).
int64_t CalendarTicks(const CalendarTime& t);
// Whether the ticks lie in the years 1 to 30827, the years a record holds.
bool TicksInCalendar(int64_t ticks);
// The ticks of a date-time atom's text ("2024-03-05 10:17"); false unless
// the text is such a moment of those years.
bool ParseCalendarText(const char* text, int64_t* ticks);
