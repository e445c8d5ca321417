/*
 * Builds the table in two phases and then interprets it. The Add functions walk the tree depth
 * first and link entries by index, because the vector may move while it grows; the constructor
 * turns the indices into addresses once nothing more is added. A run descends from the root
 * through lists, branches and flow statements, and values come back from Evaluate either as a bare
 * double with isNumber set or as an object. A return travels through the interpreter's return
 * fields and flowState, which every list tests before its next statement.
 */
#include "script/compiledbody.h"

#include "script/callinvoke.h"
#include "script/exprnodes.h"
#include "script/nodedispatch.h"
#include "script/stmtnodes.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// The null it returns is the object half of the answer, so a caller can hand back a number in a
// single return statement.
TmsRef* GiveNumber(double value, double* number, bool* isNumber) {
  *number = value;
  *isNumber = true;
  return nullptr;
}

// An operator entry on operands that are not both plain numbers, by the
// tree's own code.
template <typename Entry>
TmsRef* Combine(const Entry& e, TmsOperand& a, TmsOperand& b, double* number, bool* isNumber) {
  if (e.node->tag == kTmsTagBinary)
    return TmsBinaryOfValues(static_cast<BinryOpThing*>(e.node), a, b, number, isNumber);
  bool ok;
  double truth = TmsCompareValues(static_cast<CompareOpThing*>(e.node), a, b, &ok);
  if (ok) return GiveNumber(truth, number, isNumber);
  *isNumber = false;
  return nullptr;
}

// + - * / and the comparisons of two plain numbers, computed here: the
// same operations as TmsArith and TmsCompareNumbers, without the call.
inline double Operate(bool arith, int code, double x, double y) {
  if (arith) {
    switch (code) {
      case '+': return x + y;
      case '-': return x - y;
      case '*': return x * y;
      // Only "/" arrives here, as AddExpression lays out no other operator as kExprArith.
      default: return x / y;
    }
  }
  // The IEEE comparisons already give NaN false for all but "!=".
  switch (code) {
    case '<': return x < y;
    case '>': return x > y;
    case kOpEqual: return x == y;
    case kOpLessEqual: return x <= y;
    case kOpGreaterEqual: return x >= y;
    default: return x != y;
  }
}

}  // namespace

// The leafy flag is fixed at layout, but a variable may hold a string on this run, so Leaf can
// still refuse. On false *number is untouched and nothing has been evaluated, which lets the
// caller start again on the full path.
inline bool TmsCompiledBody::Pure(const Entry& e, double* number) const {
  if (!e.leafy) return false;
  // Operators first: they are most of what is computed here.
  if (e.kind != kExprArith && e.kind != kExprCompare) return Leaf(e, number);
  double x, y;
  if (!Leaf(*e.pa, &x) || !Leaf(*e.pb, &y)) return false;
  *number = Operate(e.kind == kExprArith, e.code, x, y);
  return true;
}

namespace {

TmsRef* OperandOf(TmsRef* node, int i) {
  return i < node->elements.Count() ? node->elements.Items()[i] : nullptr;
}

}  // namespace

TmsCompiledBody::TmsCompiledBody(TmsRef* body) : owner(body->interp) {
  const int top = AddStatement(body);
  // The table is complete: its entries now name each other by address.
  Entry* table = entries.data();
  // An index of -1 stands for a missing operand and becomes null.
  auto at = [table](int i) { return i < 0 ? nullptr : table + i; };
  // Sized in full before the loop below, since the entries' items point into this vector and
  // another resize could move it.
  refs.resize(lists.size());
  for (size_t k = 0; k < lists.size(); ++k) refs[k] = at(lists[k]);
  for (Entry& e : entries) {
    // Arithmetic and comparison entries have both operands, because AddExpression leaves a node
    // with a missing one to the tree; a and b are therefore valid indices here.
    e.leafy = Leafy(e) || ((e.kind == kExprArith || e.kind == kExprCompare) && Leafy(entries[e.a]) &&
                           Leafy(entries[e.b]));
    e.pa = at(e.a);
    e.pb = at(e.b);
    e.po = at(e.otherwise);
    e.items = refs.data() + e.first;
    if (e.kind == kExprVariable) e.slot = static_cast<ContainerObThing*>(e.var)->elements.Items();
    if (e.kind == kStmtList && e.count == 1 && e.items[0] && e.items[0]->kind == kStmtFlow) e.lone = e.items[0];
  }
  root = at(top);
  if (root && root->kind == kStmtList) rootList = root;
}

int TmsCompiledBody::Add(const Entry& e) {
  entries.push_back(e);
  return static_cast<int>(entries.size()) - 1;
}

int TmsCompiledBody::AddList(const std::vector<int>& items) {
  const int first = static_cast<int>(lists.size());
  lists.insert(lists.end(), items.begin(), items.end());
  return first;
}

int TmsCompiledBody::AddStatement(TmsRef* node) {
  if (!node) return -1;
  Entry e{kStmtTree, 0, node, nullptr};
  switch (node->tag) {
    case kTmsTagStmtList: {
      // The children's indices are gathered here first and added in one go. A nested list adds its
      // own while its statement is laid out, so each list stays contiguous in the shared vector.
      std::vector<int> items;
      for (int i = 0; i < node->elements.Count(); ++i) items.push_back(AddStatement(node->elements.Items()[i]));
      e.kind = kStmtList;
      e.first = AddList(items);
      e.count = static_cast<int>(items.size());
      break;
    }
    case kTmsTagIf: {
      e.kind = kStmtIf;
      e.a = AddCondition(OperandOf(node, 0));
      e.b = AddStatement(OperandOf(node, 1));
      std::vector<int> pairs;
      if (TmsRef* p = OperandOf(node, 2)) {
        // The elements alternate condition and statement: with four of them, RunIf tests 0 and 2
        // and runs 1 or 3. An odd last element is left out.
        for (int i = 0; i + 1 < p->ElementCount(); i += 2) {
          pairs.push_back(AddCondition(p->ElementAt(i)));
          pairs.push_back(AddStatement(p->ElementAt(i + 1)));
        }
      }
      e.first = AddList(pairs);
      e.count = static_cast<int>(pairs.size());
      e.otherwise = AddStatement(OperandOf(node, 3));
      break;
    }
    case kTmsTagFlow:
      e.kind = kStmtFlow;
      e.code = static_cast<CtlFlowThing*>(node)->code;
      e.a = AddExpression(OperandOf(node, 0));
      break;
    case kTmsTagBinary:
    case kTmsTagCompare:
    case kTmsTagCall:
    // AddExpression has no case for an assignment, so it becomes a kExprTree entry and the tree
    // evaluates it.
    case kTmsTagAssign:
      e.kind = kStmtExpr;
      e.a = AddExpression(node);
      break;
    default: break;
  }
  return Add(e);
}

int TmsCompiledBody::AddCondition(TmsRef* node) {
  // Only comparisons are laid out as conditions; for anything else Condition needs just the node,
  // to ask the tree for its truth.
  if (node && node->tag == kTmsTagCompare) return AddExpression(node);
  if (!node) return -1;
  return Add(Entry{kExprTree, 0, node, nullptr});
}

int TmsCompiledBody::AddExpression(TmsRef* node) {
  if (!node) return -1;
  Entry e{kExprTree, 0, node, nullptr};
  switch (node->tag) {
    case kTmsTagNumber:
      if (node->refCount > 0) e.kind = kExprNumber;
      break;
    case kTmsTagVariable:
      e.kind = kExprVariable;
      e.var = node;
      break;
    case kTmsTagRead:
      // The read is shortened to its variable, but node remains the read itself, so a value that
      // is not a number is still evaluated through it.
      if (TmsRef* v = OperandOf(node, 0); v && v->tag == kTmsTagVariable) {
        e.kind = kExprVariable;
        e.var = v;
      }
      break;
    case kTmsTagBinary:
    case kTmsTagCompare: {
      auto* op = static_cast<TmsExprNode*>(node);
      TmsRef* left = op->Operand(0);
      TmsRef* right = op->Operand(1);
      const bool arith = op->code == '+' || op->code == '-' || op->code == '*' || op->code == '/';
      // Leaving here keeps kExprTree, so other binary operators are evaluated whole by the tree.
      if (!left || !right || (node->tag == kTmsTagBinary && !arith)) break;
      e.kind = node->tag == kTmsTagBinary ? kExprArith : kExprCompare;
      e.code = op->code;
      e.a = AddExpression(left);
      e.b = AddExpression(right);
      break;
    }
    case kTmsTagCall: {
      // Only calls by name; a member call evaluates its object first.
      if (OperandOf(node, 2)) break;
      std::vector<int> args;
      if (TmsRef* list = OperandOf(node, 1))
        for (int i = 0; i < list->elements.Count(); ++i) args.push_back(AddExpression(list->elements.Items()[i]));
      e.kind = kExprCall;
      e.first = AddList(args);
      e.count = static_cast<int>(args.size());
      break;
    }
    default: break;
  }
  return Add(e);
}

void TmsCompiledBody::RunStatement(const Entry* statement) {
  if (!statement) return;
  const Entry& e = *statement;
  switch (e.kind) {
    case kStmtList: RunList(e); return;
    case kStmtIf: RunIf(e); return;
    case kStmtFlow: RunFlow(e); return;
    case kStmtExpr: Statement(e); return;
    default: TmsRunStatement(e.node); return;
  }
}

void TmsCompiledBody::RunList(const Entry& e) {
  Tamsel* interp = owner;
  interp->flowState = Tamsel::kFlowRun;
  // Locals saved from here on belong to this list. Entered with 3 saves and left with 5, it
  // restores back to 3, also after a return or an error, since both merely end the loop.
  const int depth = interp->localSaves.Count();
  const Entry* const* items = e.items;
  for (int k = 0; k < e.count && interp->flowState == Tamsel::kFlowRun && interp->errorCount == 0; ++k) {
    const Entry* item = items[k];
    if (!item) continue;
    // The common statements run here, without a call of their own.
    switch (item->kind) {
      case kStmtIf: RunIf(*item); break;
      case kStmtFlow: RunFlow(*item); break;
      default: RunStatement(item); break;
    }
  }
  if (interp->localSaves.Count() > depth) TmsRestoreLocals(interp, depth);
}

inline void TmsCompiledBody::RunIf(const Entry& e) {
  // Starts as the else part and is replaced by the first branch whose condition holds; with no
  // else and no match it stays null and nothing runs.
  const Entry* branch = e.po;
  if (e.pa && Condition(*e.pa) != 0) {
    branch = e.pb;
  } else {
    const Entry* const* pairs = e.items;
    for (int k = 0; k + 1 < e.count; k += 2) {
      if (!pairs[k] || Condition(*pairs[k]) == 0) continue;
      branch = pairs[k + 1];
      break;
    }
  }
  if (!branch) return;
  // A block holding only a return, entered while the run goes on normally,
  // does nothing a block does (no flow to reset, no locals to give back).
  Tamsel* interp = owner;
  if (branch->lone && interp->flowState == Tamsel::kFlowRun && interp->errorCount == 0) {
    RunFlow(*branch->lone);
    return;
  }
  RunStatement(branch);
}

inline void TmsCompiledBody::RunFlow(const Entry& e) {
  Tamsel* interp = owner;
  double x;
  // A value read without effects needs no object; the previous return
  // value, if any, is let go first as always.
  if (e.pa && !interp->returnValue && Pure(*e.pa, &x)) {
    interp->returnNumber = x;
    interp->returnIsNumber = true;
  } else if (e.pa) {
    Return(e);
  }
  // Evaluating the value may itself have changed the flow; a state above kFlowEndsRun is kept and
  // not overwritten by this statement's code.
  if (interp->flowState <= Tamsel::kFlowEndsRun) interp->flowState = e.code;
}

void TmsCompiledBody::Return(const Entry& e) {
  Tamsel* interp = owner;
  // Let go before the new value is evaluated, because a call inside that value may return through
  // the same interpreter fields.
  if (interp->returnValue) interp->returnValue->Release();
  interp->returnValue = nullptr;
  interp->returnIsNumber = false;
  double number;
  bool isNumber;
  // The common return of an operator on calls takes no call of its own.
  const Entry& value = *e.pa;
  TmsRef* v = !value.leafy && (value.kind == kExprArith || value.kind == kExprCompare)
                  ? Operands(value, &number, &isNumber)
                  : Evaluate(value, &number, &isNumber);
  if (isNumber) {
    interp->returnNumber = number;
    interp->returnIsNumber = true;
  } else {
    // The interpreter keeps its own reference, which the next return releases above.
    interp->returnValue = v ? v->AddRef() : nullptr;
  }
}

void TmsCompiledBody::Statement(const Entry& e) {
  double number;
  bool isNumber;
  TmsRef* r = Evaluate(*e.pa, &number, &isNumber);
  if (r) {
    TmsHold drop(r);
  }
}

TmsRef* TmsCompiledBody::Evaluate(const Entry& e, double* number, bool* isNumber) {
  double x;
  if (Pure(e, &x)) return GiveNumber(x, number, isNumber);
  switch (e.kind) {
    case kExprArith:
    case kExprCompare: return Operator(e, number, isNumber);
    case kExprCall: return Call(e, number, isNumber);
    default: return TmsEvaluateNode(e.node, number, isNumber);
  }
}

// Evaluate and Operands are both forced inline and use each other, so nested operators need this
// real call for the recursion to pass through.
TmsRef* TmsCompiledBody::Operator(const Entry& e, double* number, bool* isNumber) {
  return Operands(e, number, isNumber);
}

TmsRef* TmsCompiledBody::Operands(const Entry& e, double* number, bool* isNumber) {
  double x, y;
  bool xIsNumber, yIsNumber;
  TmsRef* left = Evaluate(*e.pa, &x, &xIsNumber);
  // A bare number needs no holding while the right side runs, so two numbers are combined without
  // an operand object.
  if (xIsNumber) {
    TmsRef* right = Evaluate(*e.pb, &y, &yIsNumber);
    if (yIsNumber) return GiveNumber(Operate(e.kind == kExprArith, e.code, x, y), number, isNumber);
    TmsOperand a(nullptr, x, true);
    TmsOperand b(right, y, false);
    return Combine(e, a, b, number, isNumber);
  }
  // The left operand is held while the right one is evaluated.
  TmsOperand a(left, x, false);
  TmsRef* right = Evaluate(*e.pb, &y, &yIsNumber);
  TmsOperand b(right, y, yIsNumber);
  return Combine(e, a, b, number, isNumber);
}

TmsRef* TmsCompiledBody::Call(const Entry& e, double* number, bool* isNumber) {
  const Entry* const* args = e.items;
  const int count = e.count;
  // Invoke asks for arguments by position, so it decides when each is evaluated. Positions past
  // those laid out from the call go to the tree.
  return static_cast<FunctionCallThing*>(e.node)->Invoke(
      [this, args, count](int k, TmsRef* a) {
        // An argument node is laid out whenever it is there to evaluate.
        return k < count ? Argument(*args[k]) : TmsArgumentValue(a);
      },
      number, isNumber);
}

double TmsCompiledBody::Condition(const Entry& e) {
  if (e.kind != kExprCompare) return TmsConditionValue(e.node);
  double number;
  if (Pure(e, &number)) return number;
  bool isNumber;
  TmsRef* r = Evaluate(e, &number, &isNumber);
  // A comparison with no truth reported its error; it reads as 0.
  return isNumber ? number : r ? r->ToDouble() : 0;
}

TmsRef* TmsCompiledBody::Argument(const Entry& e) {
  switch (e.kind) {
    case kExprArith:
    case kExprCompare:
    case kExprCall: {
      // Made into an object, as the tree passes these nodes' numbers.
      double number;
      bool isNumber = Pure(e, &number);
      // For f(n - 1) with n holding 5, Pure gives 4 and Evaluate is skipped; the 4 then becomes an
      // object carrying the argument node's line.
      TmsRef* r = isNumber ? nullptr : Evaluate(e, &number, &isNumber);
      return isNumber ? NewDoubleThing(e.node->interp, e.node->line, number) : r;
    }
    // Literals and variables come here too, so the tree decides how they are passed.
    default: return TmsArgumentValue(e.node);
  }
}
