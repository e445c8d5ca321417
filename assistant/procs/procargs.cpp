/*
 * Reads call arguments so that a missing one, or one without an atom, gives an empty text or 0,
 * turns numbers into bounded integers, and tests atoms by kind and text.
 */
#include "assistant/procs/procargs.h"

#include <cmath>
#include <cstring>

#include "assistant/engine/stock.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/atom.h"
#include "assistant/procs/contract.h"

const char* ArgText(const RCLXTree* arg) { return arg && arg->Atom() ? arg->Atom()->Text() : ""; }
const char* ArgTextAt(const RCLXTree* call, int index) { return ArgText(ProcArg(call, index)); }
double ArgNumber(const RCLXTree* arg) { return arg && arg->Atom() ? arg->Atom()->number : 0; }
// For an empty call the index is -1, which ProcArg has to answer with null.
const RCLXTree* LastArg(const RCLXTree* call) {
  return call ? ProcArg(call, call->Count() - 1) : nullptr;
}
RCLXTree* YesNoValue(bool yes) {
  return new RCLXTree(kXTerminal, Stock(yes ? kStockYes : kStockNo));
}

bool CheckedInt(double value, int32_t* out) {
  if (!std::isfinite(value)) return false;
  const double r = std::nearbyint(value);  // the default rounding: halves to even
  // The range is tested after rounding: 2147483647.4 becomes INT32_MAX and passes, 2147483647.5
  // becomes 2147483648 and fails.
  if (r < INT32_MIN || r > INT32_MAX) return false;
  *out = static_cast<int32_t>(r);
  return true;
}

int32_t ArgCount(const RCLXTree* arg) {
  const double v = arg && arg->Atom() ? arg->Atom()->number : 0;
  int32_t n = 0;
  if (CheckedInt(v, &n)) return n;
  // A count used to be converted blindly, which is undefined for these.
  if (std::isnan(v)) return 0;
  return v > 0 ? INT32_MAX : INT32_MIN;
}

bool IsWordAtom(const RCLAtom* atom, const char* text) {
  return atom && atom->Kind() == Stock(kStockWord) && std::strcmp(atom->Text(), text) == 0;
}

bool IsNonTermAtom(const RCLAtom* atom, const char* name) {
  // Stepping over the checked underscore lets the name "tracker" match "_tracker" without building
  // a string.
  return atom && atom->Kind() == Stock(kStockNonTerminal) && atom->Text()[0] == '_' &&
         std::strcmp(atom->Text() + 1, name) == 0;
}
