#include "assistant/procs/timers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/datetime.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/timeprocs.h"

namespace {

// Set while MainTimerProc fires: an action that waits takes the next timer
// event, which must not fire timers inside the firing.
bool gFiring = false;

constexpr const char* kNoSuchTimer = "no such timer";
constexpr const char* kMissingBoth = "missing both starttime and repetition";

RCLAtom* TimerNumber(RCLWorld* w, int n) { return w->NewNumber(n); }

// "the <property> of timer N".
RAtomList TimerBody(RCLWorld* w, const char* property, int n) {
  RAtomList body;
  body.Add(Stock(kStockThe));
  body.Add(w->NewWord(property));
  body.Add(Stock(kStockOf));
  body.Add(w->NewWord("timer"));
  if (n >= 0) body.Add(TimerNumber(w, n));
  return body;
}

const char* HeadOf(const char* property) {
  return std::strcmp(property, "time") == 0 ? "datetime" : property;
}

void MakeTimerRule(RCLWorld* w, const char* property, int n, RCLXTree* data) {
  auto* rule = new RCLRule(w->NewNonTerm(HeadOf(property)), TimerBody(w, property, n),
                           w->FindProc("LLgetval", 1));
  RString name;
  name.Printf("rule%d", w->rules->highestNumber + 1);
  rule->SetRuleName(w->NewAtom(name, Stock(kStockRule)), 0);
  rule->SetAuxiliary(data);
  // A timer is taught as a rule is: saved in the user's rules file, so it
  // outlives a world built again.
  rule->creator = w->NewRulesCreator();
  w->rules->AddRule(rule);
}

// A repetition atom's count and unit ("2 hours", or "day" for 1 day); a
// count past 32 bits is held at the nearest limit.
int Repetition(const RCLAtom* atom, char unit[13]) {
  unit[0] = 0;
  const char* text = atom ? atom->Text() : "";
  char* end = nullptr;
  const long long count = std::strtoll(text, &end, 10);
  if (end != text && std::sscanf(end, " %12s", unit) == 1)
    return static_cast<int>(count < INT32_MIN ? INT32_MIN : count > INT32_MAX ? INT32_MAX : count);
  if (std::sscanf(text, "%12s", unit) != 1) unit[0] = 0;
  return 1;
}

// Whether a repetition steps by the calendar (days and longer) rather than
// by a length on the elapsed clock (minutes and hours).
bool ByCalendar(const RCLAtom* repetition) {
  char unit[13];
  Repetition(repetition, unit);
  return TimeUnitTicks(unit) == 0 || TimeUnitTicks(unit) >= kTicksPerDay;
}

// Now plus one repetition, or null when that does not fit.
RCLAtom* OneRepetitionFromNow(RCLWorld* w, const RCLAtom* repetition) {
  char unit[13];
  const int count = Repetition(repetition, unit);
  CalendarTime t{};
  return LocalTimeFromNow(count, unit, &t) ? w->NewDateTime(t) : nullptr;
}

// The child whose rule item is the nonterminal of that name (the last of
// several), or null.
RCLXTree* ByItem(const RCLRule* rule, const RCLXTree* call, RCLWorld* w, const char* nonterminal) {
  if (!rule || !call) return nullptr;
  RString text("_");
  text.Append(nonterminal);
  const RCLAtom* nt = w->dict->FindNoAdd(text, text.Len(), Stock(kStockNonTerminal));
  RCLXTree* found = nullptr;
  for (int i = 0; nt && i < rule->body.Count() && i < call->Count(); ++i)
    if (rule->body[i] == nt) found = call->Child(i);
  return found;
}

RCLAtom* AtomOf(const RCLXTree* t) { return t ? t->Atom() : nullptr; }

// A timer number from a number atom, cut toward zero; -1 when none fits.
int TimerNumberOf(const RCLXTree* arg) {
  int64_t n = -1;
  return ArgWhole(arg, true, 0, INT32_MAX, &n) ? static_cast<int>(n) : -1;
}

RCLXTree* TimerValueNode(RCLWorld* w, int n) { return new RCLXTree(kXTerminal, w->NewTimer(n)); }

// A timer's start keeps, beside its local time, the instant it falls due
// at: "the instant of timer n", the UTC second counted from 1601-01-01
// (the epoch of the engine's ticks), a stored value of its own, since
// date-time atoms are shared by every holder of their minute. A timer
// without one (written by an older build) is read as local time, as it
// was.
constexpr int64_t kUnixEpochFrom1601Seconds = 11644473600LL;

bool KeptInstant(RCLWorld* w, int n, int64_t* utc) {
  const RCLXTree* kept = TimerValue(w, "instant", n);
  const double v = kept && kept->Atom() && kept->Atom()->Kind() == Stock(kStockNumber) ? kept->Atom()->number : 0;
  if (!(v >= 1 && v <= 9e15) || v != std::trunc(v)) return false;
  *utc = static_cast<int64_t>(v) - kUnixEpochFrom1601Seconds;
  return true;
}

// Sets timer n's instant, or forgets it (utc null).
void KeepInstant(RCLWorld* w, int n, const int64_t* utc) {
  RCLRule* rule = nullptr;
  TimerValue(w, "instant", n, &rule);
  if (!utc) {
    if (rule) w->rules->ForgetRule(rule);
    return;
  }
  auto* value = new RCLXTree(kXTerminal, w->NewNumber(static_cast<double>(*utc + kUnixEpochFrom1601Seconds)));
  if (rule)
    rule->SetAuxiliary(value);
  else
    MakeTimerRule(w, "instant", n, value);
}

// The UTC second timer n falls due at: its kept instant, or the moment the
// clocks show its local start (the first after now, where they show it
// twice). False when the system cannot convert it.
bool StartInstant(RCLWorld* w, int n, int64_t startTicks, int64_t now, int64_t* utc) {
  if (KeptInstant(w, n, utc)) return true;
  return LocalToUtcSeconds(TicksToSystemTime(startTicks), now, utc);
}

// Moves a repeating timer's start by local ticks to the first moment after
// now: for a start the system cannot convert, which has no wait.
bool RescheduleLocal(RCLWorld* w, RCLRule* timeRule, int64_t startTicks, int count,
                     const char* unit, int64_t now) {
  CalendarTime t = TicksToSystemTime(startTicks);
  // Fixed lengths jump straight past now: a minute's repetition missed for
  // years must not take millions of steps.
  int64_t step = 0, next = 0;
  if (TimeUnitTicks(unit) != 0 && startTicks <= now) {
    if (__builtin_mul_overflow(int64_t{count}, TimeUnitTicks(unit), &step) || step <= 0)
      return false;
    int64_t late = 0;
    if (__builtin_sub_overflow(now, startTicks, &late) || __builtin_mul_overflow(late / step + 1, step, &next) ||
        __builtin_add_overflow(next, startTicks, &next))
      return false;
    t = TicksToSystemTime(next);
  }
  while (SystemTimeToTicks(t) <= now) {
    const int64_t before = SystemTimeToTicks(t);
    if (!AddTimeUnits(t, count, unit) || SystemTimeToTicks(t) <= before) return false;
  }
  timeRule->SetAuxiliary(new RCLXTree(kXTerminal, w->NewDateTime(t)));
  return true;
}

// Moves a repeating timer on from the wait it fell due at, past what was
// missed; false when the repetition does not move time on (or out of the
// calendar). Minutes and hours are lengths on the elapsed clock, which
// summer time and a clock set by hand do not move; days and longer keep
// the local time of day, each day's first showing of it, or the next
// valid time where the clocks skip it, and the start keeps the time as
// asked for. The wait is set here: a start the clocks show twice reads
// the same ticks at both showings.
bool Reschedule(RCLWorld* w, int n, RCLRule* timeRule, int64_t startTicks,
                const RCLAtom* repetition, int64_t now) {
  char unit[13];
  const int count = Repetition(repetition, unit);
  auto wait = w->timerWaits.find(n);
  if (wait == w->timerWaits.end()) {
    if (!RescheduleLocal(w, timeRule, startTicks, count, unit, now)) return false;
    KeepInstant(w, n, nullptr);
  } else {
    const double elapsed = ElapsedSeconds();
    const int64_t wall = WallClockSeconds();
    const int64_t unitTicks = TimeUnitTicks(unit);
    RCLWorld::TimerWait next = wait->second;
    CalendarTime t{};
    next.byWall = ByCalendar(repetition);
    if (!next.byWall) {
      int64_t step = 0;
      if (__builtin_mul_overflow(int64_t{count}, unitTicks / 10000000, &step) || step <= 0)
        return false;
      const double late = elapsed - next.due;
      next.due += (late < 0 ? 1 : std::floor(late / static_cast<double>(step)) + 1) *
                  static_cast<double>(step);
      const double ahead = std::round(next.due - elapsed);
      if (ahead > 1e15 || !LocalTimeWithin(wall + static_cast<int64_t>(ahead), &t)) return false;
      next.utc = wall + static_cast<int64_t>(ahead);
    } else {
      t = TicksToSystemTime(startTicks);
      // Long missed days and weeks jump to within a step of now.
      int64_t stepTicks = 0, late = 0, jump = 0;
      if (unitTicks != 0 && !__builtin_mul_overflow(int64_t{count}, unitTicks, &stepTicks) &&
          stepTicks > 0 && !__builtin_sub_overflow(now, startTicks, &late) &&
          late / stepTicks > 2 && !__builtin_mul_overflow(late / stepTicks - 1, stepTicks, &jump))
        t = TicksToSystemTime(startTicks + jump);
      // Past the time it fell due at, and past now unless the clock was set
      // back: the same day is not taken twice.
      const int64_t floor = std::max(next.utc, wall);
      int64_t at = next.utc;
      do {
        const int64_t before = SystemTimeToTicks(t);
        if (!AddTimeUnits(t, count, unit) || SystemTimeToTicks(t) <= before ||
            !LocalToUtcSeconds(t, next.utc, &at))
          return false;
      } while (at <= floor);
      next.utc = at;
      next.due = elapsed + static_cast<double>(at - wall);
    }
    next.startTicks = SystemTimeToTicks(t);
    timeRule->SetAuxiliary(new RCLXTree(kXTerminal, w->NewDateTime(t)));
    KeepInstant(w, n, &next.utc);
    wait->second = next;
  }
  // A change in place: the rules file is written again with the new time.
  ++w->rules->generation;
  return true;
}

// Whether the local time t is what the clocks here show at utc: its
// minute, or the time they skip to it from (the time asked for).
bool ShownAt(const CalendarTime& t, int64_t utc) {
  CalendarTime shown{};
  int64_t back = 0;
  if (LocalTimeWithin(utc, &shown) && shown.year == t.year && shown.month == t.month && shown.day == t.day &&
      shown.hour == t.hour && shown.minute == t.minute)
    return true;
  return LocalToUtcSeconds(t, utc - 1, &back) && back == utc;
}

// The "time" of timer n as this zone shows it: a start kept under another
// zone (a rules file written before TZ changed) gets the local time of its
// instant here, so that it is described as it will be said.
const RCLXTree* ZonedStart(RCLWorld* w, int n, RCLRule** ruleOut) {
  RCLRule* rule = nullptr;
  const RCLXTree* start = TimerValue(w, "time", n, &rule);
  if (ruleOut) *ruleOut = rule;
  const RCLAtom* a = AtomOf(start);
  int64_t utc = 0;
  CalendarTime local{};
  if (!a || !KeptInstant(w, n, &utc) || ShownAt(TicksToSystemTime(a->integer), utc) || !LocalTimeWithin(utc, &local))
    return start;
  rule->SetAuxiliary(new RCLXTree(kXTerminal, w->NewDateTime(local)));
  return rule->auxiliary;
}

void ShowError(RCLWorld* w, const RCLXTree* result) {
  if (!result || result->Type() != kXError) return;
  const char* text = result->Text() ? result->Text() : "";
  w->showList.Add(text, 0);
  if (w->speechOn) w->sayList.Add(text, 0);
}

// Whether timer n, of that start, is due. Its start's instant (StartInstant)
// becomes, when the timer is first seen, a wait on the elapsed clock,
// which a wall clock set back or summer time ending does not lengthen; or,
// byWall, the UTC second the wall clock must reach.
bool Due(RCLWorld* w, int n, int64_t startTicks, int64_t nowTicks, bool byWall) {
  const double elapsed = ElapsedSeconds();
  const int64_t now = WallClockSeconds();
  auto at = w->timerWaits.find(n);
  if (at == w->timerWaits.end() || at->second.startTicks != startTicks) {
    int64_t due = 0;
    // A start the system cannot convert is compared as it reads.
    if (!StartInstant(w, n, startTicks, now, &due)) return startTicks <= nowTicks;
    at = w->timerWaits
             .insert_or_assign(
                 n, RCLWorld::TimerWait{startTicks, elapsed + static_cast<double>(due - now), due,
                                        byWall})
             .first;
  }
  return at->second.byWall ? now >= at->second.utc : elapsed >= at->second.due;
}

// Fires timer n when it is due at now.
void Fire(RCLWorld* w, int n, int64_t now, RCLStuff* stuff) {
  RCLRule *timeRule = nullptr, *actionRule = nullptr;
  const RCLXTree* start = ZonedStart(w, n, &timeRule);
  RCLXTree* action = TimerValue(w, "action", n, &actionRule);
  const RCLXTree* repetition = TimerValue(w, "repetition", n);
  const RCLAtom* every = repetition ? repetition->Atom() : nullptr;
  if (!start || !start->Atom() || !action ||
      !Due(w, n, start->Atom()->integer, now, every && ByCalendar(every)))
    return;
  // An action naming a rule that is gone is parsed again from its words; a
  // rule only out of context is still there and will be live again.
  if (w->CheckAnyMissing(action) > 0) {
    RCLXTree* fresh = nullptr;
    if (w->ReparseXTree(action, fresh) && fresh) {
      actionRule->SetAuxiliary(fresh);
      action = fresh;
    } else {
      RCLXTree::Release(fresh);
    }
  }
  // The action runs from a copy after the timer is moved on or forgotten:
  // the action may forget its own timer, or wait while timer events come.
  RCLXTree* copy = RCLXTree::intClone(action);
  if (every) {
    if (!Reschedule(w, n, timeRule, start->Atom()->integer, every, now)) {
      // A line of its own: the action's words follow on the next.
      w->showList.Add("A timer whose repetition does not move time on fires once and is forgotten.",
                      0);
      w->ShowAndSayAll();
      ForgetTimer(w, n);
    }
  } else {
    ForgetTimer(w, n);
  }
  RCLXTree* result = RCLXTree::Eval(copy, stuff, w);
  RCLXTree::Release(copy);
  ShowError(w, result);
  w->ShowAndSayAll();
  RCLXTree::Release(result);
}

RCLXTree* NewTimerFrom(RCLWorld* w, RCLAtom* start, RCLAtom* repetition, RCLXTree* action) {
  if (!start) start = OneRepetitionFromNow(w, repetition);
  if (!start) {
    RCLXTree::Release(action);
    return new RCLXTree(kNumberOutOfRange);
  }
  return new RCLXTree(kXTerminal, CreateTimer(w, start, repetition, action));
}

}  // namespace

void TimerNumbers(RCLWorld* w, Tab<int>& out) {
  out.Clear();
  RCLRule probe(nullptr, TimerBody(w, "time", -1), nullptr);
  RCLAtom* head = w->dict->FindNoAdd("_datetime", 9, Stock(kStockNonTerminal));
  RCLAtom* getval = Stock(kStockLLgetval);
  const RuleStore& store = *w->rules;
  for (int k = store.bodies.FindOrdRow(&probe, kFindNotBelow); k >= 0 && k < store.bodies.Count();
       ++k) {
    const auto* r = static_cast<const RCLRule*>(store.bodies.NodeAt(k)->item);
    bool prefix = r->body.Count() >= 4;
    for (int i = 0; prefix && i < 4; ++i) prefix = r->body[i] == probe.body[i];
    if (!prefix) break;
    if (r->body.Count() < 5 || r->head != head || r->outcome != getval) continue;
    const double v = r->body[4]->number;
    if (std::isfinite(v) && v >= 0 && v <= INT32_MAX) out.Add(static_cast<int>(std::trunc(v)));
  }
  std::sort(out.begin(), out.end());
}

namespace {

// The numbers of the timers that the rule for "all timers" lists, each
// cut toward zero, in its order; none when it answers an error.
void ListedTimers(RCLWorld* w, RCLStuff* stuff, Tab<int>& out) {
  out.Clear();
  RCLXTree* list = w->AllWhatevers("timers", stuff);
  for (int k = 0; list && list->Type() == kXList && k < list->Count(); ++k) {
    const RCLXTree* t = list->Child(k);
    const double v = t && t->Atom() ? t->Atom()->number : -1;
    if (std::isfinite(v) && v >= 0 && v <= INT32_MAX) out.Add(static_cast<int>(std::trunc(v)));
  }
  RCLXTree::Release(list);
}

}  // namespace

RCLAtom* CreateTimer(RCLWorld* w, RCLAtom* start, RCLAtom* repetition, RCLXTree* action) {
  Tab<int> numbers;
  ListedTimers(w, nullptr, numbers);
  const int n = numbers.Count() > 0 ? *std::max_element(numbers.begin(), numbers.end()) + 1 : 1;
  MakeTimerRule(w, "time", n, new RCLXTree(kXTerminal, start));
  if (repetition) MakeTimerRule(w, "repetition", n, new RCLXTree(kXTerminal, repetition));
  MakeTimerRule(w, "action", n, action);
  // The instant the clocks show the start at, the first after now.
  int64_t utc = 0;
  if (LocalToUtcSeconds(TicksToSystemTime(start->integer), WallClockSeconds(), &utc)) KeepInstant(w, n, &utc);
  Due(w, n, start->integer, SystemTimeToTicks(CurrentLocalTime()), repetition && ByCalendar(repetition));
  return w->NewTimer(n);
}

RCLXTree* TimerValue(RCLWorld* w, const char* property, int n, RCLRule** ruleOut) {
  RCLRule probe(nullptr, TimerBody(w, property, n), nullptr);
  RCLRule* found = w->rules->FindByExample(&probe);
  if (ruleOut) *ruleOut = found;
  return found ? found->auxiliary : nullptr;
}

bool ForgetTimer(RCLWorld* w, int n) {
  w->timerWaits.erase(n);
  for (const char* property : {"time", "repetition", "action", "instant"}) {
    RCLRule* rule = nullptr;
    TimerValue(w, property, n, &rule);
    if (!rule && property[0] == 't') return false;
    if (rule) w->rules->ForgetRule(rule);
  }
  return true;
}

RCLXTree* MainTimerProc(RCLRule*, RCLXTree*, RCLStuff* stuff, RCLWorld* w) {
  if (gFiring) return nullptr;
  gFiring = true;
  Tab<int> numbers;
  ListedTimers(w, stuff, numbers);
  const int64_t now = SystemTimeToTicks(CurrentLocalTime());
  for (int n : numbers) Fire(w, n, now, stuff);
  gFiring = false;
  return nullptr;
}

RCLXTree* TMsent(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  const RCLXTree* r = ByItem(rule, call, w, "repetition");
  const RCLXTree* s = ByItem(rule, call, w, "starttime");
  const RCLXTree* a = ByItem(rule, call, w, "compoundsentence");
  if (const RCLXTree* plain = ByItem(rule, call, w, "sentence")) a = plain;
  if (!a) return new RCLXTree("nothing to do?");
  RCLXTree* rv = r ? RCLXTree::Eval(r, stuff, w) : nullptr;
  if (rv && rv->IsStop()) return rv;
  RCLXTree* sv = s ? RCLXTree::Eval(s, stuff, w) : nullptr;
  if (sv && sv->IsStop()) {
    RCLXTree::Release(rv);
    return sv;
  }
  // A start that evaluates to nothing counts as none.
  RCLXTree* result = !AtomOf(rv) && !AtomOf(sv)
                         ? new RCLXTree(kMissingBoth)
                         : NewTimerFrom(w, AtomOf(sv), AtomOf(rv), RCLXTree::intClone(a));
  RCLXTree::Release(rv);
  RCLXTree::Release(sv);
  return result;
}

RCLXTree* TMalarm(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* repetition = AtomOf(ByItem(rule, call, w, "repetition"));
  RCLAtom* start = AtomOf(ByItem(rule, call, w, "starttime"));
  if (!repetition && !start) return new RCLXTree(kMissingBoth);
  return NewTimerFrom(w, start, repetition, new RCLXTree(kXProcCall, w->FindProc("DTnow", 1)));
}

RCLXTree* TMremind(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* phrase = ByItem(rule, call, w, "qphrase");
  if (!phrase) return new RCLXTree("nothing to remind of");
  RCLAtom* repetition = AtomOf(ByItem(rule, call, w, "repetition"));
  RCLAtom* start = AtomOf(ByItem(rule, call, w, "starttime"));
  if (!repetition && !start) return new RCLXTree(kMissingBoth);
  // "it is time to" and the phrase: in front of its words, or of the one
  // word a single value is.
  const bool single = phrase->Type() == kXTerminal;
  auto* said = new RCLXTree(single ? kXList : phrase->Type(), single ? nullptr : phrase->Atom());
  if (!single) said->SetNonTerm(phrase->NonTerm());
  for (const char* word : {"it", "is", "time", "to"})
    said->Append(new RCLXTree(kXTerminal, w->NewWord(word)));
  if (single) said->Append(RCLXTree::intClone(phrase));
  for (int i = 0; !single && i < phrase->Count(); ++i)
    said->Append(RCLXTree::intClone(phrase->Child(i)));
  auto* action = new RCLXTree(kXProcCall, w->FindProc("LLsay", 1));
  action->Append(new RCLXTree(kXTerminal, w->NewWord("say")));
  action->Append(said);
  return NewTimerFrom(w, start, repetition, action);
}

RCLXTree* TMall(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  Tab<int> numbers;
  TimerNumbers(w, numbers);
  auto* list = new RCLXTree(kXList);
  for (int n : numbers) list->Append(TimerValueNode(w, n));
  return list;
}

RCLXTree* TMbynum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const int n = TimerNumberOf(ProcArg(call, 1));
  if (n < 0 || !TimerValue(w, "time", n)) return new RCLXTree(kNoSuchTimer);
  return TimerValueNode(w, n);
}

RCLXTree* TMbynam(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int n = 0;
  if (std::sscanf(ArgText(ProcArg(call, 0)), "timer%d", &n) != 1)
    return new RCLXTree("not a valid timer name");
  if (!TimerValue(w, "time", n)) return new RCLXTree("not a valid timer");
  return TimerValueNode(w, n);
}

int TMchknamPC(RCLRule*, RCLXTree* candidate, RCLWorld* w) {
  int n = 0;
  const RCLXTree* child = candidate && candidate->Count() > 0 ? candidate->Child(0) : nullptr;
  return std::sscanf(ArgText(child), "timer%d", &n) == 1 && TimerValue(w, "time", n) ? 1 : 0;
}

RCLXTree* TMforget(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const int n = TimerNumberOf(ProcArg(call, 1));
  if (n < 0 || !ForgetTimer(w, n)) return new RCLXTree(kNoSuchTimer);
  return nullptr;
}

RCLXTree* TMsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const int n = TimerNumberOf(ProcArg(call, 1));
  const RCLXTree* start = n < 0 ? nullptr : ZonedStart(w, n, nullptr);
  if (!start) return new RCLXTree(kNoSuchTimer);
  RString shown, spoken;
  shown.Printf("timer%d at ", n);
  spoken = shown;
  DescribeTime(TicksToSystemTime(start->Atom() ? start->Atom()->integer : 0), shown, spoken);
  if (const RCLXTree* repetition = TimerValue(w, "repetition", n)) {
    for (RString* text : {&shown, &spoken}) {
      text->Append(" repeating every ");
      if (repetition->Atom()) text->Append(repetition->Atom()->Text());
    }
  }
  RAtomList words;
  w->MinimalPrintXTree(TimerValue(w, "action", n), words);
  RString action;
  w->ReconstructText(words, action, 1);
  shown.Append(" :: ");
  shown.AppendStr(action);
  w->showList.Add(shown, 0);
  if (w->speechOn) w->sayList.Add(spoken, 0);
  return nullptr;
}

RCLXTree* TMrepeat(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const int count = call ? call->Count() : 0;
  const RCLXTree* c = ProcArg(call, count - 2);
  const char* unit = ArgText(ProcArg(call, count - 1));
  RString text;
  if (c && c->Atom() && c->Atom()->Kind() == Stock(kStockNumber)) {
    int64_t n = 0;
    if (!ArgWhole(c, true, INT32_MIN, INT32_MAX, &n)) return new RCLXTree(kNumberOutOfRange);
    text.Printf("%d %s", static_cast<int>(n), unit);
  } else {
    text = unit;
  }
  return new RCLXTree(kXTerminal, w->NewAtom(text, w->NewNameSpace("repetition")));
}
