#include "assistant/procs/contract.h"

#include "assistant/engine/rule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"

const RCLXTree* ProcArg(const RCLXTree* call, int index) {
  return call && index >= 0 && index < call->Count() ? call->Child(index) : nullptr;
}

namespace {
RCLXTree* CloneArg(const RCLXTree* call, int index) { return RCLXTree::intClone(ProcArg(call, index)); }
}  // namespace

RCLXTree* LLarg1(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) { return CloneArg(call, 0); }
RCLXTree* LLarg2(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) { return CloneArg(call, 1); }
RCLXTree* LLarg3(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) { return CloneArg(call, 2); }
RCLXTree* LLarg4(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) { return CloneArg(call, 3); }
RCLXTree* LLargN(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return call ? CloneArg(call, call->Count() - 1) : nullptr;
}

RCLXTree* LLmyrul(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld*) {
  return rule && rule->name ? new RCLXTree(kXTerminal, rule->name) : nullptr;
}

RCLXTree* RLnothing(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  RString text("Sorry, I don't understand. ");
  for (int i = 0; i < world->possibles.Count(); ++i) text.Append(world->possibles.Text(i));
  return new RCLXTree(text.Text());
}

RCLXTree* RLambig(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  auto* alternatives = new RCLXTree(kXList);
  for (int i = 0; call && i < call->Count(); ++i) {
    RString line;
    line.Printf("interpretation %d: ", i + 1);
    world->SimplePrintXTree(call->Child(i), line, -1);
    line.Append("\n");
    world->showList.Add(line.Text(), 0);
    alternatives->Append(RCLXTree::intClone(call->Child(i)));
  }
  RCLXTree::Release(world->ambiguity);
  world->ambiguity = alternatives;
  return new RCLXTree("I can take this several different ways.");
}

RCLXTree* LLabout(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  RString text;
  text.Printf("parlune version %.2lf build %d with rules version %.3lf", kParluneVersion, kParluneBuild,
              world->rulesVersion);
  const std::string version = MainProgramVersion();
  if (!version.empty()) text.AppendPrintf(". Quillmere version %s", version.c_str());
  return new RCLXTree(kXTerminal, world->NewString(text));
}
