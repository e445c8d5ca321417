// The command history: requests kept with their words and results, recalled
// with the arrow keys, shown, run again; earlier results of requests and of
// procedure steps; the check that converts a result to the type a rule
// wants, which also lets the parser drop readings that cannot have it.
#include <algorithm>
#include <cmath>

#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/procedures.h"
#include "assistant/procs/procedures_pvt.h"
#include "assistant/shell/chatstream.h"

namespace {

constexpr int kKeyUp = 0x26;
constexpr int kKeyDown = 0x28;

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }

// The pointer lasts as long as the record stays in the history, so callers that run requests copy
// its atoms first.
const HistoryEntry* FindRecord(const RCLWorld* world, int number) {
  for (const HistoryEntry* e : world->history)
    if (e->number == number) return e;
  return nullptr;
}

void SendToInput(RCLWorld* world, const HistoryEntry* record) {
  RString text;
  world->ReconstructText(record->atoms, text, 0);
  TheChatList()->SendLine(text.Text() ? text.Text() : "", kChatSetInput);
}

// Does not look for the record: a number the history does not hold still makes a value, and fails
// when it is used.
RCLXTree* CommandValue(RCLWorld* world, int n) {
  return new RCLXTree(kXTerminal, world->NewCommand(n));
}

// A whole-number argument, else the error of that text.
bool WholeArg(const RCLXTree* arg, int32_t* out) { return WholeNumber(ArgNumber(arg), out); }

RCLXTree* RunRecord(RCLWorld* world, int number) {
  const HistoryEntry* record = FindRecord(world, number);
  if (!record) return Fail("command not available");
  const RAtomList words = record->atoms;  // the history may drop the record meanwhile
  return world->Perform(words);
}

// Numbers start at 1: of three readings, 3 picks Child(2), while 0 and 4 are refused, as is an
// empty slot.
RCLXTree* Interpretation(const RCLXTree* arg, RCLStuff* stuff, RCLWorld* world) {
  int32_t i = 0;
  if (!WholeArg(arg, &i)) return Fail("interpretation number must be an integer");
  const RCLXTree* list = world->ambiguity;
  if (!list || i < 1 || i > list->Count() || !list->Child(i - 1))
    return Fail("no such interpretation");
  return RCLXTree::Eval(list->Child(i - 1), stuff, world);
}

// A clone of the value of the resolver's last interpretation; null when
// there is none.
RCLXTree* LastValue(const RCLResolver* r) {
  // Just the last entry counts: if its tree is null, earlier entries are not tried.
  if (!r || r->Count() == 0 || !r->Entry(r->Count() - 1).tree) return nullptr;
  return RCLXTree::intClone(r->Entry(r->Count() - 1).tree);
}

bool LeadsTo(RCLWorld* world, RCLAtom* from, RCLAtom* to) {
  return from && world->IsTypeOrAncestor(from, to);
}

RCLXTree* Wrapped(const RCLXTree* v) {
  auto* list = new RCLXTree(kXList);
  list->Append(RCLXTree::intClone(v));
  return list;
}

// Gets lists of none or several, since RESchk unwraps a list of one. A null single, or one equal
// to wanted, means that wanted is no plural and cannot take a list.
RCLXTree* CheckList(RCLWorld* world, const RCLXTree* v, RCLAtom* wanted, RCLAtom* single) {
  if (wanted == Stock(kStockNtMetaValue)) return RCLXTree::intClone(v);
  if (!single || single == wanted) return Fail("it wasn't a singular result");
  // An empty list fits whichever plural is wanted; a metaobject singular skips the test of the
  // elements.
  if (v->Count() == 0 || single == Stock(kStockNtMetaObject)) return RCLXTree::intClone(v);
  for (int i = 0; i < v->Count(); ++i) {
    const RCLXTree* e = v->Child(i);
    RCLAtom* type = e ? KindType(world, e->Atom()) : nullptr;
    const HeldAtoms held{type};
    if (!type || !LeadsTo(world, type, single))
      return Fail("Can't convert a result to the desired type");
  }
  return RCLXTree::intClone(v);
}

// A value whose kind leads to wanted is cloned as it is. Failing that, if the singular of wanted
// accepts the kind, the clone is wrapped in a list of one, so a plural can be met by a single
// value.
RCLXTree* CheckValue(RCLWorld* world, const RCLXTree* v, RCLAtom* wanted, RCLAtom* single) {
  if (wanted == Stock(kStockNtMetaValue)) return RCLXTree::intClone(v);
  RCLAtom* n = KindType(world, v->Atom());
  const HeldAtoms held{n};
  if (wanted == Stock(kStockNtMetaObject))
    return world->IsMetaObjectNT(n) ? RCLXTree::intClone(v) : Fail("result isn't a metaobject");
  if (wanted == Stock(kStockNtMetaObjects))
    return n && world->IsMetaObjectNT(n) ? Wrapped(v) : Fail("result isn't a metaobject");
  if (n && wanted && LeadsTo(world, n, wanted)) return RCLXTree::intClone(v);
  if (n && single && world->MetaFreePass(n, single)) return Wrapped(v);
  return Fail("Can't convert result to the desired type");
}

}  // namespace

// New records join at the end and old ones leave from the front, so history[0] is the oldest;
// DoSpecialKey and CMDall rely on this.
void RCLWorld::AddCommand(int number, const RAtomList& atoms, RCLResolver* kept) {
  auto* entry = new HistoryEntry;
  entry->number = number;
  entry->atoms = atoms;
  entry->resolver = kept;
  history.Add(entry);
  // With a limit of 3 and commands 4, 5 and 6 held, adding 7 drops 4. A limit of 0 drops the new
  // record too, so entry must not be used after this loop.
  while (history.Count() > historyLimit && history.Count() > 0) {
    delete history[0];
    history.RemoveAt(0);
  }
}

// recallPos is a command number, not an index. With 4 to 7 held and recallRestart set, Up recalls
// 7, then 6; Down returns to 7 and stays there. An empty history finds no record and leaves the
// input line alone.
void RCLWorld::DoSpecialKey(int key) {
  if (key != kKeyUp && key != kKeyDown) return;
  const int newest = history.Count() ? history[history.Count() - 1]->number : 0;
  const int oldest = history.Count() ? history[0]->number : 0;
  if (key == kKeyDown)
    recallPos = recallPos < newest ? recallPos + 1 : newest;
  else if (recallRestart)
    recallPos = newest;
  else
    recallPos = recallPos > oldest ? recallPos - 1 : oldest;
  recallRestart = 0;
  if (const HistoryEntry* record = FindRecord(this, recallPos)) SendToInput(this, record);
}

// Returns 1 to keep a reading and 0 to drop it. A node that is no rule call is kept; a call whose
// rule cannot be found is dropped, and one dropped child drops the whole reading.
int RCLWorld::PreCheckParsedResults(const RCLXTree* parse) {
  if (!parse) return 1;
  if (recording.Get() && (recordMode == kProcRecordEdit || recordMode == kProcRecordNew)) return 1;
  if (parse->Type() != kXRuleCall) return 1;
  const RCLRule* rule = parse->Atom() ? rules->FindRule(parse->Atom()) : nullptr;
  if (!rule) return 0;
  // Kept without looking at the children, so checks beneath such a rule are not run here.
  if (rule->outcome == Stock(kStockRdMeans)) return 1;
  // The check is evaluated for real, and an error or no value drops the reading. It runs on an
  // empty resolver popped right after, so what it files there does not reach the current one.
  if (rule->outcome == Stock(kStockRESchk)) {
    PushResolver(this, new RCLResolver(this));
    RCLXTree* v = RCLXTree::Eval(parse, nullptr, this);
    PopResolver(this);
    const bool kept = v && (v->Type() == kXTerminal || v->Type() == kXList);
    RCLXTree::Release(v);
    return kept ? 1 : 0;
  }
  for (int i = 0; i < parse->Count(); ++i)
    if (!PreCheckParsedResults(parse->Child(i))) return 0;
  return 1;
}

RCLXTree* CMDnum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  int32_t n = 0;
  if (!WholeArg(ProcArg(call, 1), &n)) return Fail("command number must be an integer");
  return CommandValue(world, n);
}

// With commandNumber at 10 this gives 9, or 8 when the call has four children or more.
RCLXTree* CMDlast(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return CommandValue(world, world->commandNumber - (call->Count() >= 4 ? 2 : 1));
}

// Counts back from the current number: 10 with a k of 3 gives 7. The subtraction is in 64 bits
// because a negative k could overflow an int.
RCLXTree* CMDprior(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  int32_t k = 0;
  if (!WholeArg(ProcArg(call, call->Count() >= 5 ? 1 : 0), &k))
    return Fail("command number must be an integer");
  return CommandValue(world, static_cast<int>(static_cast<int64_t>(world->commandNumber) - k));
}

RCLXTree* CMDall(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const int n = world->history.Count();
  // This request joins the history before its answer is said, and a full
  // history lets go of its oldest then: those would be said without words.
  const int gone = n + 1 > world->historyLimit ? std::min(n, n + 1 - world->historyLimit) : 0;
  // With a limit of 100 and 100 records held, gone is 1 and the list starts at history[1].
  const int oldest = n > gone ? world->history[gone]->number : 0,
            newest = n > gone ? world->history[n - 1]->number : 0;
  auto* list = new RCLXTree(kXList);
  for (int64_t i = oldest; i <= newest; ++i) list->Append(CommandValue(world, static_cast<int>(i)));
  return list;
}

RCLXTree* CMDsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const double v = ArgNumber(ProcArg(call, 1));
  // Casting a double that an int cannot hold is undefined, so NaN, infinities and huge values
  // become 0. The cast cuts 7.9 to 7.
  const int n = std::isfinite(v) && std::fabs(v) < 2147483648.0 ? static_cast<int>(v) : 0;
  RString text;
  text.Printf("command %d", n);
  world->ShowAndSay(text.Text());
  // A number alone says nothing of what was asked: the words the history
  // still holds are shown beside it.
  if (const HistoryEntry* record = FindRecord(world, n)) {
    RString words;
    world->ReconstructText(record->atoms, words, 0);
    RString shown;
    shown.Printf("(%s)", words.Text() ? words.Text() : "");
    world->showList.Add(shown.Text(), 0);
  }
  return nullptr;
}

RCLXTree* CMDshow(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const HistoryEntry* record = FindRecord(world, RoundedArg(ProcArg(call, 1)));
  if (!record) return Fail("command not available");
  // Strings stand in back quotes on screen but between two "quote" words in speech, so the two
  // lists are filled separately for them.
  for (int i = 0; i < record->atoms.Count(); ++i) {
    RCLAtom* a = record->atoms[i];
    if (!a) continue;
    RString text;
    if (a->Kind() == Stock(kStockNumber)) {
      text.Printf("%g", a->number);
      world->ShowAndSay(text.Text());
    } else if (a->Kind() == Stock(kStockString)) {
      text.Printf("`%s`", a->Text());
      world->showList.Add(text.Text(), 0);
      if (world->speechOn) {
        world->sayList.Add("quote", 0);
        world->sayList.Add(a->Text(), 0);
        world->sayList.Add("quote", 0);
      }
    } else {
      world->ShowAndSay(a->Text());
    }
  }
  return nullptr;
}

RCLXTree* CMDretrieve(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const HistoryEntry* record = FindRecord(world, RoundedArg(ProcArg(call, 1)));
  if (!record) return Fail("command not available");
  SendToInput(world, record);
  return nullptr;
}

RCLXTree* CMDrun(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return RunRecord(world, RoundedArg(ProcArg(call, 1)));
}

RCLXTree* CMDrunsent(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return RunRecord(world, RoundedArg(ProcArg(call, 0)));
}

// Returns the last run's result; each earlier one is released before the next run. The record is
// looked up before the count is judged, so a missing command is reported first.
RCLXTree* CMDrunmult(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const HistoryEntry* record = FindRecord(world, RoundedArg(ProcArg(call, 0)));
  if (!record) return Fail("command not available");
  int32_t k = 0;
  if (const char* refused = RepeatCount(world, ArgNumber(ProcArg(call, 1)), &k)) return Fail(refused);
  const Repeating counted(world, k);
  // Copied before the loop, because a run may push the record out of the history.
  const RAtomList words = record->atoms;
  RCLXTree* last = nullptr;
  for (int32_t i = 0; i < k; ++i) {
    if (const char* canceled = LoopCanceled(world)) {
      RCLXTree::Release(last);
      return Fail(canceled);
    }
    RCLXTree::Release(last);
    last = world->Perform(words);
    // A break ends the repetition and is itself returned.
    if (last && last->Type() == kXBreak) break;
  }
  return last;
}

RCLXTree* CMDinum(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  return Interpretation(ProcArg(call, 1), stuff, world);
}

RCLXTree* CMDonum(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  return Interpretation(ProcArg(call, 0), stuff, world);
}

// The rule's first body atom decides how the number is read. With a base of 12, "last" gives 11,
// an ordinal 3 in child 0 gives 9, and otherwise 3 in child 1 means number 3 itself. The base is
// recordStep when there are block results, else commandNumber.
RCLXTree* RESgen(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const BlockResults* block = world->blockResults;
  const int64_t base = block ? world->recordStep : world->commandNumber;
  RCLAtom* first = rule && rule->body.Count() ? rule->body[0] : nullptr;
  int64_t n = 0;
  int32_t k = 0;
  RCLAtom* last = world->NewWord("last");
  RCLAtom* ordinal = world->NewNonTerm("ordinal");
  const HeldAtoms held{last, ordinal};
  if (first && first == last) {
    n = base - 1;
  } else if (first && first == ordinal) {
    if (!WholeArg(ProcArg(call, 0), &k)) return Fail("result number must be an integer");
    n = base - k;
  } else {
    if (!WholeArg(ProcArg(call, 1), &k)) return Fail("result number must be an integer");
    n = k;
  }
  if (block) {
    // Within a block, n indexes the step resolvers directly, from 0.
    if (n < 0 || n >= block->resolvers.Count() || !block->resolvers[static_cast<int>(n)])
      return Fail("no results available for this step at all");
    RCLXTree* v = LastValue(block->resolvers[static_cast<int>(n)]);
    return v ? v : Fail("no result available for that step");
  }
  // The range is tested before the cast, since base - k can leave the int range and would then
  // name some other command.
  const HistoryEntry* record =
      n >= INT32_MIN && n <= INT32_MAX ? FindRecord(world, static_cast<int>(n)) : nullptr;
  RCLXTree* v = record && record->valued ? LastValue(record->resolver) : nullptr;
  return v ? v : Fail("no result available for that command");
}

// Gives a clone of the last child if it fits the wanted type, else an error. The type is the
// rule's head for a call of fewer than two children, otherwise the one child 1 names.
RCLXTree* RESchk(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* wanted =
      call->Count() < 2 ? (rule ? rule->head : nullptr) : world->NewNonTerm(ArgTextAt(call, 1));
  const HeldAtoms held{wanted};
  RCLAtom* single = wanted ? world->MetaSingularOf(wanted) : nullptr;
  const RCLXTree* v = LastArg(call);
  if (!v) return Fail("no result available for that command");
  // A list of one is judged as its element, so it can pass for a singular type; where the plural
  // is wanted, CheckValue can wrap it again.
  if (v->Type() == kXList && v->Count() == 1) {
    v = v->Child(0);
    if (!v) return Fail("unexpected result type");
  }
  // Tested after the unwrapping, so an error inside a list of one is caught too.
  if (v->Type() == kXError) return Fail("result was an error message");
  if (v->Type() == kXList) return CheckList(world, v, wanted, single);
  if (v->Type() == kXTerminal) return CheckValue(world, v, wanted, single);
  return Fail("unexpected result type");
}
