// Date and time values and procedures, against Python's datetime and
// dateutil, under a fixed zone and a hand-set clock.
#include "assistant/procs/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/engine/tests/builders.h"
#include "assistant/procs/tests/calltable.h"
#include "assistant/procs/tests/fakeclock.h"
#include "assistant/procs/tests/pyoracle.h"
#include "assistant/procs/timeprocs.h"

namespace {

// Value initialization leaves the weekday, second and millisecond at zero, so two records made
// from the same arguments agree in every field. The day is not checked against the month, and
// tests below rely on that: they build 31 April and an all-zero date on purpose.
CalendarTime Record(int y, int mo, int d, int h = 0, int mi = 0) {
  CalendarTime t{};
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  return t;
}

// The text must match an oracle line character for character, so the numbers are unpadded and one
// space apart. The weekday comes after the day, the seconds and milliseconds at the end. With both
// flags off, 29 February 2025 at nine gives "2025 2 29 9 0".
std::string Fields(const CalendarTime& t, bool withWeekday, bool withSeconds) {
  std::ostringstream s;
  s << t.year << ' ' << t.month << ' ' << t.day;
  if (withWeekday) s << ' ' << t.dayOfWeek;
  s << ' ' << t.hour << ' ' << t.minute;
  if (withSeconds) s << ' ' << t.second << ' ' << t.millisecond;
  return s.str();
}

// A newline at the end of the text adds no empty entry, because getline stops at the end of the
// stream. The number of lines can therefore be compared directly with the number of questions
// asked.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Base for the tests whose expected values are worked out by Python instead of being written down
// here. A skip in SetUp keeps the test body from running, so a machine without dateutil reports
// these tests as skipped, not failed.
class DateOracle : public testing::Test {
 protected:
  void SetUp() override {
    if (!PythonHas("dateutil")) GTEST_SKIP() << "python3-dateutil is missing";
  }
  // The input holds one question per line, and its first letter tells the kind: T for ticks, A for
  // an addition, L for a local time. Answers are matched to questions by position alone, so a
  // question must yield exactly one line.
  std::vector<std::string> Ask(const std::string& input) {
    return Lines(RunPythonOracle(QM_DATE_ORACLE, input));
  }
};

TEST_F(DateOracle, TicksBecomeTheCalendarOfPython) {
  // The order matters at the end of the test, where ticks[1] is taken to be 1 January 2000. The
  // others are edges: tick 0, the last tick of the first day, a leap day and the last minute of
  // 9999.
  std::vector<int64_t> ticks = {0, SystemTimeToTicks(Record(2000, 1, 1)),
                                SystemTimeToTicks(Record(2024, 2, 29, 23, 59)), kTicksPerDay - 1,
                                SystemTimeToTicks(Record(9999, 12, 31, 23, 59))};
  // The fixed seed gives the same ticks on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // Python's calendar ends with 9999.
  const uint64_t end = static_cast<uint64_t>(SystemTimeToTicks(Record(9999, 12, 31, 23, 59)));
  // The remainder is taken on the unsigned value, so the tick is never negative and stays below
  // the last minute of 9999.
  for (int i = 0; i < 300; ++i) ticks.push_back(static_cast<int64_t>(random() % end));
  std::string input;
  for (int64_t t : ticks) input += "T " + std::to_string(t) + "\n";
  const std::vector<std::string> want = Ask(input);
  // This has to stop the test, not just record a failure: the loop below indexes want by the
  // position in ticks and would run past the end of a short answer.
  ASSERT_EQ(want.size(), ticks.size());
  for (size_t i = 0; i < ticks.size(); ++i) {
    const CalendarTime t = TicksToSystemTime(ticks[i]);
    EXPECT_EQ(Fields(t, true, true), want[i]) << ticks[i];
    // A record holds nothing finer than a millisecond, which is 10000 ticks. A tick count ending
    // in 9999 therefore comes back with those 9999 ticks gone, and the expected value is cut in
    // the same way.
    EXPECT_EQ(SystemTimeToTicks(t), ticks[i] - ticks[i] % 10000)
        << "back again, to the millisecond";
  }
  // The ends of the range give a time of day, not an overflow.
  for (int64_t end : {INT64_MIN, INT64_MAX, INT64_MIN + 1}) {
    // Python has no dates for these values, so only the limits of the fields are checked.
    // INT64_MIN is the hard one: its remainder after division by a day is negative in C++, and
    // would give no valid time of day if used as it is.
    const CalendarTime t = TicksToSystemTime(end);
    EXPECT_LT(t.hour, 24) << end;
    EXPECT_LT(t.minute, 60) << end;
    EXPECT_LT(t.dayOfWeek, 7) << end;
  }
  // Tick 0 is a Monday; 2000-01-01 a Saturday.
  EXPECT_EQ(TicksToSystemTime(0).dayOfWeek, 1);
  // The weekday counts from Sunday as 0, which makes Monday 1 and Saturday 6.
  EXPECT_EQ(TicksToSystemTime(ticks[1]).dayOfWeek, 6);
}

// Adding months keeps the day where it can and otherwise takes the last day of the month reached:
// 31 January plus one month is 29 February in 2024 and 2000, but 28 February in 2023. Days, hours,
// minutes and weeks carry through the calendar.
TEST_F(DateOracle, UnitsAddAsRelativedeltaDoes) {
  struct Case {
    CalendarTime from;
    int count;
    const char* unit;
  };
  // These cases reach the carries that random dates may miss. Going 25 months back from January
  // 2024 crosses two year ends and lands in December 2021. The 100000 minutes after 31 December
  // 1999 are 69 days, 10 hours and 40 minutes, which ends on 9 March 2000 at 10:40.
  std::vector<Case> cases = {
      {Record(2024, 1, 31, 10), 1, "month"},   {Record(2023, 1, 31), 1, "months"},
      {Record(2000, 1, 31), 1, "mo"},          {Record(2024, 3, 31), -1, "month"},
      {Record(2023, 3, 31), -1, "month"},      {Record(2024, 1, 15), -2, "months"},
      {Record(2024, 12, 10), 3, "months"},     {Record(2024, 1, 1), -25, "months"},
      {Record(2024, 5, 5, 23, 30), 1, "hour"}, {Record(2024, 12, 31, 23, 59), 1, "minute"},
      {Record(2024, 3, 1), -1, "day"},         {Record(2024, 1, 1), 2, "weeks"},
      {Record(2024, 6, 15), -3, "years"},      {Record(1999, 12, 31), 100000, "minutes"},
  };
  std::mt19937 random(11);
  const char* units[] = {"days", "hours", "minutes", "weeks", "months", "years"};
  for (int i = 0; i < 200; ++i) {
    // Days stop at 28 because years are added differently here than in Python: AddTimeUnits leaves
    // 29 February standing in a common year, where relativedelta moves it to the 28th. A random
    // leap day with the unit "years" would make the two disagree.
    const int day = 1 + static_cast<int>(random() % 28);
    // Starting years run from 1700 to 2299 and counts from -1000 to 1000, so even a count of years
    // stays between 700 and 3299, inside Python's calendar. The arguments of Record may be
    // evaluated in any order, so another compiler may draw other dates; the oracle is asked about
    // the same ones either way.
    cases.push_back(
        {Record(1700 + static_cast<int>(random() % 600), 1 + static_cast<int>(random() % 12), day,
                static_cast<int>(random() % 24), static_cast<int>(random() % 60)),
         static_cast<int>(random() % 2001) - 1000, units[random() % 6]});
  }
  std::string input;
  for (const Case& c : cases)
    input +=
        "A " + Fields(c.from, false, false) + " " + std::to_string(c.count) + " " + c.unit + "\n";
  const std::vector<std::string> want = Ask(input);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // AddTimeUnits changes its argument in place. Working on a copy keeps the starting date for
    // the failure messages.
    CalendarTime t = cases[i].from;
    ASSERT_TRUE(AddTimeUnits(t, cases[i].count, cases[i].unit))
        << Fields(cases[i].from, false, false) << " + " << cases[i].count << " " << cases[i].unit;
    EXPECT_EQ(Fields(t, false, false), want[i])
        << Fields(cases[i].from, false, false) << " + " << cases[i].count << " " << cases[i].unit;
  }
}

// The seconds include two pairs one second apart, around 07:00 UTC on 10 March 2024 and 06:00 UTC
// on 3 November 2024, so a change of offset at either moment must be seen exactly there. Another
// value, 1704085199, is 04:59:59 UTC on 1 January 2024, still the old year in a zone five hours
// behind.
TEST_F(DateOracle, LocalTimeAndOffsetFollowTheZone) {
  FakeClock clock;
  const std::vector<int64_t> seconds = {1719835200, 1704067200, 1704085199, 1710054000, 1710053999,
                                        1730613600, 1730613599, 1735689599, 0,          1709272800};
  std::string input;
  for (int64_t s : seconds) input += std::string("L ") + kTestZone + " " + std::to_string(s) + "\n";
  const std::vector<std::string> want = Ask(input);
  ASSERT_EQ(want.size(), seconds.size());
  for (size_t i = 0; i < seconds.size(); ++i) {
    // The clock must be set before both calls below, since the local time and the offset are each
    // worked out from the present second.
    FakeClock::SetUtcSeconds(seconds[i]);
    const CalendarTime t = CurrentLocalTime();
    // The present time is cut to the whole minute. For 1704085199, which is 59 seconds into its
    // minute, the second must still read 0; this is also why the comparison below leaves the
    // seconds out.
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(Fields(t, true, false) + " " + std::to_string(LocalUtcOffsetMinutes()), want[i])
        << seconds[i];
  }
}

// Years touch the year field alone, while days rebuild the whole date. The test fixes that
// difference, along with what happens to an unknown unit and to a count that goes too far.
TEST(DateValues, YearsAndOtherWordsKeepTheRecord) {
  CalendarTime leap = Record(2024, 2, 29, 9);
  ASSERT_TRUE(AddTimeUnits(leap, 1, "year"));
  EXPECT_EQ(Fields(leap, false, false), "2025 2 29 9 0");  // not corrected ...
  EXPECT_EQ(Fields(TicksToSystemTime(SystemTimeToTicks(leap)), false, false),
            "2025 3 1 9 0");  // ... read as 1 March
  CalendarTime april = Record(2024, 4, 31);
  // Even a count of zero sends the record through the calendar, so the impossible 31 April comes
  // out as 1 May.
  ASSERT_TRUE(AddTimeUnits(april, 0, "days"));
  EXPECT_EQ(Fields(april, false, false), "2024 5 1 0 0");
  CalendarTime same = Record(2024, 4, 30, 8, 5);
  // Seconds are not among the units that change the record, yet the call reports success. A caller
  // cannot tell from the result that nothing was added.
  ASSERT_TRUE(AddTimeUnits(same, 5, "seconds"));
  EXPECT_EQ(Fields(same, false, false), "2024 4 30 8 5");
  // What would leave the record's years is refused, and the record kept.
  for (const auto& [count, unit] :
       std::vector<std::pair<int64_t, const char*>>{{int64_t{1} << 40, "days"},
                                                    {INT64_MAX, "minutes"},
                                                    {40000, "years"},
                                                    {-3000, "years"},
                                                    {400000, "months"},
                                                    {-1000000000, "weeks"}}) {
    // Each case starts from a fresh record, so a change left by one refusal cannot hide in the
    // next. The counts fail in different ways: 2^40 days overflow 64 bits once turned into ticks,
    // 3000 years back goes below zero, and 2024 + 40000 = 42024 would fit in 16 bits but is
    // refused all the same.
    CalendarTime t = Record(2024, 4, 30, 8, 5);
    EXPECT_FALSE(AddTimeUnits(t, count, unit)) << count << " " << unit;
    EXPECT_EQ(Fields(t, false, false), "2024 4 30 8 5");
  }
}

// The day is judged against the clock set here: today gets no day, the next day gets "tomorrow",
// and others get month and day. Yesterday has no word of its own, and the year is never said, so 3
// March 2025 is just "on March 3rd". The 12th and 13th guard the ordinals that do not follow their
// last digit.
TEST(DateValues, DescriptionsShowAndSpeakTheTimeAndDay) {
  FakeClock clock;
  FakeClock::SetLocal(2024, 3, 10, 15, 15);
  const struct {
    CalendarTime t;
    const char *shown, *spoken;
  } kCases[] = {
      {Record(2024, 3, 10, 0, 0), "12 am", "12 oh clock a m"},
      {Record(2024, 3, 10, 12, 40), "12:40 pm", "12 40 p m"},
      {Record(2024, 3, 10, 15, 5), "3:05 pm", "3 oh 5 p m"},
      {Record(2024, 3, 10, 15, 15), "3:15 pm", "3 15 p m"},
      {Record(2024, 3, 11, 9, 0), "9 am tomorrow", "9 oh clock a m tomorrow"},
      {Record(2025, 3, 3, 9, 0), "9 am on March 3rd", "9 oh clock a m on March 3rd"},
      {Record(2024, 3, 12, 23, 59), "11:59 pm on March 12th", "11 59 p m on March 12th"},
      {Record(2024, 3, 13, 9, 0), "9 am on March 13th", "9 oh clock a m on March 13th"},
      {Record(2024, 3, 22, 9, 0), "9 am on March 22nd", "9 oh clock a m on March 22nd"},
      {Record(2024, 3, 9, 1, 1), "1:01 am on March 9th", "1 oh 1 a m on March 9th"},
      {Record(2024, 12, 31, 12, 0), "12 pm on December 31st", "12 oh clock p m on December 31st"},
      // The all-zero date of an invalid moment has no month to name.
      {Record(0, 0, 0, 7, 30), "7:30 am", "7 30 a m"},
  };
  for (const auto& c : kCases) {
    RString shown, spoken;
    // Both texts come from one call. They part where speech needs words: a full hour is shown as
    // "9 am" but spoken with "oh clock", and a minute below ten gets an "oh", as in "3 oh 5 p m".
    DescribeTime(c.t, shown, spoken);
    EXPECT_STREQ(shown.Text(), c.shown);
    EXPECT_STREQ(spoken.Text(), c.spoken);
  }
}

// Calls the procedures directly with hand-made argument lists, without going through a sentence.
// The clock is declared before the world, so it is set up first and goes last, and the world lives
// wholly under the fake time.
class TimeProcs : public testing::Test {
 protected:
  // An argument list of filler words with atoms at the given positions.
  RCLXTree* Args(int size, std::vector<std::pair<int, RCLAtom*>> at) {
    RCLXTree* list = Node(kXList, nullptr);
    for (int i = 0; i < size; ++i) {
      // Positions count from zero. The search does not stop at the first match, so when a position
      // is given twice the later atom wins, and a position at or beyond the size is ignored.
      RCLAtom* a = world.NewWord("at");
      for (auto& [k, atom] : at)
        if (k == i) a = atom;
      list->Append(Leaf(a));
    }
    return list;
  }
  RCLAtom* N(double v) { return world.NewNumber(v); }
  RCLAtom* W(const char* w) { return world.NewWord(w); }
  RCLAtom* T(int h, int m) { return world.NewAbsTime(h, m); }
  RCLAtom* D(const CalendarTime& t) { return world.NewDateTime(t); }
  // Takes over the argument list and releases it, so a list can be passed to one call only. The
  // result becomes text so that the kinds of answer can be compared as strings; an error is looked
  // for before an atom, and a list value such as a set of rules reads "(no atom)".
  std::string Run(RCLProc proc, RCLXTree* args, RCLRule* rule = nullptr) {
    RCLXTree* v = proc(rule, args, nullptr, &world);
    RCLXTree::Release(args);
    std::string t = !v                     ? "(none)"
                    : v->Type() == kXError ? std::string("error ") + v->Text()
                    : v->Atom()            ? v->Atom()->Text()
                                           : "(no atom)";
    RCLXTree::Release(v);
    return t;
  }
  FakeClock clock;
  RCLWorld world;
};

// A time of day still to come, or the present minute itself, is today; an earlier one is tomorrow.
// At 14:20, 1420 stays on 5 March and 1419 goes to the 6th. A weekday never means today: Tuesday
// asked for on a Tuesday is a week ahead. A day of the month or a full date does accept today, and
// otherwise moves on to the next month or year.
TEST_F(TimeProcs, MomentsFromNow) {
  const struct {
    int y, mo, d, h, mi;  // now, local
    RCLProc proc;
    int size;
    std::vector<std::pair<int, double>> numbers;  // position, value (times as hour × 100 + minute)
    std::vector<std::pair<int, const char*>> words;
    const char* result;
  } kCases[] = {
      {2024, 3, 5, 14, 20, DT1tm, 1, {{0, 1420}}, {}, "2024-03-05 14:20"},
      {2024, 3, 5, 14, 20, DT1tm, 1, {{0, 1419}}, {}, "2024-03-06 14:19"},
      {2024, 12, 31, 23, 0, DTtmt, 1, {{0, 730}}, {}, "2025-01-01 07:30"},
      {2024, 3, 1, 9, 0, DTydtm, 3, {{2, 2230}}, {}, "2024-02-29 22:30"},
      {2024, 3, 5, 9, 0, DT2dtm, 3, {{2, 2400}}, {}, "2024-03-06 00:00"},  // 24 hours roll over
      {2024, 3, 5, 9, 0, DTdywk, 1, {{0, 5}}, {}, "2024-03-08 09:00"},     // Tuesday to Friday
      {2024, 3, 5, 9, 0, DTdywk, 1, {{0, 2}}, {}, "2024-03-12 09:00"},     // Tuesday to Tuesday
      {2024, 3, 5, 9, 0, DTdywk, 1, {{0, 0}}, {}, "2024-03-10 09:00"},
      {2024, 3, 20, 9, 0, DTthedt, 2, {{1, 4}}, {}, "2024-04-04 09:00"},
      {2024, 3, 20, 9, 0, DTthedt, 2, {{1, 20}}, {}, "2024-03-20 09:00"},
      {2024, 12, 26, 9, 0, DTmoda, 2, {{0, 12}, {1, 25}}, {}, "2025-12-25 09:00"},
      {2024, 12, 25, 9, 0, DTmoda, 2, {{0, 12}, {1, 25}}, {}, "2024-12-25 09:00"},
      {2024, 12, 25, 9, 0, DTdamo, 2, {{0, 1}, {1, 2}}, {}, "2025-02-01 09:00"},
      {2024, 3, 5, 9, 0, DTago, 2, {{0, 2}}, {{1, "weeks"}}, "2024-02-20 09:00"},
      {2024, 3, 31, 9, 0, DTago, 2, {{0, 1}}, {{1, "month"}}, "2024-02-29 09:00"},
      {2023, 3, 31, 9, 0, DTago, 2, {{0, 1}}, {{1, "month"}}, "2023-02-28 09:00"},
      {2024, 1, 31, 9, 0, DTdelay, 3, {{1, 1}}, {{2, "month"}}, "2024-02-29 09:00"},
      {2024,
       1,
       31,
       9,
       0,
       DTdelay,
       3,
       {{1, 2.9}},
       {{2, "hours"}},
       "2024-01-31 11:00"},  // cut toward zero
      {2024, 1, 31, 9, 0, DTdelay, 3, {{1, 3}}, {{2, "seconds"}}, "2024-01-31 09:00"},
  };
  for (const auto& c : kCases) {
    // The results depend on the present moment, so the clock is set before the procedure runs.
    FakeClock::SetLocal(c.y, c.mo, c.d, c.h, c.mi);
    std::vector<std::pair<int, RCLAtom*>> at;
    for (auto& [k, v] : c.numbers) at.push_back({k, N(v)});
    for (auto& [k, w] : c.words) at.push_back({k, W(w)});
    EXPECT_EQ(Run(c.proc, Args(c.size, at)), c.result)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
  }
}

// A moment from now starts from the present second as the zone reads it:
// before 1970 the minute is the one that second lies in (rounded down,
// not toward zero), and under a zone that counts leap seconds (right/UTC,
// 27 seconds behind) the local minute, which starts 27 seconds into UTC's.
TEST_F(TimeProcs, MomentsFromNowStartFromTheMinuteTheZoneShows) {
  constexpr int64_t kJune1Noon = 1780315200;  // 2026-06-01 12:00:00 UTC
  // At -30 the clock shows 23:59:30 on 31 December 1969, so three days on is 3 January at 23:59;
  // rounding toward zero would give 4 January at 00:00. Under right/UTC, 40 seconds past noon is
  // 12:00:13 and one minute on is 12:01, while 20 seconds past is still 11:59:53 and gives 12:00.
  const struct {
    const char* zone;
    int64_t utc;
    RCLProc proc;
    double count;
    const char* unit;
    const char* result;
  } kCases[] = {
      {"UTC", -30, DTdelay, 3, "days", "1970-01-03 23:59"},
      {"UTC", -30, DTdelay, 1, "minute", "1970-01-01 00:00"},
      {"UTC", -90, DTago, 2, "hours", "1969-12-31 21:58"},
      {"UTC", -86400 * 365 - 1, DTdelay, 1, "week", "1969-01-07 23:59"},
      {"right/UTC", kJune1Noon + 40, DTdelay, 1, "minute", "2026-06-01 12:01"},
      {"right/UTC", kJune1Noon + 20, DTdelay, 1, "minute", "2026-06-01 12:00"},
      {"right/UTC", kJune1Noon + 40, DTdelay, 2, "hours", "2026-06-01 14:00"},
      {"UTC", kJune1Noon + 40, DTdelay, 1, "minute", "2026-06-01 12:01"},
  };
  for (const auto& c : kCases) {
    setenv("TZ", c.zone, 1);
    // Changing TZ alone need not be noticed by the C library's time functions; tzset makes them
    // read it again before the clock is used.
    tzset();
    FakeClock::SetUtcSeconds(c.utc);
    // The two procedures count their words differently: DTdelay has its number at position 1 and
    // the unit at 2, DTago has them at 0 and 1.
    const bool delay = c.proc == DTdelay;
    EXPECT_EQ(Run(c.proc, Args(delay ? 3 : 2, {{delay ? 1 : 0, N(c.count)}, {delay ? 2 : 1, W(c.unit)}})), c.result)
        << c.zone << " at " << c.utc << ": " << c.count << " " << c.unit;
  }
}

// TM12hr picks whichever of the two readings of an hour comes next: 3 is 15:00 at ten in the
// morning but 03:00 at four in the afternoon. At 3:40, half past three has gone by and becomes
// 15:30, while 3:50 is still ahead. An hour of 15 has just one reading. With "am", 12 is midnight;
// with "pm" it is noon.
TEST_F(TimeProcs, TimesOfDay) {
  // TM12hr is told through its rule that minutes follow the hour, here by a body with two number
  // places. The cases without minutes pass no rule.
  RCLRule* withMinutes = MakeRule(world, 1, {"at"}, nullptr);
  withMinutes->body.Add(Stock(kStockAnyNumber));
  withMinutes->body.Add(Stock(kStockAnyNumber));
  const struct {
    int h, mi;  // now
    RCLProc proc;
    std::vector<std::pair<int, double>> numbers;
    const char* ampm;
    bool minutes;
    const char* result;
  } kCases[] = {
      {10, 0, TM12hr, {{0, 3}}, nullptr, false, "15:00"},
      {16, 0, TM12hr, {{0, 3}}, nullptr, false, "03:00"},
      {2, 30, TM12hr, {{0, 3}}, nullptr, false, "03:00"},
      {3, 40, TM12hr, {{0, 3}, {2, 30}}, nullptr, true, "15:30"},
      {3, 40, TM12hr, {{0, 3}, {2, 50}}, nullptr, true, "03:50"},
      {13, 0, TM12hr, {{0, 15}}, nullptr, false, "15:00"},
      {9, 0, TM1hr, {{0, 12}}, "am", false, "00:00"},
      {9, 0, TM1hr, {{0, 12}}, "pm", false, "12:00"},
      {9, 0, TM1hr, {{0, 3}}, "pm", false, "15:00"},
      {9, 0, TM1hr, {{0, 315}}, "pm", false, "15:15"},
      {9, 0, TM1hr, {{0, 7}}, "", false, "07:00"},
      {9, 0, TMhrmn, {{0, 13}, {2, 5}}, "", false, "01:05"},
      {9, 0, TMhrmn, {{0, 7}, {2, 45}}, "pm", false, "19:45"},
      {9, 0, TMmilhr, {{0, 1530}}, nullptr, false, "15:30"},
      {9, 0, TMnoon, {}, nullptr, false, "12:00"},
      {9, 0, TMmidn, {}, nullptr, false, "00:00"},
  };
  for (const auto& c : kCases) {
    FakeClock::SetLocal(2024, 3, 5, c.h, c.mi);
    std::vector<std::pair<int, RCLAtom*>> at;
    for (auto& [k, v] : c.numbers) at.push_back({k, N(v)});
    // TMhrmn has the hour at 0 and the minutes at 2, so its am or pm word comes at 3; the other
    // procedures that take one look at 1.
    const int ampmAt = c.proc == TMhrmn ? 3 : 1;
    if (c.ampm) at.push_back({ampmAt, W(c.ampm)});
    EXPECT_EQ(Run(c.proc, Args(4, at), c.minutes ? withMinutes : nullptr), c.result)
        << c.h << ":" << c.mi << " " << c.numbers[0].second;
  }
  // This rule was not added to world.rules, so the test has to delete it itself.
  delete withMinutes;
}

// NaN, 1e300 and the like do not fit an integer, and converting them would be undefined in C++, so
// the range must be tested on the double first. The smaller values, such as day 32 or month 13,
// convert well but name nothing in the calendar.
TEST_F(TimeProcs, NumbersThatCannotBeTimesAreOutOfRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  FakeClock::SetLocal(2024, 3, 5, 9, 0);
  const struct {
    RCLProc proc;
    int at;
    double value;
  } kCases[] = {
      {TM1hr, 0, nan},    {TM1hr, 0, 1e300},   {TM1hr, 0, -3},      {TM12hr, 0, 70000},
      {TMmilhr, 0, 1e12}, {TMhrmn, 0, -1},     {DTtm2d, 0, nan},    {DTtm2d, 0, -5},
      {DTthedt, 1, 0},    {DTthedt, 1, 32},    {DTthedt, 1, 1e300}, {DTmoda, 0, 13},
      {DTdelay, 1, nan},  {DTdelay, 1, 1e300}, {DTdelay, 1, 4e9},   {DTdywk, 0, 1e18},
  };
  for (const auto& c : kCases) {
    std::vector<std::pair<int, RCLAtom*>> at = {{c.at, N(c.value)}};
    // The remaining arguments are filled with good values, so that the number under test is the
    // one thing that can cause the error.
    if (c.proc == DTdelay) at.push_back({2, W("days")});
    if (c.proc == DTmoda) at.push_back({1, N(1)});
    if (c.proc == TMhrmn) at.push_back({2, N(0)});
    EXPECT_EQ(Run(c.proc, Args(4, at)), std::string("error ") + kNumberOutOfRange) << c.value;
  }
  // A count that adds more days than the calendar holds.
  EXPECT_EQ(Run(DTdelay, Args(3, {{1, N(2e9)}, {2, W("weeks")}})),
            std::string("error ") + kNumberOutOfRange);
}

TEST_F(TimeProcs, DateTimesOfTheSameMinuteShareOneAtomAndItsTicks) {
  CalendarTime early = Record(2024, 3, 5, 9, 30);
  CalendarTime late = early;
  late.second = 59;
  RCLAtom* a = D(early);
  // The ticks are noted before the second atom is asked for, because that request could otherwise
  // overwrite them and the check would compare the new value with itself.
  const int64_t ticks = a->integer;
  RCLAtom* b = D(late);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->integer, ticks);  // not the later seconds
  EXPECT_EQ(ticks, SystemTimeToTicks(early));
}

// The present time asked for a moment before midnight is said as that
// moment, though the clock has passed midnight when it is read again.
TEST_F(TimeProcs, TheTimeIsSaidAgainstTheReadingItCameFrom) {
  // One second before midnight, so the next reading already belongs to 6 March. If the text were
  // made against that second reading, 23:59 would no longer be today and would gain "on March
  // 5th".
  FakeClock::SetLocal(2024, 3, 5, 23, 59, 59);
  struct Ticking {
    // Each reading of the clock a second after the last.
    static void Read(int64_t* seconds, int32_t* nanoseconds) {
      *seconds = FakeClock::Seconds();
      *nanoseconds = 0;
      // The clock moves on after the time has been handed out, so the first reading is still
      // 23:59:59.
      FakeClock::SetUtcSeconds(FakeClock::Seconds() + 1);
    }
  };
  SetWallClock(Ticking::Read);
  world.speechOn = 1;
  // DTnow returns no value. Its answer goes to the show and say lists, which are checked instead.
  EXPECT_EQ(Run(DTnow, Args(0, {})), "(none)");
  ASSERT_EQ(world.showList.Count(), 1);
  EXPECT_STREQ(world.showList.Text(0), "11:59 pm");
  EXPECT_STREQ(world.sayList.Text(0), "11 59 p m");
}

// The two joining procedures take the date from one argument and the time of day from the other,
// dropping the time the date came with: 1805 joined to 4 July 2023 at 01:02 gives 18:05. A bare 5
// is read as hour times 100 plus minute and so means 00:05.
TEST_F(TimeProcs, SayingAndRuleTimes) {
  FakeClock::SetLocal(2024, 3, 5, 15, 15);
  world.speechOn = 1;
  EXPECT_EQ(Run(DTnow, Args(0, {})), "(none)");
  EXPECT_EQ(Run(DTsay, Args(2, {{1, D(Record(2024, 3, 6, 7, 0))}})), "(none)");
  ASSERT_EQ(world.showList.Count(), 2);
  EXPECT_STREQ(world.showList.Text(0), "3:15 pm");
  EXPECT_STREQ(world.sayList.Text(0), "3 15 p m");
  EXPECT_STREQ(world.showList.Text(1), "7 am tomorrow");
  EXPECT_EQ(Run(DTtmdt, Args(3, {{0, N(1805)}, {2, D(Record(2023, 7, 4, 1, 2))}})),
            "2023-07-04 18:05");
  EXPECT_EQ(Run(DTdttm, Args(3, {{0, D(Record(2023, 7, 4, 1, 2))}, {2, N(5)}})),
            "2023-07-04 00:05");

  // A rule's stamp is UTC; its time is shown local (five hours behind in March).
  RCLRule* r = MakeRule(world, 7, {"old"});
  // The rule has to be filed before DTrulcreate can find it by its name; a name with no rule
  // behind it gives the error tested below.
  world.rules->AddRule(r);
  r->stamp = SystemTimeToTicks(Record(2024, 3, 5, 20, 15));
  EXPECT_EQ(Run(DTrulcreate, Args(2, {{1, r->name}})), "2024-03-05 15:15");
  EXPECT_EQ(Run(DTrulcreate, Args(2, {{1, W("rule999")}})), "error can't find that rule");
}

TEST_F(TimeProcs, RulesMadeAfterAMoment) {
  // The stamps are the real clock's; the moment asked for is local time.
  FakeClock::SetUtcSeconds(std::time(nullptr));
  RCLRule* old = MakeRule(world, 1, {"old"});
  RCLRule* fresh = MakeRule(world, 2, {"fresh"});
  world.rules->AddRule(old);
  world.rules->AddRule(fresh);
  const CalendarTime now = CurrentLocalTime();
  // Moves one rule two hours back, so that the moment an hour ago falls between the two stamps and
  // only the fresh rule comes after it.
  old->stamp -= 2 * kTicksPerHour;
  CalendarTime hourAgo = now;
  AddTimeUnits(hourAgo, -1, "hour");
  EXPECT_EQ(Run(DTrlzafter, Args(1, {{0, D(hourAgo)}})), "(no atom)");
  // Run only tells that the value is a list, so the procedure is called again to look at the rules
  // in it.
  RCLXTree* list = DTrlzafter(nullptr, Args(1, {{0, D(hourAgo)}}), nullptr, &world);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Child(0)->Atom(), fresh->name);
  RCLXTree::Release(list);
  // An hour ahead is taken as that hour yesterday: both rules qualify.
  CalendarTime hourAhead = now;
  // Less a day, 61 minutes ahead is 22 hours and 59 minutes ago, which is earlier than both
  // stamps.
  AddTimeUnits(hourAhead, 61, "minutes");
  list = DTrlzafter(nullptr, Args(1, {{0, D(hourAhead)}}), nullptr, &world);
  EXPECT_EQ(list->Count(), 2);
  RCLXTree::Release(list);
  CalendarTime twoDays = now;
  // Two days ahead is still in the future after a day is taken off, so this gives an error instead
  // of an empty list.
  AddTimeUnits(twoDays, 2, "days");
  EXPECT_EQ(Run(DTrlzafter, Args(1, {{0, D(twoDays)}})),
            "error asking for rules created after a time in the future");
}

// Here the same procedures are reached from typed words, which also checks that the value and the
// line shown agree. DTnow is the exception: its value is null, and the line comes from the
// procedure itself.
TEST(TimeProcsThroughSentences, AnswersAndTheirLines) {
  FakeClock clock;
  FakeClock::SetLocal(2024, 3, 5, 10, 0);
  const struct {
    const char *proc, *pattern, *sentence, *value;
    std::vector<std::string> shown;
  } kCases[] = {
      {"TMmilhr", "#number hours", "1530 hours", "time 15:30", {"15:30"}},
      {"DTnow", "what time is it", "what time is it", "null", {"10 am"}},
      {"TM12hr", "#number oclock", "3 oclock", "time 15:00", {"15:00"}},
      {"DTtmt",
       "#number tomorrow",
       "930 tomorrow",
       "datetime 2024-03-06 09:30",
       {"2024-03-06 09:30"}},
  };
  for (const auto& c : kCases) {
    // A new table for each case keeps the rules and shown lines of one sentence out of the next.
    CallTable table;
    const CallOutcome out = table.Call(c.proc, c.pattern, c.sentence);
    EXPECT_EQ(out.value, c.value) << c.proc;
    EXPECT_EQ(out.shown, c.shown) << c.proc;
  }
}

}  // namespace
