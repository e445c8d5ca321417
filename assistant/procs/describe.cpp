#include "assistant/procs/describe.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/ruleargs.h"

RCLXTree* MetaSay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  world->MetaSAY(ProcArg(call, 1));
  return nullptr;
}

RCLXTree* SAYntrm(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* type = ArgAtom(call, 1);
  if (!type) return nullptr;
  RString text;
  world->NonTerminalWords(type, text);
  world->ShowAndSay(text.Text());
  return nullptr;
}

bool DescriptionLineBefore(const char* a, const char* b) {
  auto upper = [](char c) { return static_cast<signed char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  for (;; ++a, ++b) {
    const signed char x = upper(*a), y = upper(*b);
    if (x != y) return x < y;
    if (!x) return false;
  }
}

namespace {

// "the value of T ' s": the start of every reading rule of T.
void ReaderPrefix(RCLWorld* world, RCLAtom* type, RAtomList& out) {
  for (const char* w : {"the", "value", "of"}) out.Add(world->NewWord(w));
  out.Add(type);
  out.Add(Stock(kStockApostrophe));
  out.Add(Stock(kStockS));
}

// Whether "set T ' s <words> to _metavalue" exists for the type or an
// ancestor (each met once).
bool Settable(RCLWorld* world, RCLAtom* type, const RCLRule* reader, int wordsFrom) {
  RAtomList chain;
  world->TypeChain(type, chain);
  RCLAtom* metavalue = world->NewNonTerm("metavalue");
  const HeldAtoms held{metavalue};
  for (int c = 0; c < chain.Count(); ++c) {
    RAtomList body;
    body.Add(world->NewWord("set"));
    body.Add(chain[c]);
    body.Add(Stock(kStockApostrophe));
    body.Add(Stock(kStockS));
    for (int k = wordsFrom; k < reader->body.Count(); ++k) body.Add(reader->body[k]);
    body.Add(world->NewWord("to"));
    body.Add(metavalue);
    const RCLRule probe(Stock(kStockNtSentence), body, nullptr);
    if (world->rules->FindByExample(&probe)) return true;
  }
  return false;
}

}  // namespace

RCLXTree* MetaDescNT(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  constexpr const char* kNone = "No attributes, not a metaobject";
  RCLAtom* type = ArgAtom(call, 1);
  if (!type) return new RCLXTree(kNone);
  RAtomList levels;
  world->TypeChain(type, levels);
  std::vector<std::string> lines;
  for (int level = 0; level < levels.Count(); ++level) {
    RAtomList prefix;
    ReaderPrefix(world, levels[level], prefix);
    const int n = prefix.Count();
    std::vector<const RCLRule*> readers;
    const RCLRule probe(nullptr, prefix, nullptr);
    RuleStore::WalkFrom(world->rules->bodies, &probe, [&](RCLRule* r) {
      if (r->body.Count() < n) return false;
      for (int k = 0; k < n; ++k)
        if (r->body[k] != prefix[k]) return false;
      readers.push_back(r);
      return true;
    });
    for (const RCLRule* r : readers) {
      RString line;
      for (int k = n; k < r->body.Count(); ++k) line.AppendMany(r->body[k] ? r->body[k]->Text() : "", " ");
      line.Append("  (");
      if (r->head) world->NonTerminalWords(r->head, line);
      line.Append(")");
      if (!Settable(world, type, r, n)) line.Append(" readonly");
      line.Append("\n");
      lines.emplace_back(line.Text() ? line.Text() : "");
    }
  }
  if (lines.empty()) return new RCLXTree(kNone);
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& a, const std::string& b) { return DescriptionLineBefore(a.c_str(), b.c_str()); });
  for (const std::string& line : lines) world->showList.Add(line.c_str(), 0);
  if (world->speechOn) {
    char said[32];
    std::snprintf(said, sizeof said, "%d attributes", static_cast<int>(lines.size()));
    world->sayList.Add(said, 0);
  }
  return nullptr;
}
