// The sentence-level parse: the start symbol over the whole input, and the
// choice among its complete parses.
#include "assistant/engine/parser.h"
#include "assistant/engine/rclindex.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/weakrule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"

// A node of the first rule of a marked list; without such a rule an error
// value says what happened, so a sentence never passes silently.
RCLXTree* RCLParser::MarkedNode(const WeakRuleList& list, const char* fallback) {
  if (list.Count() > 0 && list[0]->name) return new RCLXTree(kXRuleCall, list[0]->name);
  return new RCLXTree(fallback);
}

namespace {

// Whether some rule's pattern starts with the word.
bool StartsARule(RCLWorld* world, RCLAtom* word) {
  RAtomList body;
  body.Add(word);
  RCLRule probe(nullptr, body, nullptr);
  const RCLIndex& index = world->rules->bodies;
  RCLTreez* t = index.NodeAt(index.FindOrdRow(&probe, kFindNotBelow));
  const auto* r = t ? static_cast<const RCLRule*>(t->item) : nullptr;
  return r && r->body.Count() > 0 && r->body[0] == word;
}

// "say" takes a value, so plain words after it ("say hello") are not
// understood: the sentence is offered again with "echo", which says words
// as typed. A word that starts a rule may start a value ("say tracker 4's
// sharpness"): no hint then.
void HintSayNeedsAValue(RCLWorld* world, const RAtomList& input) {
  RAtomList held;
  RCLAtom* say = world->NewWord("say");
  RCLAtom* echo = world->NewWord("echo");
  held.Add(say);
  held.Add(echo);
  int at = 0;
  while (at + 1 < input.Count() &&
         !(input[at] == say && input[at + 1]->Kind() == Stock(kStockWord)))
    ++at;
  if (at + 1 >= input.Count() || StartsARule(world, input[at + 1])) return;
  // Each number as it was typed ("2.50"), matched in order: its atom
  // would read "2.5".
  const auto& typed = world->numbersAsTyped;
  size_t next = 0;
  RAtomList echoed;
  for (int k = 0; k < input.Count(); ++k) {
    RCLAtom* a = k == at ? echo : input[k];
    size_t j = next;
    if (a->Kind() == Stock(kStockNumber))
      while (j < typed.size() && typed[j].first != a) ++j;
    if (a->Kind() == Stock(kStockNumber) && j < typed.size()) {
      a = world->NewWord(typed[j].second.c_str());
      next = j + 1;
    }
    echoed.Add(a);
  }
  RString retyped;
  world->ReconstructText(echoed, retyped, 1);
  RString hint;
  hint.Printf("\"say\" needs a value; to have words said as they are, try \"%s\".", retyped.Text());
  world->AddPossible(hint.Text());
}

}  // namespace

RCLXTree* RCLParser::Choose() {
  if (results.Count() == 0) {
    HintSayNeedsAValue(world, input);
    world->log->Incomprehensible(input);
    rclprintf("No accepted interpretations\n");
    for (int k = 0; k < input.Count(); ++k) rclprintf("%s ", input[k]->Text());
    rclprintf("\n");
    if (world->possibles.Count() > 0) {
      rclprintf("Possible explanations:\n");
      for (int k = 0; k < world->possibles.Count(); ++k) rclprintf("%s\n", world->possibles.Text(k));
    }
    return MarkedNode(world->rules->nothing, "Sorry, I don't understand that.");
  }
  if (results.Count() == 1) return RCLXTree::intClone(results[0].tree);
  world->log->Multiple(input);
  rclprintf("Have %d accepted interpretations\n", results.Count());
  RCLXTree* node = MarkedNode(world->rules->ambiguity, "I can take that several different ways.");
  if (node->Type() == kXRuleCall)
    for (const ParseResult& r : results) node->Append(RCLXTree::intClone(r.tree));
  for (const ParseResult& r : results) {
    RString printed;
    world->SimplePrintXTree(r.tree, printed, 0);
    rclprintf("%s", printed.Text());
    rclprintf("XTree %s\n", "(ambig)");
    world->PrintXTreeInt(r.tree, 0, 0);
  }
  return node;
}

// Past a bound no reading is trusted: the sentence is not understood, and
// the console says which bound it met.
RCLXTree* RCLParser::Abandoned() {
  if (stop == kHalted) {
    // The parse honoured the halt: the request ends, the next one runs.
    const char* why = world->HonourHalt("parse canceled by request");
    ClearMemo();
    return new RCLXTree(why ? why : "parse canceled by request");
  }
  // The answer after the apology names the bound, as the console does.
  RString why;
  switch (stop) {
    case kTooDeep:
      rclprintf("Parse abandoned: the sentence nests deeper than %d levels\n", depthLimit);
      why.Printf("The sentence nests deeper than %d levels, the most I read.", depthLimit);
      break;
    case kTooManyReadings:
      rclprintf("Parse abandoned after %d readings: the sentence has too many readings\n", results.Count());
      why.Printf("The sentence has more than %d readings, the most I offer.", readingLimit);
      break;
    case kTooMuchWork:
      rclprintf("Parse abandoned after %lld steps: reading the sentence takes more than %lld steps\n",
                static_cast<long long>(spent), static_cast<long long>(workLimit));
      why.Printf("Reading the sentence takes more than %lld steps, the most I take.", static_cast<long long>(workLimit));
      break;
    default:
      rclprintf("Parse abandoned after %lld items: reading the sentence takes more than %lld items\n",
                static_cast<long long>(shifts), static_cast<long long>(shiftLimit));
      why.Printf("Reading the sentence takes more than %lld parse items, the most I make.",
                 static_cast<long long>(shiftLimit));
      break;
  }
  world->AddPossible(why.Text());
  for (int k = 0; k < input.Count(); ++k) rclprintf("%s ", input[k]->Text());
  rclprintf("\n");
  ClearMemo();
  return MarkedNode(world->rules->nothing, "Sorry, I don't understand that.");
}

RCLXTree* RCLParser::DoParse(const RAtomList& atoms) {
  if (atoms.Count() == 0) return nullptr;
  input = atoms;
  const WeakRuleList& top = world->rules->topLevel;
  if (top.Count() == 0 || !top[0] || top[0]->body.Count() == 0) return nullptr;
  RCLAtom* start = top[0]->body[0];
  ClearMemo();
  world->possibles.Clear();
  const int level = world->traceLevel;

  ParseList* list = ParseNonterminal(start, 0);
  if (MustStop()) return Abandoned();
  Tab<ParseResult> rest;
  for (const ParseResult& r : list->results) {
    (r.end == input.Count() ? results : rest).Add(r);
    // Every reading is copied out and printed: that is work too.
    if (r.end == input.Count()) spent += r.size;
  }
  list->results = rest;
  if (results.Count() > readingLimit) Stop(kTooManyReadings);
  if (MustStop()) return Abandoned();
  if (results.Count() >= 2) {
    // When every reading is dropped, the first is kept: its evaluation
    // says why the result it wants is not there, where none would leave a
    // bare "not understood".
    ParseResult first = results[0];
    for (int k = 0; k < results.Count();) {
      if (world->PreCheckParsedResults(results[k].tree)) {
        ++k;
        continue;
      }
      if (level) rclprintf("Dropping parse %d due to result retrieval type mismatch", k);
      results.RemoveAt(k);
    }
    if (results.Count() == 0) results.Add(first);
  }
  if (level) rclprintf("Total pending shifts: %d\n", static_cast<int>(shifts));
  RCLXTree* chosen = Choose();
  if (level) {
    rclprintf("XTree %s\n", "Final parsed result: ");
    world->PrintXTreeInt(chosen, 0, 0);
  }
  results.Clear();
  return chosen;
}
