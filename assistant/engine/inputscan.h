// InputScan: where each atom of a sentence, and each kind of atom a wild
// card matches, next occurs. The parser's quick scan asks it once per body
// symbol of every rule it may try, so trying a rule costs a few searches
// instead of a walk over the rest of a long sentence.
#pragma once

#include <unordered_map>
#include <vector>

#include "assistant/procs/atomlist.h"

class RCLAtom;

class InputScan {
 public:
  // Indexes the input; the atoms are not referenced, so the input must
  // outlive the answers.
  void Reset(const RAtomList& input);

  // The first position at or after p whose atom the symbol could match (a
  // wild card: any atom of its kind; any other symbol: only itself); the
  // input's length when there is none.
  int Next(const RCLAtom* symbol, int p) const;

 private:
  std::unordered_map<const RCLAtom*, std::vector<int>> places_;
  // For each position the next word, number and string at or after it.
  std::vector<int> nextWord_, nextNumber_, nextString_;
  int count_ = 0;
};
