// Rules written as text for the tests, the fuzz targets and the
// benchmarks: "_name" is a nonterminal, "#number", "#word" and "#string"
// are the wild cards, anything else a word.
#pragma once

#include <sstream>
#include <string>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"

inline RCLAtom* PatternSymbol(RCLWorld& w, const std::string& s) {
  if (s == "#number") return Stock(kStockAnyNumber);
  if (s == "#word") return Stock(kStockAnyWord);
  if (s == "#string") return Stock(kStockAnyString);
  if (s.size() > 1 && s[0] == '_') return w.NewNonTerm(s.c_str() + 1);
  return w.NewWord(s.c_str());
}

// Files head -> body as "rule<number>" with the outcome and, unless
// negative, the mark; returns the filed rule.
inline RCLRule* FilePattern(RCLWorld& w, int number, const std::string& head, const std::string& body,
                            RCLAtom* outcome = nullptr, int mark = -1) {
  std::istringstream in(body);
  std::string s;
  RAtomList symbols;
  while (in >> s) symbols.Add(PatternSymbol(w, s));
  auto* r = new RCLRule(PatternSymbol(w, head), symbols, outcome);
  RString name;
  name.Printf("rule%d", number);
  r->SetRuleName(w.NewAtom(name, Stock(kStockRule)), 0);
  if (mark >= 0) r->AddMark(Stock(mark));
  w.rules->AddRule(r);
  return r;
}

// The two rules that read a stored sentence's words back as its parse,
// unevaluated ("internal reparse % sentence ( ... )"), as the shipped ground
// rules file them; numbered from number on.
inline void FileReparseRules(RCLWorld& w, int number) {
  FilePattern(w, number, "_sentence", "internal reparse _storedsentence", w.FindProc("LLarg3", 0));
  FilePattern(w, number + 1, "_storedsentence", "% sentence ( _sentence )",
              w.FindProc("$BLDparse", 0));
}
