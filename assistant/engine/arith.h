// The arithmetic procedures ("EX..."): the four operations, remainder,
// powers and roots, logarithms, trigonometry in degrees, rounding, 32-bit
// bit operations, minimum and maximum, integer ranges, random numbers and
// colours, and printing. Each receives the evaluated elements of its
// calling rule's body (words included) and reads its operands at fixed
// positions; a result is a number leaf (the atom NewNumber gives, so equal
// results are one atom, and -0 is stored as 0), an error leaf or nothing.
// An operand position that is missing or holds no atom gives the error
// "missing operand".
#pragma once

#include "assistant/procs/atom.h"

// Ranges longer than this are refused ("range too long") rather than
// built: two numbers would otherwise ask for billions of nodes.
constexpr int kMaxRangeLength = 100000;

// int32(x): nearest, halves to even; NaN, the infinities and values past
// 32 bits give INT32_MIN.
int32_t EXint32(double x);
// A number as the assistant shows it: "%g", but a whole number of a million
// or more that a double holds exactly in all its digits.
void ShownNumberText(double x, char (&text)[64]);

#define QM_EX_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world)
QM_EX_PROC(EXprint);
QM_EX_PROC(EXnum);
QM_EX_PROC(EXadd);
QM_EX_PROC(EXadd2);
QM_EX_PROC(EXsub);
QM_EX_PROC(EXneg);
QM_EX_PROC(EXmul);
QM_EX_PROC(EXdiv);  // "divide by zero" for 0 and -0
QM_EX_PROC(EXdiv2);
QM_EX_PROC(EXmod);  // a - trunc(a / b) * b, the quotient truncated in doubles; b = 0 gives a
QM_EX_PROC(EXnumrng);
QM_EX_PROC(EXsqrt);
QM_EX_PROC(EXsqr);
QM_EX_PROC(EXpow);
QM_EX_PROC(EXsin);
QM_EX_PROC(EXcos);
QM_EX_PROC(EXtan);
QM_EX_PROC(EXsin2);
QM_EX_PROC(EXcos2);
QM_EX_PROC(EXtan2);
QM_EX_PROC(EXasin);
QM_EX_PROC(EXacos);
QM_EX_PROC(EXatan);
QM_EX_PROC(EXatan2);  // the last element's vector text "[x,y,z]"
QM_EX_PROC(EXlog);
QM_EX_PROC(EXlog2);
QM_EX_PROC(EXexp);
QM_EX_PROC(EXmin);
QM_EX_PROC(EXmax);
QM_EX_PROC(EXrand);
QM_EX_PROC(EXround);
QM_EX_PROC(EXfloor);
QM_EX_PROC(EXceil);
QM_EX_PROC(EXtruncate);
QM_EX_PROC(EXband);
QM_EX_PROC(EXbor);
QM_EX_PROC(EXbxor);
QM_EX_PROC(EXbnot);
QM_EX_PROC(EXbleft);
QM_EX_PROC(EXbright);
#undef QM_EX_PROC
