/*
 * Keeps the word "exit" working with a minimal grammar. InstallExitRules adds a top rule that
 * hands on a sentence, and a sentence rule whose outcome is the "LLexit" atom; InstallExitStandin
 * puts a function on that same atom, so a match ends in StandinExit.
 */
#include "assistant/engine/exit_standin.h"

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
  world->SaveLogic();
  // Tested before the flag is cleared below, or speech still running would not be stopped.
  if (world->speechOn) StopSpeaking();
  world->speechOn = 0;
  ReqStopChat();
  world->interrupt.store(1);
  world->running = 0;
  return nullptr;
}

void AddRule(RCLWorld* world, const char* head, RCLAtom* symbol, RCLAtom* outcome, int mark) {
  RAtomList body;
  body.Add(symbol);
  auto* rule = new RCLRule(world->NewNonTerm(head), body, outcome);
  Str name;
  name.Printf("rule%d", world->rules->highestNumber + 1);
  rule->SetRuleName(world->NewAtom(name.Text(), Stock(kStockRule)), 0);
  if (mark >= 0) rule->AddMark(Stock(mark));
  world->rules->AddRule(rule);
}

}  // namespace

void InstallExitStandin(RCLWorld* world) {
  RCLAtom* proc = world->FindProc("LLexit", 1);
  // A function already on the atom is kept, so a second call changes nothing.
  if (!proc->proc) proc->proc = StandinExit;
}

void InstallExitRules(RCLWorld* world) {
  AddRule(world, "top", world->NewNonTerm("sentence"), world->FindProc("LLarg1", 1),
          kStockTopLevelRule);
  AddRule(world, "sentence", world->NewWord("exit"), world->FindProc("LLexit", 1), -1);
}
