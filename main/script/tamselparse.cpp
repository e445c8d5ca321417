// The parser of the scripting language: the table-driven driver over the
// generated tables, fed by the lexer, and the action of every grammar rule,
// which builds the parse tree the interpreter runs.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/base/assert.h"
#include "core/lrparse.h"
#include "script/exprnodes.h"
#include "script/listthing.h"
#include "script/stackroom.h"
#include "script/stmtnodes.h"
#include "script/tamsel.h"
#include "script/tamseltables.h"
#include "script/tmsref.h"
#include "script/values.h"

namespace {

// Running a tree recurses once per level (and so does freeing it), so a
// tree deeper than the thread's stack can hold would overflow it; it is
// refused while parsing, both as the parser's own stack (brackets, prefix
// operators) and as the depth of the tree it builds (a chain of binary
// operators or of concatenated items is deep in the tree but shallow on the
// stack). The bound is what the parsing thread's stack has left: a main
// thread under `ulimit -s 256` holds far fewer levels than the usual 8 MB.
// kStackBytesPerLevel is what a level may cost when it runs: measured on a
// 256 kB stack without the bound, a chain of "+" faulted past 2,000 terms,
// brackets "-(" past 1,000 and nested calls f(f(...)) from 800 (some 150
// bytes a level); four times that leaves room for the kinds that cost
// more. kParseStackReserve is left for what a refused script still does
// (its box).
constexpr size_t kStackBytesPerLevel = 640;
constexpr size_t kParseStackReserve = size_t{64} << 10;
// Where the stack cannot be found (no limit to be had): the old fixed bound.
constexpr int kDepthWithoutStackBound = 10000;

// The low end of this thread's stack, asked again only when the stack
// limit has changed since (the main thread's stack is the limit's size):
// for the main thread the C library reads /proc/self/maps to answer, some
// 44 us a parse here.
uintptr_t StackLowNow() {
  thread_local rlim_t askedAt = 0;
  thread_local uintptr_t low = 0;
  rlimit now{};
  getrlimit(RLIMIT_STACK, &now);
  if (low == 0 || now.rlim_cur != askedAt) {
    low = StackLowOfThisThread();
    askedAt = now.rlim_cur;
  }
  return low;
}

int DepthTheStackAllows() {
  char probe;
  const auto here = reinterpret_cast<uintptr_t>(&probe);
  const uintptr_t low = StackLowNow();
  if (low == 1 || here <= low) return kDepthWithoutStackBound;
  const size_t room = here - low;
  if (room <= kParseStackReserve) return 0;
  const size_t levels = (room - kParseStackReserve) / kStackBytesPerLevel;
  return levels > INT32_MAX ? INT32_MAX : static_cast<int>(levels);
}

const char kTooDeep[] = "script nested too deeply";
constexpr int kLastRule = 105;
constexpr int kEndKeyword = 281;  // the lexer's code for "end"

// The driver's view of an interpreter: tokens from its lexer, reductions by
// its rules, errors through its report.
class TamselParser : public ParseContext {
public:
 explicit TamselParser(Tamsel* interp)
     : interp(interp), firstError(interp->errorCount), maxDepth(DepthTheStackAllows()) {
   tables = &TamselParseTables;
   // A top-level "end" ends a script's text: what follows it is not read.
   stopToken = kEndKeyword;
   line = interp->tokenLine;   // until a token is taken
   token = interp->lookahead;  // the start token, or what a caller left
   interp->lookahead = nullptr;
 }
  // What remains of the lookahead (the end of input) goes back.
  void Finish() {
    interp->lookahead = token;
    token = nullptr;
  }

  int ScriptLexNext() override {
    if (states.Count() > maxDepth && errorCount == 0) {
      SyntaxError(kTooDeep);
      return 0;
    }
    interp->lookahead = token;
    const int code = interp->NextToken();
    token = interp->lookahead;
    interp->lookahead = nullptr;
    errorCount = interp->errorCount - firstError;
    return code;
  }
  TmsRef* ReduceAction(int rule) override {
    interp->tokenLine = line;
    const int length = TamselParseTables.rules[rule].length;
    const int first = values.Count() - length;
    TmsRef* result = interp->ReduceRule(rule, values);
    // A new node is one level above its deepest part; a value passed on or
    // a list appended to keeps its depth unless an added part is deeper.
    int parts = 0, kept = 0;
    bool passedOn = false;
    for (int i = first; i < values.Count(); ++i) {
      TmsRef* v = values[i];
      if (!v) continue;
      const auto at = depths.find(v);
      const int d = at == depths.end() ? 0 : at->second;
      if (v == result) {
        passedOn = true;
        kept = d;
      } else {
        parts = std::max(parts, d + 1);
      }
      if (at != depths.end()) depths.erase(at);
    }
    if (!result) return result;
    const int depth = passedOn ? std::max(kept, parts) : std::max(parts, 1);
    depths[result] = depth;
    if (depth > maxDepth) SyntaxError(kTooDeep);
    return result;
  }
  // Only the first error of a parse is shown: the parse stops there.
  void SyntaxError(const char* text) override {
    if (errorCount != 0) return;
    interp->tokenLine = line;
    interp->SyntaxError(text);
    errorCount = interp->errorCount - firstError;
    if (errorCount == 0) errorCount = 1;
  }
  void AddRef(TmsRef* value) override { value->AddRef(); }
  void Release(TmsRef* value) override { value->Release(); }
  int KindOf(const TmsRef* value) const override { return const_cast<TmsRef*>(value)->TokenCode(); }
  int LineOf(const TmsRef* value) const override { return value->line; }

private:
  Tamsel* interp;
  int firstError;
  // The deepest parser stack and tree this thread's stack holds.
  int maxDepth;
  // The tree depth of each value on the stack that is deeper than a leaf.
  std::unordered_map<const TmsRef*, int> depths;
};

const char* TextOf(TmsRef* token) {
  if (auto* ident = dynamic_cast<IdentThing*>(token)) return ident->name;
  if (auto* text = dynamic_cast<StringThing*>(token)) return text->text;
  return "";
}

TmsRef* ListOf(Tamsel* interp, int line, TmsRef* first) {
  TmsRef* list = NewStmtListThing(interp, line);
  list->InsertElement(0, first);
  return list;
}

void Append(TmsRef* list, TmsRef* item) { list->InsertElement(list->ElementCount(), item); }

struct OpText {
  int code;
  const char* text;
};
// Rules 53-58, 60-62 and 64-70 in order.
const OpText kCompareOps[] = {{60, "<"}, {62, ">"}, {304, "=="}, {305, "<="}, {306, ">="}, {307, "!="}};
const OpText kAddOps[] = {{43, "+"}, {45, "-"}, {124, "|"}};
const OpText kMulOps[] = {{42, "*"}, {47, "/"}, {37, "%"}, {38, "&"}, {94, "^"}, {308, "<<"}, {309, ">>"}};
// Rules 39-46 and 72-74.
const int kAssignCodes[] = {58, 43, 45, 42, 47, 38, 124, 94};
const int kUnaryCodes[] = {126, 45, 43};
// Rules 78-81.
const OpText kIncrOps[] = {{0, "+."}, {1, "-."}, {2, ".+"}, {3, ".-"}};

}  // namespace

int Tamsel::Parse() {
  TamselParser parser(this);
  ParseTableDriven(&parser);
  parser.Finish();
  if (!parser.result) return 0;
  if (parser.errorCount != 0) {
    parser.result->Release();
    return 0;
  }
  if (program) program->Release();
  program = parser.result;  // the driver's reference
  return 1;
}

TmsRef* Tamsel::ReduceRule(int rule, const Tab<TmsRef*>& values) {
  QM_ASSERT(rule >= 1 && rule <= kLastRule);
  const int first = values.Count() - TamselParseTables.rules[rule].length;
  auto v = [&](int i) { return values[first + i]; };
  const int at = tokenLine;
  switch (rule) {
    case 1: return v(0);
    case 2:
      if (v(1)) Append(v(0), v(1));
      return v(0);
    case 3: return ListOf(this, at, v(0));
    case 4: return NewForLoopThing(this, v(2), v(4), v(6), v(8), at);
    case 5: return NewForLoopThing(this, nullptr, v(3), v(5), v(7), at);
    case 6: return NewForLoopThing(this, v(2), nullptr, v(5), v(7), at);
    case 7: return NewForLoopThing(this, nullptr, nullptr, v(4), v(6), at);
    case 8: return NewForLoopThing(this, v(2), v(4), nullptr, v(7), at);
    case 9: return NewForLoopThing(this, nullptr, v(3), nullptr, v(6), at);
    case 10: return NewForLoopThing(this, nullptr, v(2), nullptr, v(4), at);
    case 11: return NewForLoopThing(this, v(2), nullptr, nullptr, v(6), at);
    case 12: return NewForLoopThing(this, nullptr, nullptr, nullptr, v(5), at);
    case 13: return NewForEachLoopThing(this, v(2), v(4), v(6), at);
    case 14: return NewCtlFlowThing(this, kFlowBreak, nullptr, at);
    case 15: return NewCtlFlowThing(this, kFlowContinue, nullptr, at);
    case 16: return NewCtlFlowThing(this, kFlowReturn, nullptr, at);
    case 17: return NewCtlFlowThing(this, kFlowReturn, v(1), at);
    case 18:
    case 19: {
      // Defined when the whole definition is read; a name whose object is
      // not assignable (a built-in) keeps it.
      TmsHold definition(rule == 18 ? NewFunctionDefThing(this, v(3), v(5), at)
                                    : NewFunctionDefThing(this, nullptr, v(4), at));
      GetGlobal(TextOf(v(1)))->Assign(definition.get());
      return nullptr;
    }
    case 20: return NewLocalDefThing(this, v(1), at);
    case 21: Append(v(0), v(2)); return v(0);
    case 22: return ListOf(this, at, v(0));
    case 23: return NewIfElseThing(this, v(2), v(4), nullptr, nullptr, at);
    case 24: return NewIfElseThing(this, v(2), v(4), nullptr, v(6), at);
    case 25: return NewIfElseThing(this, v(2), v(4), v(5), v(7), at);
    case 26: return NewIfElseThing(this, v(2), v(4), v(5), nullptr, at);
    case 27:
      Append(v(0), v(1)->ElementAt(0));
      Append(v(0), v(1)->ElementAt(1));
      return v(0);
    case 28: return v(0);
    case 29:
    case 30: {
      TmsRef* clause = ListOf(this, at, v(2));
      Append(clause, v(4));
      return clause;
    }
    case 31: return v(0);
    case 32: return NewOutputterThing(this, v(0), at);
    case 33: return nullptr;
    case 34: return NewOperatorDeleteThing(this, v(1), at);
    case 35:
    case 36: return NewConcatThing(this, v(0), v(1), at);
    case 37:
    case 38: return v(0);
    case 47: return NewCondOpThing(this, v(0), 124, v(2), at);
    case 49: return NewCondOpThing(this, v(0), 38, v(2), at);
    case 51: return NewUnryOpThing(this, 33, v(1), at);
    case 76: return NewBinryOpThing(this, v(0), 310, "**", v(2), at);
    case 82: return NewFunctionCallThing(this, nullptr, v(0), v(2), at);
    case 83: return NewFunctionCallThing(this, nullptr, v(0), nullptr, at);
    case 84:
    case 85: return v(0);
    case 86: return NewOperatorNewThing(this, v(1), at);
    case 87: return NewEvalThing(this, v(0), at);
    case 88: return GetGlobal(TextOf(v(0)));
    case 89: return NewSubscriptThing(this, v(0), v(2), at);
    case 90: return NewAttribThing(this, v(0), '.', v(2), at);
    case 91: return NewAttribThing(this, v(0), '$', v(3), at);
    case 92: return NewFunctionCallThing(this, v(0), v(2), v(4), at);
    case 93: return NewFunctionCallThing(this, v(0), v(2), nullptr, at);
    case 94: return v(1);
    case 95:
      static_cast<ListThing*>(v(1))->literal = 1;
      return v(1);
    case 96: {
      ListThing* list = NewListThing(this, at);
      list->literal = 1;
      return list;
    }
    case 97: return NewListCountThing(this, v(1), at);
    case 98: return NewIndirNameThing(this, v(1), at);
    case 99: return NewQuesComThing(this, v(1), v(3), v(5), at);
    case 100: Append(v(0), v(2)); return v(0);
    case 101: return ListOf(this, at, v(0));
    case 102: static_cast<ListThing*>(v(0))->AddKeyed(TextOf(v(2)), v(4)); return v(0);
    case 103: static_cast<ListThing*>(v(0))->AddKeyed(nullptr, v(2)); return v(0);
    case 104:
    case 105: {
      ListThing* list = NewListThing(this, at);
      if (rule == 104)
        list->AddKeyed(TextOf(v(0)), v(2));
      else
        list->AddKeyed(nullptr, v(0));
      return list;
    }
    default: break;
  }
  if (rule >= 39 && rule <= 46) return NewAssgnOpThing(this, v(0), kAssignCodes[rule - 39], v(2), at);
  if (rule >= 53 && rule <= 58) {
    const OpText& op = kCompareOps[rule - 53];
    return NewCompareOpThing(this, v(0), op.code, op.text, v(2), at);
  }
  if (rule >= 60 && rule <= 62) {
    const OpText& op = kAddOps[rule - 60];
    return NewBinryOpThing(this, v(0), op.code, op.text, v(2), at);
  }
  if (rule >= 64 && rule <= 70) {
    const OpText& op = kMulOps[rule - 64];
    return NewBinryOpThing(this, v(0), op.code, op.text, v(2), at);
  }
  if (rule >= 72 && rule <= 74) return NewUnryOpThing(this, kUnaryCodes[rule - 72], v(1), at);
  if (rule >= 78 && rule <= 81) {
    const OpText& op = kIncrOps[rule - 78];
    return NewIncrOpThing(this, op.code, op.text, rule <= 79 ? v(1) : v(0), at);
  }
  // The rest pass their one right-hand value on (48, 50, 52, 59, 63, 71,
  // 75, 77).
  return v(0);
}
