// The operator nodes the grammar builds for expressions. Each keeps its
// operands in its element list, in a fixed order (a missing operand is a
// null element), and computes its value in Evaluate, returning a new
// temporary or an object someone else holds, never with a reference for
// the caller.
#pragma once

#include "script/tmsref.h"

// Codes of the operators of more than one character.
enum TmsOpCode {
  kOpEqual = 304, kOpLessEqual = 305, kOpGreaterEqual = 306, kOpNotEqual = 307,
  kOpShiftLeft = 308, kOpShiftRight = 309, kOpPower = 310
};

class TmsExprNode : public TmsRef {
public:
  TmsExprNode(Tamsel* interp, int line, int code, const char* text)
      : TmsRef(interp, line), code(code), text(text) {}
  int Kind() override { return kTmsExpression; }
  // Read from the element list itself, as no node overrides the element
  // accessors: operands are read on every evaluation.
  TmsRef* Operand(int i) { return i < elements.Count() ? elements.Items()[i] : nullptr; }
  int code;
  const char* text;  // the operator's text, not owned; may be null
};

// Nodes whose value is often a number give it through EvaluateNumber, and
// Evaluate makes the number object only for a caller that needs one.
#define TMS_NUMBER_NODE(Class, Name)                                                             \
  class Class : public TmsExprNode {                                                             \
  public:                                                                                        \
    using TmsExprNode::TmsExprNode;                                                              \
    TmsRef* Clone() override;                                                                    \
    TmsRef* Evaluate() override;                                                                 \
    TmsRef* EvaluateNumber(double* number, bool* isNumber) override;                             \
    const char* TypeName() override { return Name; }                                             \
    void Describe(char* buf) override;                                                           \
    int Assign(TmsRef* value) override;                                                          \
  };
TMS_NUMBER_NODE(BinryOpThing, "BinaryOp")
TMS_NUMBER_NODE(UnryOpThing, "UnaryOp")
TMS_NUMBER_NODE(AssgnOpThing, "Assignment")
TMS_NUMBER_NODE(IncrOpThing, "IncrOp")
TMS_NUMBER_NODE(QuesComThing, "QuesCom")
TMS_NUMBER_NODE(EvalThing, "Eval")
TMS_NUMBER_NODE(AttribThing, "Attrib")
#undef TMS_NUMBER_NODE

// Conditions read a comparison's truth as a number; these nodes give it
// without making a number object for it.
#define TMS_TRUTH_NODE(Class, Name)                                                              \
  class Class : public TmsExprNode {                                                             \
  public:                                                                                        \
    using TmsExprNode::TmsExprNode;                                                              \
    TmsRef* Clone() override;                                                                    \
    TmsRef* Evaluate() override;                                                                 \
    TmsRef* EvaluateNumber(double* number, bool* isNumber) override;                             \
    double ToDouble() override;                                                                  \
    const char* TypeName() override { return Name; }                                             \
    void Describe(char* buf) override;                                                           \
    int Assign(TmsRef* value) override;                                                          \
                                                                                                 \
  private:                                                                                       \
    /* The truth; false in *ok when there is none (an error was reported). */                    \
    double Outcome(bool* ok);                                                                    \
  };
TMS_TRUTH_NODE(CompareOpThing, "CompareOp")
TMS_TRUTH_NODE(CondOpThing, "ConditionalOp")
#undef TMS_TRUTH_NODE

#define TMS_NODE(Class, Name)                                                                    \
  class Class : public TmsExprNode {                                                             \
  public:                                                                                        \
    using TmsExprNode::TmsExprNode;                                                              \
    TmsRef* Clone() override;                                                                    \
    TmsRef* Evaluate() override;                                                                 \
    const char* TypeName() override { return Name; }                                             \
    void Describe(char* buf) override;                                                           \
    int Assign(TmsRef* value) override;                                                          \
  };
TMS_NODE(ConcatThing, "Concat")
TMS_NODE(SubscriptThing, "Subscript")
TMS_NODE(IndirNameThing, "IndirName")
TMS_NODE(ListCountThing, "ListCount")
TMS_NODE(OperatorNewThing, "OperatorNew")
TMS_NODE(OperatorDeleteThing, "OperatorDelete")
#undef TMS_NODE

TmsRef* NewBinryOpThing(Tamsel* interp, TmsRef* left, int code, const char* text, TmsRef* right, int line);
TmsRef* NewCompareOpThing(Tamsel* interp, TmsRef* left, int code, const char* text, TmsRef* right, int line);
TmsRef* NewCondOpThing(Tamsel* interp, TmsRef* left, int code, TmsRef* right, int line);
TmsRef* NewUnryOpThing(Tamsel* interp, int code, TmsRef* operand, int line);
TmsRef* NewConcatThing(Tamsel* interp, TmsRef* left, TmsRef* right, int line);
TmsRef* NewAssgnOpThing(Tamsel* interp, TmsRef* target, int code, TmsRef* value, int line);
TmsRef* NewIncrOpThing(Tamsel* interp, int mode, const char* text, TmsRef* target, int line);
TmsRef* NewQuesComThing(Tamsel* interp, TmsRef* condition, TmsRef* then, TmsRef* otherwise, int line);
TmsRef* NewSubscriptThing(Tamsel* interp, TmsRef* list, TmsRef* index, int line);
TmsRef* NewAttribThing(Tamsel* interp, TmsRef* object, int code, TmsRef* name, int line);
TmsRef* NewIndirNameThing(Tamsel* interp, TmsRef* name, int line);
TmsRef* NewListCountThing(Tamsel* interp, TmsRef* list, int line);
TmsRef* NewEvalThing(Tamsel* interp, TmsRef* operand, int line);
TmsRef* NewOperatorNewThing(Tamsel* interp, TmsRef* operand, int line);
TmsRef* NewOperatorDeleteThing(Tamsel* interp, TmsRef* operand, int line);

// One operand's value for the time of a use: a plain number, or an object
// held until Drop or the end of the use.
class TmsOperand {
public:
  TmsOperand() = default;
  // Takes an evaluation's result as EvaluateNumber gives it.
  TmsOperand(TmsRef* result, double n, bool numeric) : number(n), isNumber(numeric), object(result) {
    if (object) object->AddRef();
  }
  ~TmsOperand() { Drop(); }
  TmsOperand(const TmsOperand&) = delete;
  TmsOperand& operator=(const TmsOperand&) = delete;
  double Number() { return isNumber ? number : object ? object->ToDouble() : 0; }
  // The value as an object, a number made into one for the callers that
  // need an object.
  TmsRef* Object(TmsRef* node);
  void Drop() {
    if (object) object->Release();
    object = nullptr;
  }
  double number = 0;
  bool isNumber = false;
  TmsRef* object = nullptr;
};

// A binary operator (`op`'s code and text) on its two operands' values, as
// EvaluateNumber gives it.
TmsRef* TmsBinaryOfValues(BinryOpThing* op, TmsOperand& a, TmsOperand& b, double* number, bool* isNumber);
// A comparison's truth from its operands' values; *ok is false when there
// is none (the error was reported and 0 comes back).
double TmsCompareValues(CompareOpThing* op, TmsOperand& left, TmsOperand& right, bool* ok);
// The comparison of two plain numbers; NaN compares false except for "!=".
double TmsCompareNumbers(int code, double x, double y);

// a op b as the arithmetic operators compute it; % by 0 gives NaN and the
// smallest integer % -1 gives 0 rather than trapping.
double TmsArith(int code, double a, double b);
