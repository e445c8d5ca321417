// A script function's body laid out once, at its first call, as a flat
// table of the statements and operators recursion spends its time in
// (statement lists, if, return, comparisons, + - * /, numbers, variable
// reads, calls by name), each entry naming its operands by address.
// Running it takes one switch per entry instead of the node layers'
// checks, and operands that are literals or variables holding numbers are
// read in place. Every
// other node is run through the tree itself, and every case that is not a
// plain number takes the tree's own code, so the results, errors and lines
// are the tree's.
#pragma once

#include <vector>

#include "script/tmsref.h"
#include "script/values.h"

class TmsCompiledBody {
public:
  // body stays owned by its function, which outlives this table.
  explicit TmsCompiledBody(TmsRef* body);
  TmsCompiledBody(const TmsCompiledBody&) = delete;
  TmsCompiledBody& operator=(const TmsCompiledBody&) = delete;
  void Run() {
    if (rootList)
      RunList(*rootList);
    else
      RunStatement(root);
  }

private:
  enum Kind : unsigned char {
    kStmtTree, kStmtList, kStmtIf, kStmtFlow, kStmtExpr,
    kExprTree, kExprNumber, kExprVariable, kExprArith, kExprCompare, kExprCall
  };
  struct Entry {
    Kind kind;
    int code;        // the operator or flow code
    TmsRef* node;    // the node the entry stands for
    TmsRef* var;     // kExprVariable: the variable read
    int a = -1;      // first operand, condition or value; -1 for none
    int b = -1;      // second operand or the branch taken
    int otherwise = -1;
    // A Leaf, or + - * / or a comparison of two Leafs: Pure may compute it.
    bool leafy = false;
    int first = 0;   // the entry's list of entries in `lists`
    int count = 0;
    // The same, by address, once the table is complete.
    const Entry* pa = nullptr;
    const Entry* pb = nullptr;
    const Entry* po = nullptr;
    const Entry* const* items = nullptr;
    // kExprVariable: where the variable holds its value (its element 0,
    // whose list never changes size), read without going through the
    // variable.
    TmsRef* const* slot = nullptr;
    // kStmtList: its one statement when that is a return or other flow.
    const Entry* lone = nullptr;
  };

  int AddStatement(TmsRef* node);
  int AddExpression(TmsRef* node);
  int AddCondition(TmsRef* node);
  int AddList(const std::vector<int>& items);
  int Add(const Entry& e);

  void RunStatement(const Entry* statement);
  void RunList(const Entry& e);
  [[gnu::always_inline]] void RunIf(const Entry& e);
  [[gnu::always_inline]] void RunFlow(const Entry& e);
  [[gnu::always_inline]] inline TmsRef* Evaluate(const Entry& e, double* number, bool* isNumber);
  // A literal's number, or the number a variable holds, read without any
  // effect: true with it in *number.
  [[gnu::always_inline]] static bool Leaf(const Entry& e, double* number) {
    if (e.kind == kExprNumber) {
      *number = static_cast<DoubleThing*>(e.node)->value;
      return true;
    }
    if (e.kind != kExprVariable) return false;
    TmsRef* held = *e.slot;
    if (!held || held->tag != kTmsTagNumber) return false;
    *number = static_cast<DoubleThing*>(held)->value;
    return true;
  }
  // A Leaf, or + - * / or a comparison of two Leafs, computed.
  [[gnu::always_inline]] bool Pure(const Entry& e, double* number) const;
  static bool Leafy(const Entry& e) { return e.kind == kExprNumber || e.kind == kExprVariable; }
  // A return's value, in the statement list running it: a call level costs
  // a machine call less.
  [[gnu::always_inline]] inline void Return(const Entry& e);
  // Kept apart from Evaluate, so that the common entries are quick to reach.
  [[gnu::noinline]] void Statement(const Entry& e);
  [[gnu::noinline]] TmsRef* Operator(const Entry& e, double* number, bool* isNumber);
  // Operator's work, for the places that take it in line.
  [[gnu::always_inline]] inline TmsRef* Operands(const Entry& e, double* number, bool* isNumber);
  [[gnu::noinline]] TmsRef* Call(const Entry& e, double* number, bool* isNumber);
  [[gnu::always_inline]] inline double Condition(const Entry& e);
  [[gnu::always_inline]] inline TmsRef* Argument(const Entry& e);

  std::vector<Entry> entries;
  std::vector<int> lists;
  std::vector<const Entry*> refs;  // lists, by address
  const Entry* root = nullptr;
  const Entry* rootList = nullptr;  // root, when it is a statement list
  // The interpreter of the body's nodes.
  Tamsel* owner;
};
