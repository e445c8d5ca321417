// A small grammar fixture for the parser's and the sentence loop's tests:
// rules written as "_e -> _e plus _t" (a leading "_" makes a nonterminal,
// "#number", "#word" and "#string" are the wild cards), filed in the
// world's store under rule1, rule2 ...
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/tests/patterns.h"
#include "assistant/engine/tests/builders.h"
#include "assistant/shell/tests/chatcapture.h"

class Grammar {
 public:
  Grammar() { ClearChatLines(); }

  RCLAtom* Symbol(const std::string& s) { return PatternSymbol(world, s); }

  // "head -> symbols", marked unless the mark is negative; the rule is
  // filed and returned.
  RCLRule* Rule(const std::string& text, RCLAtom* outcome = nullptr, int mark = -1) {
    const size_t arrow = text.find(" -> ");
    return FilePattern(world, ++count, text.substr(0, arrow), text.substr(arrow + 4), outcome, mark);
  }
  RCLRule* Marked(const std::string& text, int mark, RCLAtom* outcome = nullptr) { return Rule(text, outcome, mark); }
  // Sentences of the nonterminal, and a rule for those not understood,
  // which is returned.
  RCLRule* Sentences(const std::string& start) {
    RCLRule* nothing = Marked("_nothing -> zzz", kStockNothingRule);
    Marked("_top -> " + start, kStockTopLevelRule);
    return nothing;
  }

  RAtomList Words(const char* text) {
    RAtomList atoms;
    world.Tokenize(RString(text), atoms);
    return atoms;
  }

  // The bracketed forms of the parses of the nonterminal from 0 that end at
  // the input's end.
  std::vector<std::string> Complete(const char* nonterminal, const char* text) {
    RCLParser& p = *world.parser;
    p.ClearMemo();
    p.input = Words(text);
    ParseList* list = p.ParseNonterminal(Symbol(nonterminal), 0);
    std::vector<std::string> out;
    for (const ParseResult& r : list->results)
      if (r.end == p.input.Count()) out.push_back(Bracketed(r.tree));
    return out;
  }

  std::string Bracketed(const RCLXTree* tree) {
    RString s;
    world.SimplePrintXTree(tree, s, 0);
    // Small whole numbers read as themselves.
    static const std::regex number("([0-9])\\.0000000000000000e\\+00");
    return std::regex_replace(s.Text() ? s.Text() : "", number, "$1");
  }

  static bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }

  RCLWorld world;
  Keeper keep;
  int count = 0;
};
