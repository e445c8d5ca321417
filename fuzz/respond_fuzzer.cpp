// Typed input runs through the whole sentence loop: substitutions, the
// sentence split, the parser over a grammar with left recursion, precedence,
// select-over and wild cards, the evaluator and the answers. Whatever the
// bytes, the loop ends, and every tree node and parse item it took is
// given back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assistant/engine/parser.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/tests/patterns.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/shell/tests/chatcapture.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

RCLXTree* Answer(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) { return RCLXTree::intClone(args); }

// The fixture's arithmetic has precedences, its names select-over values.
void AddRule(RCLWorld& w, int n, const char* text, RCLAtom* outcome, int mark = -1) {
  std::string t(text);
  const size_t blank = t.find(' ');
  RCLRule* r = FilePattern(w, n, t.substr(0, blank), t.substr(blank + 1), outcome, mark);
  RCLAtom* arith = w.NewWord("arith");
  if (t.find(" plus ") != std::string::npos) r->SetPrecedence(arith, 1);
  if (t.find(" times ") != std::string::npos) r->SetPrecedence(arith, 2);
  if (t.find("_name") == 0) r->SetSelectOver(w.NewWord("names"), n);
}

RCLWorld* Fixture() {
  auto* w = new RCLWorld();
  RCLAtom* answer = w->FindProc("FuzzAnswer", 1);
  answer->AddRef();
  answer->proc = Answer;
  AddRule(*w, 1, "_top _sentence", answer, kStockTopLevelRule);
  AddRule(*w, 2, "_nothing zzz", Stock(kStockLLmyrul), kStockNothingRule);
  AddRule(*w, 3, "_ambig zzz", Stock(kStockLLmyrul), kStockAmbigRule);
  const char* rules[] = {
      "_sentence what is _e ?", "_sentence show _name", "_sentence say #string", "_sentence _e",
      "_e _e plus _e",          "_e _e times _e",       "_e #number",            "_e ( _e )",
      "_name #word",            "_name #word #word",    "_name the _name",       "_a _b",
      "_b _a",                  "_b x",                 "_sentence _a",          "_x input substitution for hi",
  };
  int n = 10;
  for (const char* r : rules) AddRule(*w, n++, r, answer);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RCLWorld* world = Fixture();
  if (size > 4096) return 0;  // long inputs only slow the search
  const int64_t nodes = RCLXTree::LiveNodes();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    RAtomList atoms;
    world->Tokenize(RString(bytes.c_str()), atoms);
    world->Respond2(atoms);
  }
  Check(world->parser->ItemsInUse() == 0);
  world->parser->ClearMemo();
  // What the history and the resolver keep are the only trees left behind.
  for (HistoryEntry* e : world->history) delete e;
  world->history.Clear();
  delete world->resolver;
  world->resolver = new RCLResolver(world);
  Check(RCLXTree::LiveNodes() == nodes);
  ClearChatLines();
  return 0;
}
