#include "assistant/procs/datetime.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace {

constexpr int kFirstYear = 1, kLastYear = 30827;
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

void SystemClock(int64_t* seconds, int32_t* nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = now.tv_sec;
  *nanoseconds = static_cast<int32_t>(now.tv_nsec);
}

WallClockFn gClock = SystemClock;

double SystemElapsed() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

ElapsedClockFn gElapsed = SystemElapsed;

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int MonthLength(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

bool SameDay(const CalendarTime& a, const CalendarTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

int64_t TimeUnitTicks(const char* unit) {
  if (!unit) return 0;
  switch (unit[0]) {
    case 'd':
      return kTicksPerDay;
    case 'h':
      return kTicksPerHour;
    case 'w':
      return kTicksPerWeek;
    case 'm':
      return unit[1] == 'i' ? kTicksPerMinute : 0;
    default:
      return 0;
  }
}

namespace {

bool InYears(int64_t year) { return year >= kFirstYear && year <= kLastYear; }

tm Broken(int64_t seconds, bool local) {
  const time_t s = static_cast<time_t>(seconds);
  tm out{};
  if (local)
    localtime_r(&s, &out);
  else
    gmtime_r(&s, &out);
  return out;
}

// The record's minute as a broken-down local time; dst: tm_isdst.
tm Unbroken(const CalendarTime& t, int dst) {
  tm out{};
  out.tm_year = t.year - 1900;
  out.tm_mon = t.month - 1;
  out.tm_mday = t.day;
  out.tm_hour = t.hour;
  out.tm_min = t.minute;
  out.tm_isdst = dst;
  return out;
}

// Whether the local reading a is the record b's minute or later.
bool NotBefore(const CalendarTime& a, const CalendarTime& b) {
  const int ka[] = {a.year, a.month, a.day, a.hour, a.minute};
  const int kb[] = {b.year, b.month, b.day, b.hour, b.minute};
  return !std::lexicographical_compare(ka, ka + 5, kb, kb + 5);
}

}  // namespace

void SetWallClock(WallClockFn clock) { gClock = clock ? clock : SystemClock; }
void SetElapsedClock(ElapsedClockFn clock) { gElapsed = clock ? clock : SystemElapsed; }
double ElapsedSeconds() { return gElapsed(); }

int64_t WallClockSeconds() {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
  gClock(&seconds, &nanoseconds);
  return seconds;
}

CalendarTime LocalTimeAt(int64_t utcSeconds) {
  const tm local = Broken(utcSeconds, true);
  CalendarTime t{};
  t.year = static_cast<uint16_t>(local.tm_year + 1900);
  t.month = static_cast<uint16_t>(local.tm_mon + 1);
  t.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  t.day = static_cast<uint16_t>(local.tm_mday);
  t.hour = static_cast<uint16_t>(local.tm_hour);
  t.minute = static_cast<uint16_t>(local.tm_min);
  return t;
}

bool LocalToUtcSeconds(const CalendarTime& t, int64_t after, int64_t* utcSeconds) {
  if (!InYears(t.year) || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > MonthLength(t.year, t.month) || t.hour > 23 || t.minute > 59)
    return false;
  // Each reading of the offset in turn (standard, summer): a moment whose
  // local time reads back as the record is one the clocks show it at.
  int64_t found[2];
  int count = 0;
  for (int dst : {0, 1}) {
    tm wanted = Unbroken(t, dst);
    const time_t at = mktime(&wanted);
    if (at == static_cast<time_t>(-1)) continue;
    const CalendarTime back = LocalTimeAt(at);
    if (back.year != t.year || back.month != t.month || back.day != t.day || back.hour != t.hour ||
        back.minute != t.minute)
      continue;
    if (count == 1 && found[0] == at) continue;
    found[count++] = at;
  }
  if (count == 2 && found[1] < found[0]) std::swap(found[0], found[1]);
  if (count > 0) {
    *utcSeconds = count == 2 && found[0] <= after ? found[1] : found[0];
    return true;
  }
  // A time the clocks skip: its two readings fall either side of the jump,
  // and the first second that reads as late as the record is the jump's
  // end, the next valid time.
  time_t ends[2];
  for (int dst : {0, 1}) {
    tm wanted = Unbroken(t, dst);
    ends[dst] = mktime(&wanted);
    if (ends[dst] == static_cast<time_t>(-1)) return false;
  }
  int64_t lo = ends[0] < ends[1] ? ends[0] : ends[1], hi = ends[0] < ends[1] ? ends[1] : ends[0];
  if (!NotBefore(LocalTimeAt(hi), t) || NotBefore(LocalTimeAt(lo), t)) return false;
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    (NotBefore(LocalTimeAt(mid), t) ? hi : lo) = mid;
  }
  *utcSeconds = hi;
  return true;
}

bool LocalTimeWithin(int64_t utcSeconds, CalendarTime* t) {
  const time_t s = static_cast<time_t>(utcSeconds);
  tm local{};
  if (static_cast<int64_t>(s) != utcSeconds || !localtime_r(&s, &local) ||
      !InYears(int64_t{local.tm_year} + 1900))
    return false;
  *t = LocalTimeAt(utcSeconds);
  return true;
}

CalendarTime TicksToSystemTime(int64_t ticks) {
  const int64_t days = FloorDiv(ticks, kTicksPerDay);
  const int64_t dayNumber = days + kJulianDay1601;
  CalendarTime t{};
  if (dayNumber > 0 && dayNumber <= INT32_MAX) {
    int y = 0, m = 0, d = 0;
    GregorianDate(static_cast<int32_t>(dayNumber), &y, &m, &d);
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(m);
    t.day = static_cast<uint16_t>(d);
  }
  t.dayOfWeek = static_cast<uint16_t>(((dayNumber + 1) % 7 + 7) % 7);
  // The ticks into the day, without the product of days, which overflows
  // at the ends of the range.
  const int64_t into = ticks % kTicksPerDay;
  int64_t rest = (into < 0 ? into + kTicksPerDay : into) / 10000;  // milliseconds of the day
  t.millisecond = static_cast<uint16_t>(rest % 1000);
  rest /= 1000;
  t.second = static_cast<uint16_t>(rest % 60);
  rest /= 60;
  t.minute = static_cast<uint16_t>(rest % 60);
  t.hour = static_cast<uint16_t>(rest / 60);
  return t;
}

CalendarTime CurrentLocalTime() { return LocalTimeAt(WallClockSeconds()); }

int LocalUtcOffsetMinutes() {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
  gClock(&seconds, &nanoseconds);
  const tm local = Broken(seconds, true), utc = Broken(seconds, false);
  const int dayDiff = local.tm_mday - utc.tm_mday;
  const int d = dayDiff < -10 ? 24 : dayDiff > 10 ? -24 : 24 * dayDiff;
  return (local.tm_hour + d - utc.tm_hour) * 60 + local.tm_min - utc.tm_min;
}

bool AddTimeUnits(CalendarTime& t, int64_t count, const char* unit) {
  if (!unit) unit = "";
  if (unit[0] == 'y') {
    if (!InYears(t.year + count)) return false;
    t.year = static_cast<uint16_t>(t.year + count);
    return true;
  }
  if (unit[0] == 'm' && unit[1] == 'o') {
    const int64_t m = t.month - 1 + count;
    const int64_t year = t.year + FloorDiv(m, 12);
    if (!InYears(year) || t.month < 1 || t.month > 12) return false;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(m - FloorDiv(m, 12) * 12 + 1);
    const int last = MonthLength(t.year, t.month);
    if (t.day > last) t.day = static_cast<uint16_t>(last);
    return true;
  }
  int64_t step = 0, ticks = SystemTimeToTicks(t);
  if (__builtin_mul_overflow(count, TimeUnitTicks(unit), &step) ||
      __builtin_add_overflow(ticks, step, &ticks))
    return false;
  const CalendarTime moved = TicksToSystemTime(ticks);
  // An invalid record normalises to the all-zero date, which the caller may
  // still show; only a real date is held to the years of the record.
  if (moved.year != 0 && !InYears(moved.year)) return false;
  if (moved.year == 0 && step != 0) return false;
  t = moved;
  return true;
}

bool LocalTimeFromNow(int64_t count, const char* unit, CalendarTime* t) {
  const int64_t unitTicks = TimeUnitTicks(unit);
  // The local reading of the present second, cut to its minute there: a
  // second cut to a minute first would round toward zero before 1970, and
  // where the zone counts leap seconds (right/UTC) local minutes do not
  // start where UTC's do.
  const int64_t now = WallClockSeconds();
  CalendarTime moved = LocalTimeAt(now);
  // The calendar's years bound both.
  if (!AddTimeUnits(moved, count, unit)) return false;
  if (unitTicks == kTicksPerMinute || unitTicks == kTicksPerHour)
    moved = LocalTimeAt(now + count * (unitTicks / 10000000));
  *t = moved;
  return true;
}

void DescribeTime(const CalendarTime& t, RString& shown, RString& spoken) {
  DescribeTime(t, CurrentLocalTime(), shown, spoken);
}

void DescribeTime(const CalendarTime& t, const CalendarTime& today, RString& shown, RString& spoken) {
  const int h = t.hour, n = t.minute;
  const int figure = h >= 1 && h <= 11    ? h
                     : h >= 13 && h <= 23 ? h - 12
                     : h == 0 || h == 12  ? 12
                                          : h;
  const bool morning = h < 12;
  RString text;
  if (n != 0)
    text.Printf("%d:%02d %s", figure, n, morning ? "am" : "pm");
  else
    text.Printf("%d %s", figure, morning ? "am" : "pm");
  shown.AppendStr(text);
  if (n == 0)
    text.Printf("%d oh clock %s", figure, morning ? "a m" : "p m");
  else if (n < 10)
    text.Printf("%d oh %d %s", figure, n, morning ? "a m" : "p m");
  else
    text.Printf("%d %d %s", figure, n, morning ? "a m" : "p m");
  spoken.AppendStr(text);

  CalendarTime tomorrow = today;
  AddTimeUnits(tomorrow, 1, "day");
  if (SameDay(t, tomorrow)) {
    shown.Append(" tomorrow");
    spoken.Append(" tomorrow");
  } else if (!SameDay(t, today) && t.month >= 1 && t.month <= 12) {
    // The 11th to the 13th take "th" whatever their last digit says.
    const int last = t.day / 10 == 1 ? 0 : t.day % 10;
    const char* suffix = last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    text.Printf(" on %s %d%s", kMonthNames[t.month - 1], t.day, suffix);
    shown.AppendStr(text);
    spoken.AppendStr(text);
  }
}
