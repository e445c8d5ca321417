// The nodes a function body runs through on every call, reached by their
// tag with direct calls: a recursive script spends most of its time going
// from statement to operator to call and back, and a virtual call at each
// step is most of that.
#pragma once

#include "script/exprnodes.h"
#include "script/stmtnodes.h"
#include "script/values.h"

// node->EvaluateNumber, as TmsEvaluateNumber gives it, calling the common
// operator and call nodes directly.
inline TmsRef* TmsEvaluateNode(TmsRef* node, double* number, bool* isNumber) {
  switch (node->tag) {
    case kTmsTagBinary: {
      // Literals and variables holding numbers, read here without a call.
      auto* op = static_cast<BinryOpThing*>(node);
      double x, y;
      if ((op->code == '+' || op->code == '-') && TmsQuickNumber(op->Operand(0), &x) &&
          TmsQuickNumber(op->Operand(1), &y)) {
        *number = op->code == '+' ? x + y : x - y;
        *isNumber = true;
        return nullptr;
      }
      return op->BinryOpThing::EvaluateNumber(number, isNumber);
    }
    case kTmsTagCompare:
      return static_cast<CompareOpThing*>(node)->CompareOpThing::EvaluateNumber(number, isNumber);
    case kTmsTagCall:
      return static_cast<FunctionCallThing*>(node)->FunctionCallThing::EvaluateNumber(number, isNumber);
    case kTmsTagAssign: return static_cast<AssgnOpThing*>(node)->AssgnOpThing::EvaluateNumber(number, isNumber);
    default: return TmsEvaluateNumber(node, number, isNumber);
  }
}

// node->ToDouble() for a condition.
inline double TmsConditionValue(TmsRef* node) {
  if (node->tag == kTmsTagCompare) {
    auto* op = static_cast<CompareOpThing*>(node);
    double x, y;
    // A number against a number, both read without a call; NaN takes the
    // full path.
    if (TmsQuickNumber(op->Operand(0), &x) && TmsQuickNumber(op->Operand(1), &y) && x == x && y == y) {
      switch (op->code) {
        case '<': return x < y;
        case '>': return x > y;
        case kOpEqual: return x == y;
        case kOpLessEqual: return x <= y;
        case kOpGreaterEqual: return x >= y;
        case kOpNotEqual: return x != y;
        default: break;
      }
    }
    return op->CompareOpThing::ToDouble();
  }
  return TmsToDouble(node);
}

// node->Evaluate() for an argument. A variable's number, or the read of
// one, is passed as it is held (a number is its own value); the nodes whose
// value is a number made into an object give that number, made into one.
inline TmsRef* TmsArgumentValue(TmsRef* node) {
  switch (node->tag) {
    case kTmsTagBinary:
    case kTmsTagCompare:
    case kTmsTagCall:
    case kTmsTagAssign: {
      double number;
      bool isNumber;
      TmsRef* r = TmsEvaluateNode(node, &number, &isNumber);
      return isNumber ? NewDoubleThing(node->interp, node->line, number) : r;
    }
    default: return TmsEvaluateArgument(node);
  }
}

// Runs a statement and frees its result when it is a temporary; a number
// needs no object made for it.
inline void TmsRunStatement(TmsRef* node) {
  switch (node->tag) {
    case kTmsTagStmtList: static_cast<StmtListThing*>(node)->StmtListThing::Evaluate(); return;
    case kTmsTagIf: static_cast<IfElseThing*>(node)->IfElseThing::Evaluate(); return;
    case kTmsTagFlow: static_cast<CtlFlowThing*>(node)->CtlFlowThing::Evaluate(); return;
    default: {
      double number;
      bool isNumber;
      TmsRef* r = TmsEvaluateNode(node, &number, &isNumber);
      if (r) {
        TmsHold drop(r);
      }
    }
  }
}
