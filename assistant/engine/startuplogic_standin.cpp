// Until the rule world is read from its files at start-up: the ground
// rules the assistant's own windows rely on: "exit", whose procedure ends
// the program (the close box queues "exit" while no main program is
// connected), and "set activation word please" (or the cancellation word),
// which turns word engagement on. The quit procedure stands in for the library's until it has
// one.
#include <initializer_list>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/speech.h"

namespace {

// Ends the assistant: the chat window stops the loop, the running rules
// stop and the engine thread leaves after this event.
RCLXTree* StandinExit(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (world->speechOn) StopSpeaking();
  world->speechOn = 0;
  ReqStopChat();
  world->interrupt.store(1);
  world->running = 0;
  return nullptr;
}

void AddGroundRule(RCLWorld* world, int number, const char* head, std::initializer_list<RCLAtom*> symbols,
                   RCLAtom* outcome, int mark) {
  RAtomList body;
  for (RCLAtom* symbol : symbols) body.Add(symbol);
  auto* rule = new RCLRule(world->NewNonTerm(head), body, outcome);
  Str name;
  name.Printf("rule%d", number);
  rule->SetRuleName(world->NewAtom(name.Text(), Stock(kStockRule)), 0);
  if (mark >= 0) rule->AddMark(Stock(mark));
  world->rules->AddRule(rule);
}

}  // namespace

void RCLWorld::StartupLogic() {
  RCLAtom* proc = FindProc("LLexit", 1);
  if (!proc->proc) proc->proc = StandinExit;
  AddGroundRule(this, 1, "top", {NewNonTerm("sentence")}, nullptr, kStockTopLevelRule);
  AddGroundRule(this, 2, "sentence", {NewWord("exit")}, proc, -1);
  AddGroundRule(this, 3, "sentence", {NewWord("set"), Stock(kStockAnyWord), NewWord("word"), Stock(kStockAnyWord)},
                FindProc("MACengageword", 0), -1);
}
