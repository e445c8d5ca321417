/*
 * Turns the arguments of date and time phrases into date-time and time-of-day values, and dates
 * rules by their stamps. A procedure picks its arguments by position, has ArgWhole check the
 * numbers, works on a copy of the current local time or of a given date, and wraps the result in a
 * new terminal node. Phrases that differ in word order share a helper and pass it other child
 * positions. A number that cannot be used gives an out-of-range node, while the describing
 * procedures write to the world's show and say lists and return null. Rule stamps are kept without
 * the local offset, which is added for display and subtracted for comparison.
 */
#include "assistant/procs/timeprocs.h"

#include <cmath>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/datetime.h"
#include "assistant/procs/procargs.h"
#include "scene/types/uid.h"

namespace {

// Times of day are hour × 100 + minute; an hour goes into a 16-bit field.
constexpr int64_t kMaxHour = 65535;
// 6553599, the largest time whose hour still fits: 6553599 / 100 = 65535. The casts in
// SetTimeOfDay rely on callers having checked against it.
constexpr int64_t kMaxTime = kMaxHour * 100 + 99;

RCLXTree* OutOfRange() { return new RCLXTree(kNumberOutOfRange); }

RCLXTree* DateTimeValue(RCLWorld* w, const CalendarTime& t) {
  return new RCLXTree(kXTerminal, w->NewDateTime(t));
}
RCLXTree* TimeValue(RCLWorld* w, int64_t hour, int64_t minute) {
  return new RCLXTree(kXTerminal, w->NewAbsTime(static_cast<int>(hour), static_cast<int>(minute)));
}

// Splits 1730 into hour 17 and minute 30. The other fields of t keep what they held.
void SetTimeOfDay(CalendarTime& t, int64_t time) {
  t.hour = static_cast<uint16_t>(time / 100);
  t.minute = static_cast<uint16_t>(time % 100);
}

// Now moved by whole days, at the time of child `at`.
RCLXTree* DayAt(RCLXTree* call, int at, int days, RCLWorld* w) {
  int64_t time = 0;
  if (!ArgWhole(ProcArg(call, at), true, 0, kMaxTime, &time)) return OutOfRange();
  CalendarTime t = CurrentLocalTime();
  SetTimeOfDay(t, time);
  // A shift that cannot be made is reported as out of range, so no half-changed t reaches
  // DateTimeValue.
  if (days != 0 && !AddTimeUnits(t, days, "d")) return OutOfRange();
  return DateTimeValue(w, t);
}

// Strict, so the current minute has not passed yet: at 15:20, 15:19 is before now and 15:20 is
// not.
bool Before(int64_t hour, int64_t minute, const CalendarTime& now) {
  return hour < now.hour || (hour == now.hour && minute < now.minute);
}

// Month M and day d of this year, or of the next when they have passed.
RCLXTree* MonthDay(RCLXTree* call, int monthAt, int dayAt, RCLWorld* w) {
  int64_t month = 0, day = 0;
  if (!ArgWhole(ProcArg(call, monthAt), true, 1, 12, &month) ||
      !ArgWhole(ProcArg(call, dayAt), true, 1, 31, &day))
    return OutOfRange();
  CalendarTime t = CurrentLocalTime();
  // Today still counts as this year: on 10 March, month 3 day 10 stays and day 9 moves on a year.
  // The comparison needs t's own month and day, so they are overwritten afterwards.
  if (!(month > t.month || (month == t.month && day >= t.day)) && !AddTimeUnits(t, 1, "year"))
    return OutOfRange();
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint16_t>(day);
  return DateTimeValue(w, t);
}

// The day of the date-time of child `dateAt` at the time of child `timeAt`.
RCLXTree* DateAt(RCLXTree* call, int dateAt, int timeAt, RCLWorld* w) {
  int64_t time = 0;
  if (!ArgWhole(ProcArg(call, timeAt), true, 0, kMaxTime, &time)) return OutOfRange();
  const RCLXTree* date = ProcArg(call, dateAt);
  // A missing date is taken as tick 0 rather than refused.
  CalendarTime t = TicksToSystemTime(date && date->Atom() ? date->Atom()->integer : 0);
  SetTimeOfDay(t, time);
  return DateTimeValue(w, t);
}

// Now moved by sign × the count of child `countAt` of the unit after it.
RCLXTree* Shifted(RCLXTree* call, int countAt, int sign, RCLWorld* w) {
  int64_t count = 0;
  CalendarTime t{};
  // The lower bound is one above INT32_MIN so that the count still fits 32 bits when sign is -1:
  // -2147483647 turns into 2147483647.
  if (!ArgWhole(ProcArg(call, countAt), true, INT32_MIN + 1, INT32_MAX, &count) ||
      !LocalTimeFromNow(sign * count, ArgText(ProcArg(call, countAt + 1)), &t))
    return OutOfRange();
  return DateTimeValue(w, t);
}

void Describe(RCLWorld* w, const CalendarTime& t, const CalendarTime& today) {
  RString shown, spoken;
  DescribeTime(t, today, shown, spoken);
  w->showList.Add(shown, 0);
  if (w->speechOn) w->sayList.Add(spoken, 0);
}

// The 12-hour figure of an hour: below 12 itself, else less 12.
int64_t Figure(int64_t hour) { return hour < 12 ? hour : hour - 12; }

// Anything that does not start with a small p, a missing half of the day included, counts as
// morning.
bool StartsWithP(const RCLXTree* arg) { return ArgText(arg)[0] == 'p'; }

}  // namespace

// Reads a whole number from an argument, cutting toward zero or rounding to nearest, with halves
// going to even by default. The range is tested on the result: with hi 12, 12.9 passes when cut to
// 12 but fails when rounded to 13. On failure *out is left alone.
bool ArgWhole(const RCLXTree* arg, bool cut, int64_t lo, int64_t hi, int64_t* out) {
  if (!arg || !arg->Atom()) return false;
  const double v = arg->Atom()->number;
  // NaN would slip through the range test below, since both comparisons are false for it.
  if (!std::isfinite(v)) return false;
  const double r = cut ? std::trunc(v) : std::nearbyint(v);
  // Compared as doubles, before the cast, because converting a double that int64_t cannot hold is
  // undefined.
  if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return false;
  *out = static_cast<int64_t>(r);
  return true;
}

RCLXTree* DTnow(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  const CalendarTime now = CurrentLocalTime();
  // One clock reading serves as both the time and today, so the two cannot fall on different days.
  Describe(w, now, now);
  return nullptr;
}

RCLXTree* DTctime(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return DateTimeValue(w, CurrentLocalTime());
}

RCLXTree* DTsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* date = ProcArg(call, 1);
  Describe(w, TicksToSystemTime(date && date->Atom() ? date->Atom()->integer : 0), CurrentLocalTime());
  return nullptr;
}

// The next time the clock shows this time: at 15:20, 1500 means tomorrow and 1520 today.
RCLXTree* DT1tm(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int64_t time = 0;
  if (!ArgWhole(ProcArg(call, 0), true, 0, kMaxTime, &time)) return OutOfRange();
  const CalendarTime now = CurrentLocalTime();
  return DayAt(call, 0, Before(time / 100, time % 100, now) ? 1 : 0, w);
}

// These six differ in two numbers: the time is child 0 when it comes first and child 2 when it
// comes last, and the day shift is 1, 0 or -1.
RCLXTree* DTtmt(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return DayAt(call, 0, 1, w); }
RCLXTree* DTttm(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return DayAt(call, 2, 1, w); }
RCLXTree* DTtm2d(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return DayAt(call, 0, 0, w); }
RCLXTree* DT2dtm(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return DayAt(call, 2, 0, w); }
RCLXTree* DTtmyd(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return DayAt(call, 0, -1, w); }
RCLXTree* DTydtm(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return DayAt(call, 2, -1, w); }

RCLXTree* DTdywk(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int64_t weekday = 0;
  if (!ArgWhole(ProcArg(call, 0), true, INT32_MIN, INT32_MAX, &weekday)) return OutOfRange();
  CalendarTime t = CurrentLocalTime();
  const int64_t ahead = weekday - t.dayOfWeek;
  // The result lies ahead of today: on weekday 3, asking for 5 adds 2 days, 1 adds -2 + 7 = 5, and
  // 3 itself adds a full week.
  if (!AddTimeUnits(t, ahead > 0 ? ahead : ahead + 7, "days")) return OutOfRange();
  return DateTimeValue(w, t);
}

RCLXTree* DTthedt(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int64_t day = 0;
  if (!ArgWhole(ProcArg(call, 1), true, 1, 31, &day)) return OutOfRange();
  CalendarTime t = CurrentLocalTime();
  // On the 20th, day 15 falls in the next month and day 20 is today. The test needs t's own day,
  // so the new one is stored after it.
  if (day < t.day && !AddTimeUnits(t, 1, "month")) return OutOfRange();
  t.day = static_cast<uint16_t>(day);
  return DateTimeValue(w, t);
}

RCLXTree* DTmoda(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return MonthDay(call, 0, 1, w);
}
RCLXTree* DTdamo(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return MonthDay(call, 1, 0, w);
}
RCLXTree* DTtmdt(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return DateAt(call, 2, 0, w); }
RCLXTree* DTdttm(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return DateAt(call, 0, 2, w); }
RCLXTree* DTdelay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Shifted(call, 1, 1, w);
}
RCLXTree* DTago(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Shifted(call, 0, -1, w);
}

RCLXTree* DTrulcreate(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* last = LastArg(call);
  const RCLRule* found = last && last->Atom() ? w->rules->FindRule(last->Atom()) : nullptr;
  if (!found) return new RCLXTree("can't find that rule");
  // A stamp read from a file may lie anywhere: at the ends of the range it
  // stays as it is rather than wrap.
  int64_t local = found->stamp;
  // The builtin stores the wrapped sum even when it reports overflow, so local has to be set back
  // to the stamp.
  if (__builtin_add_overflow(found->stamp, LocalUtcOffsetMinutes() * kTicksPerMinute, &local)) local = found->stamp;
  return DateTimeValue(w, TicksToSystemTime(local));
}

RCLXTree* DTrlzafter(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* last = LastArg(call);
  // The time asked for is local, so the offset comes off to match the stamps: 17:00 at an offset
  // of 60 minutes is compared as 16:00.
  int64_t after = (last && last->Atom() ? last->Atom()->integer : 0) -
                  LocalUtcOffsetMinutes() * kTicksPerMinute;
  const int64_t stamp = CurrentTimeStamp();
  // "After five" asked at three means five yesterday.
  if (after > stamp) after -= kTicksPerDay;
  // One day at most is taken off, so a time more than a day ahead still lies in the future and is
  // refused.
  if (after > stamp) return new RCLXTree("asking for rules created after a time in the future");
  RCLXTree* list = new RCLXTree(kXList);
  // Live rules in number order, then those out of context.
  for (int i = 0; i < w->rules->LiveCount(); ++i) {
    const RCLRule* r = w->rules->LiveAt(i);
    if (r->stamp >= after) list->Append(new RCLXTree(kXTerminal, r->name));
  }
  for (int i = 0; i < w->rules->dead.Count(); ++i) {
    const auto* r = static_cast<const RCLRule*>(w->rules->dead.NodeAt(i)->item);
    if (r->stamp >= after) list->Append(new RCLXTree(kXTerminal, r->name));
  }
  return list;
}

// Below 100 the number is an hour, from 100 on hour and minute: 5 is 5:00 and 530 is 5:30, or
// 17:30 with a p. Figure turns 12 into 0, so 12 with a p gives 12:00 and without it 0:00.
RCLXTree* TM1hr(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int64_t n = 0;
  if (!ArgWhole(ProcArg(call, 0), false, 0, kMaxTime, &n)) return OutOfRange();
  const int64_t hour = n >= 100 ? n / 100 : n, minute = n >= 100 ? n % 100 : 0;
  return TimeValue(w, Figure(hour) + (StartsWithP(ProcArg(call, 1)) ? 12 : 0), minute);
}

RCLXTree* TM12hr(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int64_t hour = 0, minute = 0;
  if (!ArgWhole(ProcArg(call, 0), false, 0, kMaxHour, &hour)) return OutOfRange();
  // The minute is read when the rule has a number as its third part; otherwise it stays 0,
  // whatever child 2 holds.
  if (rule && rule->body.Count() > 2 && rule->body[2] == Stock(kStockAnyNumber) &&
      !ArgWhole(ProcArg(call, 2), false, 0, 99, &minute))
    return OutOfRange();
  const CalendarTime now = CurrentLocalTime();
  const int64_t c = Figure(hour);
  // With no half of the day named, the nearest one still to come is taken. At 9:30, 9 gives 21:00
  // and 10 gives 10:00; at 15:20, 3 gives 3:00 and 4 gives 16:00.
  if (now.hour < 12) return TimeValue(w, Before(c, minute, now) ? c + 12 : c, minute);
  return TimeValue(w, Before(c + 12, minute, now) ? c : c + 12, minute);
}

RCLXTree* TMhrmn(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int64_t hour = 0, minute = 0;
  if (!ArgWhole(ProcArg(call, 0), false, 0, kMaxHour - 12, &hour) ||
      !ArgWhole(ProcArg(call, 2), false, 0, 99, &minute))
    return OutOfRange();
  return TimeValue(w, Figure(hour) + (StartsWithP(ProcArg(call, 3)) ? 12 : 0), minute);
}

// Here the last two digits are the minute even below 100: 1745 is 17:45 and 45 is 0:45, where
// TM1hr would read 45 as an hour.
RCLXTree* TMmilhr(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int64_t n = 0;
  if (!ArgWhole(ProcArg(call, 0), false, 0, kMaxTime, &n)) return OutOfRange();
  return TimeValue(w, n / 100, n % 100);
}

RCLXTree* TMnoon(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return TimeValue(w, 12, 0); }
RCLXTree* TMmidn(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return TimeValue(w, 0, 0); }
