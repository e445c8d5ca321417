/*
 * Computes the results of arithmetic phrases. Operand reads a double from a position in the
 * argument tree, a small function works on it, and NumberLeaf wraps the result in a new tree.
 * Unary and Binary carry that path for the plain cases, while procedures that refuse some input,
 * such as division and logarithms, test it themselves and return a tree holding the error text.
 * Words of the phrase take up positions too, so an infix form has its operands at 1 and 3. Bit
 * operations and integer ranges pass through EXint32, and the random results share EngineRandom.
 */
#include "assistant/engine/arith.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "assistant/engine/enginerandom.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "core/base/localefree.h"
#include "scene/types/uid.h"

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kDegPerRad = 57.29577951308232;
constexpr int kLast = 0;  // the position of the last element

// The operand at a position counted from 1 (kLast: the last element).
bool Operand(const RCLXTree* args, int pos, double* x) {
  // ProcArg counts from 0, so position 1 asks for index 0. On failure x stays unset, and callers
  // must test the result before using it.
  const RCLXTree* arg = pos == kLast ? LastArg(args) : ProcArg(args, pos - 1);
  if (!arg || !arg->Atom()) return false;
  *x = arg->Atom()->number;
  return true;
}

RCLXTree* Missing() { return new RCLXTree("missing operand"); }

// -0 is stored as 0: the two would otherwise be different atoms that
// compare unequal by identity.
RCLXTree* NumberLeaf(RCLWorld* world, double x) {
  if (x == 0) x = 0;
  return new RCLXTree(kXTerminal, world->NewNumber(x));
}

using UnaryFn = double (*)(double);
using BinaryFn = double (*)(double, double);

// f is a plain function pointer, so a lambda passed here cannot capture anything. The default
// position suits phrases whose operand comes last, however many words lead up to it.
RCLXTree* Unary(const RCLXTree* args, RCLWorld* world, UnaryFn f, int pos = kLast) {
  double x;
  if (!Operand(args, pos, &x)) return Missing();
  return NumberLeaf(world, f(x));
}

RCLXTree* Binary(const RCLXTree* args, RCLWorld* world, int posA, int posB, BinaryFn f) {
  double a, b;
  if (!Operand(args, posA, &a) || !Operand(args, posB, &b)) return Missing();
  return NumberLeaf(world, f(a, b));
}

// The square of the sine, not the sine of a doubled angle: 30 degrees gives 0.5 * 0.5 = 0.25.
double Sin2(double x) {
  const double s = std::sin(x * kRadPerDeg);
  return s * s;
}
double Cos2(double x) {
  const double c = std::cos(x * kRadPerDeg);
  return c * c;
}
double Tan2(double x) {
  const double t = std::tan(x * kRadPerDeg);
  return t * t;
}

// A shift count modulo 32, as the 32-bit word is shifted.
int ShiftCount(double b) { return static_cast<int>(static_cast<uint32_t>(EXint32(b)) & 31u); }

// Each call advances the generator that EXrand seeds, so adding or reordering draws changes the
// results that follow from a seed.
double Draw() { return ShuffledRandomDouble(&EngineRandom); }

// Round the hue circle, blended towards white by up to one half.
RCLAtom* RandomColour(RCLWorld* world, double hue) {
  const double s = 0.5 + Draw() * 0.5;
  // Stretches the hue over three segments of length 1; within each, one component fades out while
  // the next fades in and the third stays 0.
  const double l = 3 * hue;
  double c[3];
  if (hue <= 0.3333333333333333) {
    c[0] = 1 - l, c[1] = l, c[2] = 0;
  } else if (hue <= 0.6666666666666666) {
    c[0] = 0, c[1] = 2 - l, c[2] = l - 1;
  } else {
    c[0] = l - 2, c[1] = 0, c[2] = 3 - l;
  }
  int bytes[3];
  // The factor 255.999 lets truncation map 1.0 to 255 and never to 256. With hue 0.5 and s 0.5, c
  // is 0, 0.5, 0.5 and the bytes are 127, 191, 191.
  for (int k = 0; k < 3; ++k) bytes[k] = static_cast<int>((c[k] * s + 1 - s) * 255.999);
  return world->NewColor(bytes[0], bytes[1], bytes[2]);
}

double RandomInteger(double lo, double hi, double u) {
  const int32_t l = EXint32(lo), h = EXint32(hi);
  // The span is taken in doubles, as h - l + 1 can overflow 32 bits. Starting half a unit below l
  // gives the end values as wide a share as the inner ones: for 1 to 6, u = 0.5 gives 3.5, rounded
  // to 4.
  const int32_t r = EXint32((static_cast<double>(h) - l + 1) * u + l - 0.5);
  // Rounding can land just outside the range: for 1 to 6, u = 0 gives 0.5, which rounds to 0 and
  // is raised to 1.
  if (r < l) return l;
  return r < h ? r : h;
}

}  // namespace

int32_t EXint32(double x) {
  int32_t n = 0;
  // Callers cannot tell this value from a real INT32_MIN, so bit operations and range bounds carry
  // on with it and report no error.
  return CheckedInt(x, &n) ? n : INT32_MIN;
}

void ShownNumberText(double x, char (&text)[64]) {
  // Six significant digits would show 2^30 + 1 as 1.07374e+09: a whole
  // number that a double holds exactly is shown in full.
  constexpr double kExactWhole = 9007199254740992.0;  // 2^53
  // Below a million "%g" already shows each digit of a whole number. 1073741825 takes the first
  // branch and is shown in full; 1234567.5 is not whole and becomes 1.23457e+06.
  if (std::isfinite(x) && std::trunc(x) == x && std::fabs(x) <= kExactWhole && std::fabs(x) >= 1e6)
    CFormat(text, sizeof text, "%.0f", x);
  else
    CFormat(text, sizeof text, "%g", x);
}

// The number is shown and spoken as a side effect, so success returns no tree; only a missing
// operand does.
RCLXTree* EXprint(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  double x;
  if (!Operand(args, 2, &x)) return Missing();
  char text[64];
  ShownNumberText(x, text);
  world->ShowAndSay(text);
  return nullptr;
}

RCLXTree* EXnum(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  return RCLXTree::intClone(ProcArg(args, 0));
}

RCLXTree* EXadd(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, 3, [](double a, double b) { return a + b; });
}
// For a form whose two operands stand side by side, with no word between them.
RCLXTree* EXadd2(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, 2, [](double a, double b) { return a + b; });
}
RCLXTree* EXsub(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, 3, [](double a, double b) { return a - b; });
}
// Negating 0 gives -0, which NumberLeaf turns back into 0.
RCLXTree* EXneg(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return -x; });
}
RCLXTree* EXmul(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, 3, [](double a, double b) { return a * b; });
}

RCLXTree* EXdiv(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  double a, b;
  if (!Operand(args, 1, &a) || !Operand(args, kLast, &b)) return Missing();
  // Tested before dividing, so that no infinity or NaN from a zero divisor is made into a number
  // atom.
  if (b == 0) return new RCLXTree("divide by zero");
  return NumberLeaf(world, a / b);
}
// EXdiv takes the first and last elements, so it also serves a phrase with a different number of
// words between them.
RCLXTree* EXdiv2(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world) {
  return EXdiv(rule, args, stuff, world);
}

// The quotient is truncated as a double: truncating it to 32 bits gave
// nonsense for quotients past that range. A quotient that is not finite
// (a divisor 0) leaves the dividend.
RCLXTree* EXmod(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, 3, [](double a, double b) {
    // The result takes the sign of the dividend: for -7 and 3 the quotient -2.33 is cut to -2,
    // leaving -7 + 6 = -1.
    const double q = a / b;
    return std::isfinite(q) ? a - std::trunc(q) * b : a;
  });
}

RCLXTree* EXnumrng(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  double a, b;
  if (!Operand(args, 1, &a) || !Operand(args, 3, &b)) return Missing();
  // 64-bit bounds keep the length from overflowing and let the loop counter step past INT32_MAX to
  // end the loop.
  const int64_t from = EXint32(a), to = EXint32(b);
  // A range whose end lies below its start has a length of 0 or less; it passes this test and
  // gives an empty list.
  if (to - from + 1 > kMaxRangeLength) return new RCLXTree("range too long");
  auto* list = new RCLXTree(kXList);
  for (int64_t k = from; k <= to; ++k) list->Append(NumberLeaf(world, static_cast<double>(k)));
  return list;
}

RCLXTree* EXsqrt(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  double x;
  if (!Operand(args, kLast, &x)) return Missing();
  // NaN is not below 0, so it passes the test and comes out as NaN.
  if (x < 0) return new RCLXTree("square root of a negative number");
  return NumberLeaf(world, std::sqrt(x));
}

RCLXTree* EXsqr(RCLRule* rule, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  // Compared by text: making the atom to compare with would leave it in
  // the dictionary.
  const RCLAtom* first = rule && rule->body.Count() > 0 ? rule->body[0] : nullptr;
  // The rule's own wording tells where the operand stands: a body that starts with the number has
  // it at position 1, other bodies have it last.
  const bool numberFirst = first && first->Kind() == Stock(kStockNonTerminal) &&
                           std::string_view(first->Text()) == "_number";
  return Unary(
      args, world, [](double x) { return x * x; }, numberFirst ? 1 : kLast);
}

RCLXTree* EXpow(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, kLast, [](double a, double b) { return std::pow(a, b); });
}

RCLXTree* EXsin(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::sin(x * kRadPerDeg); });
}
RCLXTree* EXcos(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::cos(x * kRadPerDeg); });
}
// 90 degrees gives a very large number rather than infinity, as the product in radians is not
// exactly a quarter turn.
RCLXTree* EXtan(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::tan(x * kRadPerDeg); });
}
RCLXTree* EXsin2(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, Sin2);
}
RCLXTree* EXcos2(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, Cos2);
}
RCLXTree* EXtan2(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, Tan2);
}
// An operand outside -1 to 1 gives NaN, which is stored as a number and not reported; EXacos does
// the same.
RCLXTree* EXasin(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::asin(x) * kDegPerRad; });
}
RCLXTree* EXacos(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::acos(x) * kDegPerRad; });
}
RCLXTree* EXatan(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::atan(x) * kDegPerRad; });
}

RCLXTree* EXatan2(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  const RCLXTree* arg = LastArg(args);
  if (!arg || !arg->Atom()) return Missing();
  // Components that the scan does not fill count as 0.
  double x = 0, y = 0, z = 0;
  CScan(arg->Atom()->Text(), "[%lg,%lg,%lg]", &x, &y, &z);
  // Only x and y matter: "[0,1,0]" gives 90.
  return NumberLeaf(world, std::atan2(y, x) * kDegPerRad);
}

RCLXTree* EXlog(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  double x;
  if (!Operand(args, kLast, &x)) return Missing();
  // 0 is let through and gives minus infinity.
  if (x < 0) return new RCLXTree("logarithm of a negative number");
  return NumberLeaf(world, std::log(x));
}

RCLXTree* EXlog2(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  double b, x;
  if (!Operand(args, 2, &b) || !Operand(args, kLast, &x)) return Missing();
  if (x < 0) return new RCLXTree("logarithm of a negative number");
  if (b < 0) return new RCLXTree("negative base for a logarithm");
  // Change of base: base 2 and operand 8 give 2.079 / 0.693 = 3.
  return NumberLeaf(world, std::log(x) / std::log(b));
}

RCLXTree* EXexp(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::exp(x); });
}

// A NaN operand yields the other: the comparisons are false for it.
RCLXTree* EXmin(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 3, 5,
                [](double a, double b) { return b < a || std::isnan(a) ? b : a; });
}
RCLXTree* EXmax(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 3, 5,
                [](double a, double b) { return b > a || std::isnan(a) ? b : a; });
}

// The number of elements picks the action: up to one reseeds, two draw a single value or colour,
// and more draw from the range given at positions 4 and 6.
RCLXTree* EXrand(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  const int n = args ? args->Count() : 0;
  if (n <= 1) {
    const uint64_t stamp = static_cast<uint64_t>(CurrentTimeStamp());
    // Both halves of the time stamp are folded into the 32-bit seed, so a change in either one
    // changes it.
    EngineRandom.Seed(
        static_cast<int32_t>(static_cast<uint32_t>(stamp >> 32) ^ static_cast<uint32_t>(stamp)));
    return nullptr;
  }
  const char* what = ArgTextAt(args, 1);
  if (n == 2) {
    const double u = Draw();
    // u serves as the hue here, and RandomColour makes a second draw for the blend.
    if (std::string_view(what) == "color") return new RCLXTree(kXTerminal, RandomColour(world, u));
    return NumberLeaf(world, u);
  }
  double lo, hi;
  // Read before drawing, so a phrase with a missing bound leaves the generator where it was.
  if (!Operand(args, 4, &lo) || !Operand(args, 6, &hi)) return Missing();
  const double u = Draw();
  if (std::string_view(what) == "integer") return NumberLeaf(world, RandomInteger(lo, hi, u));
  return NumberLeaf(world, lo + (hi - lo) * u);
}

// Goes through 32 bits, unlike floor, ceil and truncate, which stay in doubles: 3e9 comes out as
// INT32_MIN here but unchanged from EXfloor.
RCLXTree* EXround(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return static_cast<double>(EXint32(x)); });
}
RCLXTree* EXfloor(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::floor(x); });
}
RCLXTree* EXceil(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::ceil(x); });
}
RCLXTree* EXtruncate(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return std::trunc(x); });
}

// Both operands are rounded to 32-bit words first; 12 and 10 give 8.
RCLXTree* EXband(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, kLast,
                [](double a, double b) { return double(EXint32(a) & EXint32(b)); });
}
RCLXTree* EXbor(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, kLast,
                [](double a, double b) { return double(EXint32(a) | EXint32(b)); });
}
RCLXTree* EXbxor(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, kLast,
                [](double a, double b) { return double(EXint32(a) ^ EXint32(b)); });
}
RCLXTree* EXbnot(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Unary(args, world, [](double x) { return double(~EXint32(x)); });
}
// Shifts in unsigned words: a signed left shift into the sign bit is
// undefined.
RCLXTree* EXbleft(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return Binary(args, world, 1, kLast, [](double a, double b) {
    // The cast back to signed makes the top bit a sign: 1 shifted by 31 gives -2147483648, and a
    // count of 33 shifts by 1.
    return double(static_cast<int32_t>(static_cast<uint32_t>(EXint32(a)) << ShiftCount(b)));
  });
}
RCLXTree* EXbright(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  // The word stays signed, so the sign is kept: -8 shifted by 1 gives -4.
  return Binary(args, world, 1, kLast,
                [](double a, double b) { return double(EXint32(a) >> ShiftCount(b)); });
}
