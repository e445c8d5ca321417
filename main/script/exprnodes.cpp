/*
 * Evaluates the operator nodes of a script's expression tree: arithmetic, comparison, assignment,
 * subscripts, attributes and the like, whose operands are child elements of the node. A value
 * travels either as an object returned by Evaluate or, to spare making one, as a plain double
 * through EvaluateNumber, which then returns null with *isNumber set. Results are handed back
 * without a reference for the caller, so code that lets go of its operands first takes a reference
 * on the result and gives it up last. Assign stores through subscripts and attributes, while the
 * other nodes here refuse it with 0. The New... functions at the end build the nodes and fix the
 * operand order that the evaluators rely on.
 */
#include "script/exprnodes.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/base/alloc.h"
#include "script/listthing.h"
#include "script/nodedispatch.h"
#include "script/geomthings.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// T is the concrete class, so the copy has the same type as self. The tag is not a constructor
// argument and is carried over separately.
template <typename T>
TmsRef* CloneNode(T* self) {
  auto* copy = new T(self->interp, self->line, self->code, self->text);
  copy->CopyFrom(self);
  copy->tag = self->tag;
  return copy;
}

TmsRef* Make(TmsExprNode* node, std::initializer_list<TmsRef*> operands) {
  // Operands are appended in list order, so {left, right} become Operand(0) and Operand(1).
  for (TmsRef* o : operands) node->InsertElement(node->ElementCount(), o);
  return node;
}

// Hands a held result back without a reference: a temporary again, or
// still held by whoever else holds it.
TmsRef* Unhold(TmsRef* r) {
  // The count is lowered directly, so reaching zero does not destroy r here. The caller must have
  // added the reference being taken away.
  --r->refCount;
  return r;
}

// Runs body, which returns its result with a reference taken before the
// holds of its operands end, and hands the result back without it.
template <typename Body>
TmsRef* KeepPast(Body body) {
  // The TmsHold locals inside body have ended once body() returns. The extra reference is what
  // keeps, for instance, an element of a temporary list alive until this point.
  TmsRef* r = body();
  return r ? Unhold(r) : nullptr;
}

bool Truth(double x) { return x != 0; }  // NaN counts as true

// c is a three-way result: negative, zero or positive for less, equal or greater. For 2 <= 3 it is
// -1, and -1 <= 0 holds. Codes without a case of their own are treated as "not equal".
bool Relation(int code, double c) {
  switch (code) {
    case '<': return c < 0;
    case '>': return c > 0;
    case kOpEqual: return c == 0;
    case kOpLessEqual: return c <= 0;
    case kOpGreaterEqual: return c >= 0;
    default: return c != 0 || std::isnan(c);
  }
}

TmsRef* NoValue(TmsRef* node, const char* message) {
  node->Error(message);
  return nullptr;
}

// The 0 only fills the return value; failure shows in the caller's ok flag, which stays false.
double NoNumber(TmsRef* node, const char* message) {
  node->Error(message);
  return 0;
}

// One operand's value, evaluated now.
class OperandValue : public TmsOperand {
public:
  // Evaluation happens in the constructor, so the order in which operands are declared is the
  // order in which the script's operands run. An object result is held from here on.
  explicit OperandValue(TmsRef* node) { object = TmsEvaluateNode(node, &number, &isNumber); if (object) object->AddRef(); }
};

// A node's value as an object, made from its number when it gave one.
TmsRef* AsObject(TmsRef* node) {
  // Neither variable is initialised, so an EvaluateNumber reached from here must set *isNumber on
  // every path. The nodes that define Evaluate through this function keep all their work in
  // EvaluateNumber.
  double n;
  bool isNumber;
  TmsRef* r = node->EvaluateNumber(&n, &isNumber);
  return isNumber ? NewDoubleThing(node->interp, node->line, n) : r;
}

// The null returned here means "see *number". Null with *isNumber false means there is no value at
// all, so callers must look at the flag before the pointer.
TmsRef* GiveNumber(double value, double* number, bool* isNumber) {
  *number = value;
  *isNumber = true;
  return nullptr;
}

// The attribute name of an attribute node, into a 256-byte buffer.
void AttribName(TmsExprNode* node, char* name) {
  // The caller's buffer must hold 256 bytes. With code '$' the operand's text names a global, and
  // that global's text is the attribute name: text "n" with global n holding "x" gives "x".
  name[0] = 0;
  TmsRef* n = node->Operand(1);
  if (n) n->ToCString(name, 256);
  if (node->code != '$') return;
  TmsRef* var = node->interp ? node->interp->GetGlobal(name) : nullptr;
  // Cleared after the lookup has used it, so a failed indirection leaves an empty name and not the
  // global's name.
  name[0] = 0;
  if (var)
    var->ToCString(name, 256);
  else
    node->Error("No indirect attribute name");
}

}  // namespace

TmsRef* TmsOperand::Object(TmsRef* node) {
  // The object for a number is made on first request and kept with a reference, so later calls
  // return the same one. The caller borrows it from the operand, and gets null if the operand had
  // no value.
  if (isNumber && !object) object = NewDoubleThing(node->interp, node->line, number)->AddRef();
  return object;
}

double TmsArith(int code, double a, double b) {
  // These five work on doubles. Division by zero follows floating point: 1/0 is infinite and 0/0
  // is NaN.
  switch (code) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return a / b;
    case kOpPower: return std::pow(a, b);
    default: break;
  }
  // The remaining operators work on integers, so both sides are converted before the second
  // switch.
  int x = TmsToInt(a), y = TmsToInt(b);
  switch (code) {
    case '%':
      if (y == 0) return NAN;
      // The remainder by -1 is 0 for every integer, and computing INT_MIN % -1 would overflow,
      // which C++ leaves undefined.
      if (y == -1) return 0;
      return x % y;
    case '&': return x & y;
    case '|': return x | y;
    case '^': return x ^ y;
    // The count is masked to 0..31, so a shift by 33 shifts by 1; a count outside that range is
    // undefined for a 32-bit int. Shifting as unsigned lets high bits fall off without signed
    // overflow.
    case kOpShiftLeft: return static_cast<int>(static_cast<unsigned>(x) << (y & 31));
    case kOpShiftRight: return x >> (y & 31);
    default: return 0;
  }
}

// Each class needs its own Clone so that CloneNode sees the concrete type. EvalThing defines its
// Clone by hand further down.
#define TMS_NODE_COMMON(Class)                                   \
  TmsRef* Class::Clone() { return CloneNode(this); }
TMS_NODE_COMMON(BinryOpThing)
TMS_NODE_COMMON(CompareOpThing)
TMS_NODE_COMMON(CondOpThing)
TMS_NODE_COMMON(UnryOpThing)
TMS_NODE_COMMON(ConcatThing)
TMS_NODE_COMMON(AssgnOpThing)
TMS_NODE_COMMON(IncrOpThing)
TMS_NODE_COMMON(QuesComThing)
TMS_NODE_COMMON(SubscriptThing)
TMS_NODE_COMMON(AttribThing)
TMS_NODE_COMMON(IndirNameThing)
TMS_NODE_COMMON(ListCountThing)
TMS_NODE_COMMON(OperatorNewThing)
TMS_NODE_COMMON(OperatorDeleteThing)
#undef TMS_NODE_COMMON

// Only subscripts and attributes are places a value can be stored in.
int BinryOpThing::Assign(TmsRef*) { return 0; }
// A result of 0 tells the caller that nothing was stored; AssgnOpThing::EvaluateNumber turns it
// into "Can't assign to this object".
int CompareOpThing::Assign(TmsRef*) { return 0; }
int CondOpThing::Assign(TmsRef*) { return 0; }
int UnryOpThing::Assign(TmsRef*) { return 0; }
int ConcatThing::Assign(TmsRef*) { return 0; }
int AssgnOpThing::Assign(TmsRef*) { return 0; }
int IncrOpThing::Assign(TmsRef*) { return 0; }
int QuesComThing::Assign(TmsRef*) { return 0; }
int IndirNameThing::Assign(TmsRef*) { return 0; }
int ListCountThing::Assign(TmsRef*) { return 0; }
int EvalThing::Assign(TmsRef*) { return 0; }
int OperatorNewThing::Assign(TmsRef*) { return 0; }
int OperatorDeleteThing::Assign(TmsRef*) { return 0; }

// The buffer must hold 256 bytes for all the Describe methods. A node built without operator text
// prints an empty string here, not a null pointer.
void BinryOpThing::Describe(char* buf) { std::snprintf(buf, 256, "Op. %s", text ? text : ""); }
void CompareOpThing::Describe(char* buf) { std::snprintf(buf, 256, "Op. %s", text ? text : ""); }
// The code is a single character standing for the doubled operator, so '|' prints as "Condit ||".
void CondOpThing::Describe(char* buf) { std::snprintf(buf, 256, "Condit %c%c", code, code); }
void UnryOpThing::Describe(char* buf) { std::snprintf(buf, 256, "UOp. %c", code); }
void ConcatThing::Describe(char* buf) { std::snprintf(buf, 256, "Concat"); }
void AssgnOpThing::Describe(char* buf) { std::snprintf(buf, 256, "Op. %c=", code); }
void IncrOpThing::Describe(char* buf) { std::snprintf(buf, 256, "IncrOp. %s", text ? text : ""); }
void QuesComThing::Describe(char* buf) { std::snprintf(buf, 256, "QuesCom"); }
void SubscriptThing::Describe(char* buf) { std::snprintf(buf, 256, "Subscript"); }
void AttribThing::Describe(char* buf) { std::snprintf(buf, 256, "Attrib %c", code); }
void IndirNameThing::Describe(char* buf) { std::snprintf(buf, 256, "IndirName"); }
void ListCountThing::Describe(char* buf) { std::snprintf(buf, 256, "ListCount"); }
void EvalThing::Describe(char* buf) { std::snprintf(buf, 256, "Eval"); }
void OperatorNewThing::Describe(char* buf) { std::snprintf(buf, 256, "OperatorNew"); }
void OperatorDeleteThing::Describe(char* buf) { std::snprintf(buf, 256, "OperatorDelete"); }

TmsRef* BinryOpThing::Evaluate() { return AsObject(this); }

namespace {

double Arith(int code, double x, double y) {
  switch (code) {  // the common cases without the call
    case '+': return x + y;
    case '-': return x - y;
    case '*': return x * y;
    default: return TmsArith(code, x, y);
  }
}

// The comparison of two numbers; NaN compares false except for "!=".
double CompareNumbers(int code, double x, double y) {
  // All three tests fail when either side is NaN, which leaves c as NaN to mark the pair as
  // unordered.
  const double c = x < y ? -1 : x > y ? 1 : x == y ? 0 : NAN;
  return std::isnan(c) ? code == kOpNotEqual : Relation(code, c);
}

}  // namespace

TmsRef* BinryOpThing::EvaluateNumber(double* number, bool* isNumber) {
  double x, y;
  // Numbers read straight from literals and variables; reading them has no
  // effect, so anything else starts again on the full path.
  if (TmsQuickNumber(Operand(0), &x) && TmsQuickNumber(Operand(1), &y))
    return GiveNumber(Arith(code, x, y), number, isNumber);
  *isNumber = false;
  if (!Operand(0) || !Operand(1)) return NoValue(this, "Bad BinryOp argument");
  // The left operand is evaluated before the right because it is declared first; swapping these
  // lines would change the order of side effects in scripts.
  OperandValue a(Operand(0));
  OperandValue b(Operand(1));
  return TmsBinaryOfValues(this, a, b, number, isNumber);
}

TmsRef* TmsBinaryOfValues(BinryOpThing* op, TmsOperand& a, TmsOperand& b, double* number, bool* isNumber) {
  *isNumber = false;
  // The left operand alone picks the path. An object on the right of a plain number does not get
  // the call and is read as a number below.
  if (!a.isNumber && a.object && a.object->Kind() >= kTmsObject) {
    // Objects, lists, points, vectors and transforms answer operators as
    // member functions named by the operator's text.
    Tab<TmsRef*> args;
    // The member function takes objects, so a plain number on the right is wrapped first; a vector
    // times 2 becomes a call of "*" on the vector with one number object.
    args.Add(b.Object(op));
    TmsRef* r = a.object->Call(op->text, args, op->line);
    if (r) r->AddRef();  // kept alive past the operands' release
    // The result may be an operand itself or something it holds, so both are let go while r still
    // has its own reference, and that reference is given up last.
    a.Drop();
    b.Drop();
    return r ? Unhold(r) : nullptr;
  }
  return GiveNumber(Arith(op->code, a.Number(), b.Number()), number, isNumber);
}

// *ok tells a false comparison from a failed one, as both return 0. Literals and plain variables
// are compared without making objects or taking holds.
double CompareOpThing::Outcome(bool* ok) {
  double x, y;
  if (TmsQuickNumber(Operand(0), &x) && TmsQuickNumber(Operand(1), &y)) {
    *ok = true;
    return CompareNumbers(code, x, y);
  }
  *ok = false;
  if (!Operand(0) || !Operand(1)) return NoNumber(this, "Bad CompareOp argument");
  OperandValue left(Operand(0));
  OperandValue right(Operand(1));
  return TmsCompareValues(this, left, right, ok);
}

// CompareNumbers has internal linkage; this gives other code the same rule, NaN included.
double TmsCompareNumbers(int code, double x, double y) { return CompareNumbers(code, x, y); }

double TmsCompareValues(CompareOpThing* op, TmsOperand& left, TmsOperand& right, bool* ok) {
  *ok = false;
  double c;
  // The tests run from cheapest to most general: two plain numbers, any string, two number
  // objects, different types, same type.
  if (left.isNumber && right.isNumber) {
    *ok = true;
    return CompareNumbers(op->code, left.number, right.number);
  }
  TmsRef* a = left.Object(op);
  TmsRef* b = right.Object(op);
  if (!a || !b) return NoNumber(op, "Bad CompareOp argument");
  if (a->Kind() == kTmsString || b->Kind() == kTmsString) {
    // One string is enough to compare both sides as text. The number 9 against "10" compares '9'
    // with '1', so 9 comes out greater. Each ToCString call returns a block that must be freed
    // here.
    char* x = a->ToCString(nullptr, 0);
    char* y = b->ToCString(nullptr, 0);
    c = std::strcmp(x ? x : "", y ? y : "");
    std::free(x);
    std::free(y);
  } else if (a->Kind() == kTmsNumber && b->Kind() == kTmsNumber) {
    double x = a->ToDouble(), y = b->ToDouble();
    c = x < y ? -1 : x > y ? 1 : x == y ? 0 : NAN;
  } else if (std::strcmp(a->TypeName(), b->TypeName()) != 0) {
    // Values of different types can only be tested for equality: "==" gives 0 and "!=" gives 1,
    // while an ordering is an error.
    if (op->code != kOpEqual && op->code != kOpNotEqual) return NoNumber(op, "Mismatched comparison operands");
    *ok = true;
    return op->code == kOpNotEqual;
  } else {
    // Two values of the same type are ordered by the type itself, and a NaN from Compare marks
    // them as unordered.
    c = a->Compare(b);
  }
  *ok = true;
  // NaN compares false except for "!=".
  return std::isnan(c) ? op->code == kOpNotEqual : Relation(op->code, c);
}

TmsRef* CompareOpThing::Evaluate() {
  bool ok;
  double r = Outcome(&ok);
  return ok ? NewDoubleThing(interp, line, r) : nullptr;
}

TmsRef* CompareOpThing::EvaluateNumber(double* number, bool* isNumber) {
  bool ok;
  double r = Outcome(&ok);
  if (ok) return GiveNumber(r, number, isNumber);
  *isNumber = false;
  return nullptr;
}

double CompareOpThing::ToDouble() {
  bool ok;
  return Outcome(&ok);
}

double CondOpThing::Outcome(bool* ok) {
  *ok = true;
  // A missing operand is reported, but ok stays true, so the node still yields the number 0,
  // unlike a failed comparison.
  if (!Operand(0) || !Operand(1)) {
    Error("Bad CondOp argument");
    return 0;
  }
  bool left = Truth(Operand(0)->ToDouble());
  // The right operand is evaluated only when the left has not settled the result, so its side
  // effects may not happen. The result is 0 or 1, not the operand's value.
  return code == '|' ? left || Truth(Operand(1)->ToDouble()) : left && Truth(Operand(1)->ToDouble());
}

TmsRef* CondOpThing::Evaluate() {
  bool ok;
  return NewDoubleThing(interp, line, Outcome(&ok));
}

TmsRef* CondOpThing::EvaluateNumber(double* number, bool* isNumber) {
  bool ok;
  return GiveNumber(Outcome(&ok), number, isNumber);
}

double CondOpThing::ToDouble() {
  bool ok;
  return Outcome(&ok);
}

TmsRef* UnryOpThing::Evaluate() { return AsObject(this); }

namespace {

// "!" agrees with Truth: NaN counts as true, so !NaN is 0. "~" works on the integer value, so ~5
// is -6. Any other code returns x unchanged.
double Unary(int code, double x) { return code == '!' ? (x == 0) : code == '-' ? -x : code == '~' ? ~TmsToInt(x) : x; }

}  // namespace

TmsRef* UnryOpThing::EvaluateNumber(double* number, bool* isNumber) {
  *isNumber = false;
  if (!Operand(0)) return NoValue(this, "Bad UnryOp argument");
  OperandValue operand(Operand(0));
  if (operand.isNumber) return GiveNumber(Unary(code, operand.number), number, isNumber);
  TmsRef* v = operand.object;
  if (!v) return NoValue(this, "Bad UnryOp argument after Eval");
  const int kind = v->Kind();
  if (kind == kTmsVector || kind == kTmsPoint) {
    // Zeroed first, so components that GetComponents leaves alone read as 0.
    double c[12] = {};
    v->GetComponents(c);
    if (code != '-')
      Error(kind == kTmsVector ? "Negate is the only unary operation on a vector"
                               : "Negate is the only unary operation on a point");
    for (double& e : c) e = -e;
    // The components were copied out, so a new object carries the negated values and the operand
    // keeps its own.
    if (kind == kTmsVector) return NewVectorThing(interp, c, line);
    return NewPointThing(interp, c, line);
  }
  return GiveNumber(Unary(code, v->ToDouble()), number, isNumber);
}

TmsRef* ConcatThing::Evaluate() {
  // Each side's text, joined in one block the result takes: a string grown
  // in a loop is copied once a pass, not four times.
  char* side[2];
  size_t length[2];
  // Each text is a block of its own that must be freed on every way out. A missing operand or a
  // null text counts as empty.
  for (int i = 0; i < 2; ++i) {
    TmsRef* o = Operand(i);
    side[i] = o ? o->ToCString(nullptr, 0) : nullptr;
    length[i] = side[i] ? std::strlen(side[i]) : 0;
  }
  // Tested before the joined block is allocated; a total of exactly TmsMaxTextBytes is still
  // allowed.
  if (length[0] + length[1] > TmsMaxTextBytes) {
    std::free(side[0]);
    std::free(side[1]);
    return NoValue(this, "String too long: it would pass the memory allowed for one text");
  }
  // One byte is added for the terminator: "ab" and "cde" need 2 + 3 + 1 = 6.
  char* joined = static_cast<char*>(RetryMalloc(length[0] + length[1] + 1));
  // The length tests also keep memcpy from being called with a null side.
  if (length[0]) std::memcpy(joined, side[0], length[0]);
  if (length[1]) std::memcpy(joined + length[0], side[1], length[1]);
  joined[length[0] + length[1]] = 0;
  std::free(side[0]);
  std::free(side[1]);
  // Made without text and then given the joined block, which belongs to the string from here on
  // and must not be freed in this function.
  StringThing* result = NewStringThing(interp, nullptr, line);
  result->text = joined;
  return result;
}

TmsRef* AssgnOpThing::Evaluate() { return AsObject(this); }

TmsRef* AssgnOpThing::EvaluateNumber(double* number, bool* isNumber) {
  *isNumber = false;
  TmsRef* target = Operand(0);
  TmsRef* value = Operand(1);
  if (!target || !value) return NoValue(this, "Bad AssgnOp argument");
  double n;
  // ':' is plain assignment; any other code is the arithmetic operator of a compound one, so '+'
  // stands for "+=".
  if (code == ':') {
    bool numeric;
    TmsRef* v = TmsEvaluateNode(value, &n, &numeric);
    if (!numeric) {
      // Held while the target stores it, so a temporary is not lost before it can be returned as
      // the value of the expression. A null value is passed to Assign as well.
      if (v) v->AddRef();
      if (!target->Assign(v)) Error("Can't assign to this object");
      return v ? Unhold(v) : nullptr;
    }
  } else {
    // The target is read before the right side runs, so x += f() uses the x from before the call.
    // With x = 5 and a right side of 3, '+' gives n = 8.
    double a = TmsToDouble(target);
    double b = TmsToDouble(value);
    n = TmsArith(code, a, b);
  }
  TmsStoreNumber(this, target, n);
  // The stored number is also the node's value, so assignments can be chained or used inside
  // larger expressions.
  return GiveNumber(n, number, isNumber);
}

TmsRef* IncrOpThing::Evaluate() { return AsObject(this); }

TmsRef* IncrOpThing::EvaluateNumber(double* number, bool* isNumber) {
  *isNumber = false;
  TmsRef* target = Operand(0);
  if (!target) return NoValue(this, "Bad IncrOp argument");
  double x = TmsToDouble(target);
  // The code is a mode: 0 and 2 add one, 1 and 3 subtract one, and modes up to 1 yield the new
  // value while the others yield the old. With x = 5, mode 0 stores 6 and yields 6, mode 2 stores
  // 6 and yields 5, and mode 3 stores 4 and yields 5.
  double n = code == 0 || code == 2 ? x + 1 : x - 1;
  TmsStoreNumber(this, target, n);
  return GiveNumber(code <= 1 ? n : x, number, isNumber);
}

TmsRef* QuesComThing::Evaluate() {
  if (!Operand(0) || !Operand(1) || !Operand(2)) return NoValue(this, "Bad QuesCom argument");
  // Just the chosen branch is evaluated, although all three operands must be present.
  return Truth(Operand(0)->ToDouble()) ? Operand(1)->Evaluate() : Operand(2)->Evaluate();
}

TmsRef* QuesComThing::EvaluateNumber(double* number, bool* isNumber) {
  *isNumber = false;
  if (!Operand(0) || !Operand(1) || !Operand(2)) return NoValue(this, "Bad QuesCom argument");
  TmsRef* chosen = Truth(Operand(0)->ToDouble()) ? Operand(1) : Operand(2);
  return TmsEvaluateNode(chosen, number, isNumber);
}

TmsRef* SubscriptThing::Evaluate() {
  if (!Operand(1)) return NoValue(this, "no index");
  // The index is evaluated before the list, and Assign below keeps the same order.
  TmsHold index(Operand(1)->Evaluate());
  if (!Operand(0)) return nullptr;
  return KeepPast([&]() -> TmsRef* {
    TmsHold list(Operand(0)->Evaluate());
    if (!list.get()) return NoValue(this, "can't subscript null object");
    // An index expression without a value counts as kTmsNone and ends in "improper index type".
    // Strings look up by key and numbers by position.
    int kind = index.get() ? index->Kind() : kTmsNone;
    TmsRef* r;
    if (kind == kTmsString)
      r = list->KeyedGet(index.get(), line);
    else if (kind == kTmsNumber)
      r = list->ObjectAt(TmsToInt(index->ToDouble()), line);
    else
      r = NoValue(this, "improper index type");
    return r ? r->AddRef() : nullptr;  // kept alive past the list's release
  });
}

int SubscriptThing::Assign(TmsRef* value) {
  if (!Operand(1)) {
    Error("no error");
    return 0;
  }
  TmsHold index(Operand(1)->Evaluate());
  TmsRef* target = Operand(0);
  if (!target) return 0;
  TmsRef* found = target->Evaluate();
  // If the target has no value yet, a fresh list receives the element. The setters also get the
  // target node, since the list alone does not tell where it came from.
  TmsHold list(found ? found : NewListThing(interp, line));
  int kind = index.get() ? index->Kind() : kTmsNone;
  if (kind == kTmsString) return list->KeyedSet(index.get(), value, target);
  if (kind == kTmsNumber) return list->SetObjectAt(TmsToInt(index->ToDouble()), value, target);
  Error("improper index type");
  return 0;
}

namespace {

// The attribute of the node's object. With `number` given, an attribute
// that is a plain number (a vector's component) comes back there, with
// *isNumber set and no object made for it: loops reading components of
// vectors would otherwise make and drop a number for each read.
TmsRef* ReadAttribute(AttribThing* node, double* number, bool* isNumber) {
  if (!node->Operand(0)) return NoValue(node, "Attempt to take attribute of nothing");
  return KeepPast([&]() -> TmsRef* {
    // The object is held while the name is worked out and the attribute read, as an indirect name
    // or the read itself may run other code.
    TmsHold object(node->Operand(0)->Evaluate());
    if (!object.get()) return nullptr;
    char name[256];
    AttribName(node, name);
    // Tried first when the caller accepts numbers; the null returned after it is no failure,
    // because *isNumber is already set. Evaluate passes null for both pointers and goes straight
    // to GetAttr.
    if (number && object->GetNumberAttr(name, number)) {
      *isNumber = true;
      return nullptr;
    }
    TmsRef* r = object->GetAttr(name, node->line);
    return r ? r->AddRef() : nullptr;
  });
}

}  // namespace

TmsRef* AttribThing::Evaluate() { return ReadAttribute(this, nullptr, nullptr); }

TmsRef* AttribThing::EvaluateNumber(double* number, bool* isNumber) {
  *isNumber = false;
  // ReadAttribute sets *isNumber to true but never to false, so the reset above must come before
  // this call.
  TmsRef* r = ReadAttribute(this, number, isNumber);
  return *isNumber ? nullptr : TmsTakeNumber(r, number, isNumber);
}

int AttribThing::Assign(TmsRef* value) {
  if (!Operand(0)) return 0;
  // The attribute is set on the object the operand evaluates to. Without such an object the result
  // is 0 and the attribute name is not worked out.
  TmsHold object(Operand(0)->Evaluate());
  if (!object.get()) return 0;
  char name[256];
  AttribName(this, name);
  return object->SetAttr(name, value, Operand(0));
}

TmsRef* IndirNameThing::Evaluate() {
  if (!Operand(0) || !interp) return nullptr;
  // The operand's text is the name of a global variable, and the node's value is whatever that
  // lookup gives.
  char name[256];
  Operand(0)->ToCString(name, sizeof name);
  return interp->GetGlobal(name);
}

TmsRef* ListCountThing::Evaluate() {
  if (!Operand(0)) return nullptr;
  TmsHold v(Operand(0)->Evaluate());
  // An operand without a value counts as 0 elements and is not an error.
  return NewDoubleThing(interp, line, v.get() ? v->ObjectCount() : 0);
}

namespace {

// Operator new: the operand's value p and op(p); p is destroyed
// when it is an unreferenced temporary that the result is not.
template <typename Op>
TmsRef* ThroughValue(TmsRef* operand, Op op) {
  if (!operand) return nullptr;
  return KeepPast([&]() -> TmsRef* {
    TmsHold p(operand->Evaluate());
    if (!p.get()) return nullptr;
    // p stays held while op runs, and the result gets its own reference before that hold ends, so
    // op may return p itself.
    TmsRef* r = op(p.get());
    return r ? r->AddRef() : nullptr;
  });
}

}  // namespace

TmsRef* EvalThing::Evaluate() {
  TmsRef* operand = Operand(0);
  if (operand && operand->tag == kTmsTagVariable) {
    // The tag vouches for the cast. A variable that is empty or holds a number is answered at
    // once, without touching reference counts; other values take the general path below.
    TmsRef* p = static_cast<ContainerObThing*>(operand)->Value();
    if (!p || p->tag == kTmsTagNumber) return p;  // a number is its own value
  }
  TmsRef* p = operand ? operand->Evaluate() : nullptr;
  if (!p) return nullptr;
  p->AddRef();
  // There are two evaluations: the operand gives p, and p in turn gives r, which differs from p
  // when a variable holds something that is itself still to be evaluated.
  TmsRef* r = p->Evaluate();
  // A value is its own value (the usual case): no further holds to take.
  if (r == p) return Unhold(p);
  if (r) r->AddRef();
  // r may live inside p, so p is released only after r has its own reference.
  p->Release();
  return r ? Unhold(r) : nullptr;
}

TmsRef* EvalThing::EvaluateNumber(double* number, bool* isNumber) {
  *isNumber = false;
  TmsRef* operand = Operand(0);
  // A number needs no second evaluation, so it is passed straight on through the caller's
  // pointers.
  TmsRef* p = operand ? TmsEvaluateNumber(operand, number, isNumber) : nullptr;
  if (!p) return nullptr;  // a number, or nothing
  p->AddRef();
  TmsRef* r = p->Evaluate();
  if (r == p) return Unhold(p);
  if (r) r->AddRef();
  p->Release();
  return r ? TmsTakeNumber(Unhold(r), number, isNumber) : nullptr;
}

TmsRef* OperatorNewThing::Evaluate() {
  return ThroughValue(Operand(0), [](TmsRef* p) { return p->OperatorNew(); });
}

TmsRef* OperatorDeleteThing::Evaluate() {
  if (!Operand(0)) return nullptr;
  TmsHold v(Operand(0)->Evaluate());
  // The value stays held through Delete, so the call does not run on an object that has gone. An
  // operand without a value is passed over without an error, and the node itself yields nothing.
  if (v.get() && !v->Delete()) Error("Can't delete this type of object");
  return nullptr;
}

// The text is more than a label: TmsBinaryOfValues uses it as the name of the member function to
// call on an object. The tag marks the kind of node, so code can recognise it without a virtual
// call.
TmsRef* NewBinryOpThing(Tamsel* interp, TmsRef* left, int code, const char* text, TmsRef* right, int line) {
  TmsRef* node = Make(new BinryOpThing(interp, line, code, text), {left, right});
  node->tag = kTmsTagBinary;
  return node;
}
TmsRef* NewCompareOpThing(Tamsel* interp, TmsRef* left, int code, const char* text, TmsRef* right, int line) {
  TmsRef* node = Make(new CompareOpThing(interp, line, code, text), {left, right});
  node->tag = kTmsTagCompare;
  return node;
}
TmsRef* NewCondOpThing(Tamsel* interp, TmsRef* left, int code, TmsRef* right, int line) {
  return Make(new CondOpThing(interp, line, code, nullptr), {left, right});
}
TmsRef* NewUnryOpThing(Tamsel* interp, int code, TmsRef* operand, int line) {
  return Make(new UnryOpThing(interp, line, code, nullptr), {operand});
}
TmsRef* NewConcatThing(Tamsel* interp, TmsRef* left, TmsRef* right, int line) {
  return Make(new ConcatThing(interp, line, 0, nullptr), {left, right});
}
// The code is ':' for plain assignment, or the operator that combines the old value with the new
// one.
TmsRef* NewAssgnOpThing(Tamsel* interp, TmsRef* target, int code, TmsRef* value, int line) {
  TmsRef* node = Make(new AssgnOpThing(interp, line, code, nullptr), {target, value});
  node->tag = kTmsTagAssign;
  return node;
}
// The mode, 0 to 3, is stored as the node's code, where IncrOpThing::EvaluateNumber reads both
// direction and result from it.
TmsRef* NewIncrOpThing(Tamsel* interp, int mode, const char* text, TmsRef* target, int line) {
  return Make(new IncrOpThing(interp, line, mode, text), {target});
}
// The condition must stay Operand(0), with the true branch at 1 and the false branch at 2.
TmsRef* NewQuesComThing(Tamsel* interp, TmsRef* condition, TmsRef* then, TmsRef* otherwise, int line) {
  return Make(new QuesComThing(interp, line, 0, nullptr), {condition, then, otherwise});
}
TmsRef* NewSubscriptThing(Tamsel* interp, TmsRef* list, TmsRef* index, int line) {
  return Make(new SubscriptThing(interp, line, 0, nullptr), {list, index});
}
// The object is Operand(0) and the name Operand(1). Code '$' makes AttribName look the name up
// through a global.
TmsRef* NewAttribThing(Tamsel* interp, TmsRef* object, int code, TmsRef* name, int line) {
  return Make(new AttribThing(interp, line, code, nullptr), {object, name});
}
TmsRef* NewIndirNameThing(Tamsel* interp, TmsRef* name, int line) {
  return Make(new IndirNameThing(interp, line, 0, nullptr), {name});
}
TmsRef* NewListCountThing(Tamsel* interp, TmsRef* list, int line) {
  return Make(new ListCountThing(interp, line, 0, nullptr), {list});
}
TmsRef* EvalThing::Clone() {
  TmsRef* copy = CloneNode(this);
  // The copy carries the read tag whatever tag self had, matching what NewEvalThing gives a new
  // node.
  copy->tag = kTmsTagRead;
  return copy;
}

TmsRef* NewEvalThing(Tamsel* interp, TmsRef* operand, int line) {
  TmsRef* node = Make(new EvalThing(interp, line, 0, nullptr), {operand});
  node->tag = kTmsTagRead;
  return node;
}
TmsRef* NewOperatorNewThing(Tamsel* interp, TmsRef* operand, int line) {
  return Make(new OperatorNewThing(interp, line, 0, nullptr), {operand});
}
TmsRef* NewOperatorDeleteThing(Tamsel* interp, TmsRef* operand, int line) {
  return Make(new OperatorDeleteThing(interp, line, 0, nullptr), {operand});
}
