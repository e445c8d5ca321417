/*
 * Answers where a symbol next fits from two indexes built per sentence: sorted positions for each
 * atom, searched by halving, and for the wild cards a table read directly by position. Reset must
 * run for a new input before Next is asked about it.
 */
#include "assistant/engine/inputscan.h"

#include <algorithm>

#include "assistant/engine/stock.h"
#include "assistant/procs/atom.h"

void InputScan::Reset(const RAtomList& input) {
  count_ = input.Count();
  places_.clear();
  nextWord_.assign(count_ + 1, count_);
  nextNumber_.assign(count_ + 1, count_);
  nextString_.assign(count_ + 1, count_);
  for (int p = 0; p < count_; ++p) places_[input[p]].push_back(p);
  // Runs backwards since an entry falls back on the one after it; the extra last entry holds the
  // length. For word, number, word, nextNumber_ becomes 1, 1, 3, 3.
  for (int p = count_ - 1; p >= 0; --p) {
    const RCLAtom* kind = input[p]->Kind();
    nextWord_[p] = kind == Stock(kStockWord) ? p : nextWord_[p + 1];
    nextNumber_[p] = kind == Stock(kStockNumber) ? p : nextNumber_[p + 1];
    nextString_[p] = kind == Stock(kStockString) ? p : nextString_[p + 1];
  }
}

int InputScan::Next(const RCLAtom* symbol, int p) const {
  if (p >= count_) return count_;
  if (symbol == Stock(kStockAnyWord)) return nextWord_[p];
  if (symbol == Stock(kStockAnyNumber)) return nextNumber_[p];
  if (symbol == Stock(kStockAnyString)) return nextString_[p];
  const auto found = places_.find(symbol);
  if (found == places_.end()) return count_;
  const std::vector<int>& at = found->second;
  const auto next = std::lower_bound(at.begin(), at.end(), p);
  return next == at.end() ? count_ : *next;
}
