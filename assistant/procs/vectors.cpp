/*
 * Builds, prints, takes apart and calculates with vectors and points of the rule language. A value
 * lives as an atom whose text is its bracketed components; the procs parse that text, work in
 * doubles and produce a new atom, so operands stay unchanged. Vectors and points have separate
 * namespaces and parallel sets of procs. Because comparison goes by atom, the exact digits written
 * matter, and the order of floating-point steps is part of the result.
 */
#include "assistant/procs/vectors.h"

#include <cmath>
#include <cstdio>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "core/base/localefree.h"

namespace {

const RCLAtom* AtomOf(const RCLXTree* arg) { return arg ? arg->Atom() : nullptr; }
// Kinds are compared by pointer against the stock atom; a missing argument is simply not a number.
bool IsNumber(const RCLXTree* arg) {
  return arg && arg->Atom() && arg->Atom()->Kind() == Stock(kStockNumber);
}

Point ArgPoint(const RCLXTree* arg) { return AtomPoint(AtomOf(arg)); }

RCLXTree* NumberValue(RCLWorld* w, double x) { return new RCLXTree(kXTerminal, w->NewNumber(x)); }

void ShowAndMaybeSay(RCLWorld* w, const char* shown, const char* said) {
  w->showList.Add(shown, 0);
  if (w->speechOn) w->sayList.Add(said, 0);
}

// The number children in order, up to n of them.
int Numbers(const RCLXTree* call, double* out, int n) {
  // Words and punctuation among the children are passed over, so only the order of the numbers
  // counts. Slots without a number are not written, which is why callers fill them with zeros
  // first: numbers 1 and 2 for a vector give (1, 2, 0).
  int found = 0;
  for (int i = 0; call && i < call->Count() && found < n; ++i)
    if (IsNumber(call->Child(i))) out[found++] = call->Child(i)->Atom()->number;
  return found;
}

// A number at either end is the factor, the other end the value.
template <typename T, typename Read>
T Factored(const RCLXTree* call, Read read, double* factor) {
  // Starts at zero, and stays so when both ends are numbers; the last one is then the factor. When
  // neither is, the factor stays 1 and the last end supplies the value.
  T v{};
  *factor = 1;
  // Looking at both ends lets "2 * v" and "v * 2" give the same factor and value.
  for (const RCLXTree* end : {ProcArg(call, 0), LastArg(call)}) {
    if (IsNumber(end))
      *factor = end->Atom()->number;
    else
      v = read(end);
  }
  return v;
}

}  // namespace

Vector AtomVector(const RCLAtom* atom) {
  Vector v{0, 0, 0};
  // Scanning stops at the first mismatch and keeps what was read, so a point's text [1,2] reads as
  // (1, 2, 0) and a null atom as zeros.
  if (atom) CScan(atom->Text(), "[%lg,%lg,%lg]", &v.x, &v.y, &v.z);
  return v;
}

Point AtomPoint(const RCLAtom* atom) {
  Point p{0, 0};
  // Reads just the first two numbers, so a vector's text [1,2,3] gives (1, 2).
  if (atom) CScan(atom->Text(), "[%lg,%lg]", &p.x, &p.y);
  return p;
}

Vector ArgVector(const RCLXTree* arg) { return AtomVector(AtomOf(arg)); }

RCLXTree* PointValue(RCLWorld* w, const Point& p) {
  // Two numbers of at most 24 characters with brackets and a comma need 51, well inside the
  // buffer.
  char text[96];
  CFormat(text, sizeof text, "[%22.16le,%22.16le]", p.x, p.y);
  return new RCLXTree(kXTerminal, w->NewAtom(text, w->NewNameSpace("point")));
}

RCLXTree* VectorValue(RCLWorld* w, const Vector& v) {
  return new RCLXTree(kXTerminal, w->NewVector(v));
}

RCLAtom* RCLWorld::NewVector(const Vector& v) {
  char text[128];
  // Seventeen significant digits let AtomVector recover the same doubles, and identical components
  // produce identical text. VECcmp relies on that.
  CFormat(text, sizeof text, "[%22.16le,%22.16le,%22.16le]", v.x, v.y, v.z);
  return NewAtom(text, NewNameSpace("vector"));
}

Point RCLWorld::ToPoint(RCLAtom* atom) { return AtomPoint(atom); }

RCLXTree* VECnew(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  double c[3] = {0, 0, 0};
  Numbers(call, c, 3);
  return VectorValue(w, {c[0], c[1], c[2]});
}

RCLXTree* PNTnew(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  double c[2] = {0, 0};
  Numbers(call, c, 2);
  return PointValue(w, {c[0], c[1]});
}

RCLXTree* VECsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Vector v = ArgVector(ProcArg(call, 1));
  // Two strings are kept because the spoken one leaves out the commas between the numbers.
  RString shown, said;
  shown.Printf("the vector %lg, %lg, %lg", v.x, v.y, v.z);
  said.Printf("the vector %lg %lg %lg", v.x, v.y, v.z);
  ShowAndMaybeSay(w, shown, said);
  return nullptr;
}

RCLXTree* PNTsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Point p = ArgPoint(ProcArg(call, 1));
  RString shown, said;
  shown.Printf("the point %lg, %lg", p.x, p.y);
  said.Printf("the point %lg %lg", p.x, p.y);
  ShowAndMaybeSay(w, shown, said);
  return nullptr;
}

// "the x of v" or "v's x".
RCLXTree* VECcomp(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // In "the x of v" the letter is child 1 and the vector comes last. In "v's x" the apostrophe and
  // the s are children of their own, so the vector is child 0 and the letter child 3.
  const bool the = AtomOf(ProcArg(call, 0)) == Stock(kStockThe);
  const Vector v = ArgVector(the ? LastArg(call) : ProcArg(call, 0));
  switch (ArgLetter(ProcArg(call, the ? 1 : 3))) {
    case 'l':
      // The same grouping as in VECnorm, so both round the length alike.
      return NumberValue(w, std::sqrt(v.z * v.z + (v.x * v.x + v.y * v.y)));
    case 'x':
      return NumberValue(w, v.x);
    case 'y':
      return NumberValue(w, v.y);
    case 'z':
      return NumberValue(w, v.z);
    default:
      return new RCLXTree("unknown vector component");
  }
}

RCLXTree* PNTcomp(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const bool the = AtomOf(ProcArg(call, 0)) == Stock(kStockThe);
  const Point p = ArgPoint(the ? LastArg(call) : ProcArg(call, 0));
  switch (ArgLetter(ProcArg(call, the ? 1 : 3))) {
    case 'l':
      return NumberValue(w, std::sqrt(p.x * p.x + p.y * p.y));
    // A point's first component answers to u as well as x, and its second to v as well as y.
    case 'u':
    case 'x':
      return NumberValue(w, p.x);
    case 'v':
    case 'y':
      return NumberValue(w, p.y);
    default:
      return new RCLXTree("unknown point component");
  }
}

RCLXTree* VECcmp(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  // No components are read: equality is the two ends being the same atom, so vectors differing
  // only in the last written digit are unequal.
  return YesNoValue(AtomOf(ProcArg(call, 0)) == AtomOf(LastArg(call)));
}
RCLXTree* PNTcmp(RCLRule* r, RCLXTree* call, RCLStuff* s, RCLWorld* w) {
  // Comparing atoms does not depend on their kind, so points can share the vector version.
  return VECcmp(r, call, s, w);
}

RCLXTree* VECmul(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  double f = 1;
  // Factored accepts the number on either side, so one proc covers both spellings.
  const Vector v = Factored<Vector>(call, ArgVector, &f);
  return VectorValue(w, {v.x * f, v.y * f, v.z * f});
}

RCLXTree* PNTmul(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  double f = 1;
  const Point p = Factored<Point>(call, ArgPoint, &f);
  return PointValue(w, {p.x * f, p.y * f});
}

RCLXTree* VECdiv(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const double d = ArgNumber(LastArg(call));
  // Tested before the reciprocal is taken, so a zero divisor gives a message and not infinities.
  if (d == 0) return new RCLXTree("divide by zero");
  // Multiplying by the reciprocal can differ from a direct division in the last digit: 49 · (1 /
  // 49) falls just short of 1. That digit reaches the atom's text.
  const double f = 1 / d;
  const Vector v = ArgVector(ProcArg(call, 0));
  return VectorValue(w, {v.x * f, v.y * f, v.z * f});
}

RCLXTree* PNTdiv(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const double d = ArgNumber(LastArg(call));
  if (d == 0) return new RCLXTree("divide by zero");
  // Kept as a reciprocal like VECdiv, so points and vectors round the same way.
  const double f = 1 / d;
  const Point p = ArgPoint(ProcArg(call, 0));
  return PointValue(w, {p.x * f, p.y * f});
}

RCLXTree* VECadd(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // Child 1 is the operator between the operands.
  const Vector a = ArgVector(ProcArg(call, 0)), b = ArgVector(ProcArg(call, 2));
  return VectorValue(w, {a.x + b.x, a.y + b.y, a.z + b.z});
}

RCLXTree* VECsub(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Vector a = ArgVector(ProcArg(call, 0)), b = ArgVector(ProcArg(call, 2));
  return VectorValue(w, {a.x - b.x, a.y - b.y, a.z - b.z});
}

RCLXTree* PNTadd(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Point a = ArgPoint(ProcArg(call, 0)), b = ArgPoint(ProcArg(call, 2));
  return PointValue(w, {a.x + b.x, a.y + b.y});
}

RCLXTree* PNTsub(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Point a = ArgPoint(ProcArg(call, 0)), b = ArgPoint(ProcArg(call, 2));
  return PointValue(w, {a.x - b.x, a.y - b.y});
}

RCLXTree* VECdot(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Vector a = ArgVector(ProcArg(call, 0)), b = ArgVector(ProcArg(call, 2));
  // The x and y products are summed before z is added: (1, 2, 3) and (4, 5, 6) give 18 + (4 + 10)
  // = 32.
  return NumberValue(w, a.z * b.z + (a.x * b.x + a.y * b.y));
}

RCLXTree* VECcross(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Vector a = ArgVector(ProcArg(call, 0)), b = ArgVector(ProcArg(call, 2));
  // Operand order sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and the reverse gives
  // (0, 0, -1).
  return VectorValue(w, {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
}

RCLXTree* VECneg(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // The operand is child 1 because the sign stands before it.
  const Vector v = ArgVector(ProcArg(call, 1));
  return VectorValue(w, {-v.x, -v.y, -v.z});
}

RCLXTree* PNTneg(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Point p = ArgPoint(ProcArg(call, 1));
  return PointValue(w, {-p.x, -p.y});
}

// Multiplied by the reciprocal, not divided: the texts are the answers.
RCLXTree* VECnorm(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Vector v = ArgVector(ProcArg(call, 1));
  const double length = std::sqrt(v.z * v.z + (v.x * v.x + v.y * v.y));
  // A zero vector has no direction; the factor 0 returns it as zeros where 1 / 0 would lead to
  // NaN. For (3, 0, 4) the length is 5 and the result about (0.6, 0, 0.8).
  const double f = length == 0 ? 0 : 1 / length;
  return VectorValue(w, {v.x * f, v.y * f, v.z * f});
}

RCLXTree* VECrepl(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // A local copy is changed and written as a new atom, so the vector named in the call keeps its
  // value.
  Vector v = ArgVector(ProcArg(call, 0));
  const double x = ArgNumber(LastArg(call));
  switch (ArgLetter(ProcArg(call, 2))) {
    case 'x':
      v.x = x;
      break;
    case 'y':
      v.y = x;
      break;
    case 'z':
      v.z = x;
      break;
    // Any other letter leaves the vector as it was, where VECcomp answers with a message.
    default:
      break;
  }
  return VectorValue(w, v);
}

RCLXTree* PNTrepl(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  Point p = ArgPoint(ProcArg(call, 0));
  const double x = ArgNumber(LastArg(call));
  // Accepts the same letter pairs as PNTcomp; any other letter returns the point unchanged.
  switch (ArgLetter(ProcArg(call, 2))) {
    case 'u':
    case 'x':
      p.x = x;
      break;
    case 'v':
    case 'y':
      p.y = x;
      break;
    default:
      break;
  }
  return PointValue(w, p);
}
