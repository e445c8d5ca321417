// Date and time values: the calendar record and the 100-ns ticks since
// 1601-01-01 00:00 that date-time atoms carry (local wall-clock time), the
// present local time read through a clock that tests replace, unit
// arithmetic, and the texts that show and speak a moment.
#pragma once

#include <cstdint>

#include "assistant/engine/calendar.h"
#include "assistant/engine/rstring.h"

constexpr int64_t kTicksPerMinute = 600000000LL;
constexpr int64_t kTicksPerHour = 36000000000LL;
constexpr int64_t kTicksPerWeek = 7 * kTicksPerDay;

// The wall clock: seconds and nanoseconds since 1970-01-01 UTC. Null puts
// the system clock back.
using WallClockFn = void (*)(int64_t* seconds, int32_t* nanoseconds);
void SetWallClock(WallClockFn clock);

// The ticks of a record (day of week ignored); an invalid date counts as
// day number 0.
inline int64_t SystemTimeToTicks(const CalendarTime& t) { return CalendarTicks(t); }
// The record of a tick count; year, month and day are 0 when the day number
// is not positive. Days are floored, so a moment before 1601 keeps a time
// of day within the day.
CalendarTime TicksToSystemTime(int64_t ticks);
// The present local time, to the minute (second and millisecond 0).
CalendarTime CurrentLocalTime();
// The wall clock's seconds since 1970-01-01 UTC.
int64_t WallClockSeconds();
// The local time at that UTC second, to the minute.
CalendarTime LocalTimeAt(int64_t utcSeconds);
// The local time at that UTC second, to the minute; false when it falls
// outside the years 1 to 30827.
bool LocalTimeWithin(int64_t utcSeconds, CalendarTime* t);
// The UTC second whose local time the record reads, to the minute: of a
// time the clocks pass twice (summer time ending), the first after the
// UTC second `after`, else the later; of one they skip, the first second
// after the jump (the next valid time). False when the record is no valid
// date or no time the system can convert.
bool LocalToUtcSeconds(const CalendarTime& t, int64_t after, int64_t* utcSeconds);

// A clock of seconds elapsed that setting the wall clock or summer time
// does not move (the system's boot-time clock, which goes on through a
// suspend). Null puts it back.
using ElapsedClockFn = double (*)();
void SetElapsedClock(ElapsedClockFn clock);
double ElapsedSeconds();
// Local time minus UTC, in minutes, from one reading of the clock.
int LocalUtcOffsetMinutes();

// The present local time, to the minute, moved by count units. Minutes and
// hours are a duration: the local time that much later, read after the
// clocks change in between (summer time). Days and longer keep the time of
// day. False when the result would leave the calendar's years.
bool LocalTimeFromNow(int64_t count, const char* unit, CalendarTime* t);

// Adds count units to the record: "d" days, "h" hours, "mi" minutes, "mo"
// months, "w" weeks, "y" years (first letters, lower case); any other word
// only normalises the record. False, with the record untouched, when the
// result would leave the years 1 to 30827.
bool AddTimeUnits(CalendarTime& t, int64_t count, const char* unit);
// The ticks of one unit of a fixed length (days, hours, minutes, weeks);
// 0 for months, years and other words.
int64_t TimeUnitTicks(const char* unit);

// Appends the shown and the spoken description of the record's time of
// day and, unless it is today, its day ("tomorrow", or "on March 3rd").
// A record without a month gets no day text.
void DescribeTime(const CalendarTime& t, RString& shown, RString& spoken);
// The same against a given today: the present time is described against
// the one reading of the clock it came from, which a second reading just
// past midnight would put on another day.
void DescribeTime(const CalendarTime& t, const CalendarTime& today, RString& shown, RString& spoken);
