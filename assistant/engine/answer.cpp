// Answers: a value is offered to a default-action rule of its type, else
// said through a "say" rule of its type or shown as its text; lists are
// said element by element; the collected words are then shown and spoken.
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"

namespace {

// The rules of head "_sentence" with exactly this body, newest first in
// *newest, and their count.
int Matching(RCLWorld* world, std::initializer_list<RCLAtom*> words, RCLRule** newest) {
  int count = 0;
  *newest = NewestFact(world, Stock(kStockNtSentence), words, nullptr, &count);
  return count;
}

// Evaluates a node of the rule over leaves of the atoms; an error's text is
// shown and said.
void RunOver(RCLWorld* world, RCLRule* rule, std::initializer_list<RCLAtom*> leaves) {
  auto* node = new RCLXTree(kXRuleCall, rule->name);
  for (RCLAtom* a : leaves) node->Append(new RCLXTree(kXTerminal, a));
  RCLXTree* value = RCLXTree::Eval(node, nullptr, world);
  if (value && value->Type() == kXError) world->ShowAndSay(value->Text() ? value->Text() : "");
  RCLXTree::Release(value);
  RCLXTree::Release(node);
}

RCLAtom* KindType(RCLWorld* world, const RCLXTree* leaf) {
  RCLAtom* value = leaf->Atom();
  return value && value->Kind() ? world->IntoNonTerm(value->Kind()) : nullptr;
}

}  // namespace

int RCLWorld::FinalSay(const RCLXTree* tree, int last, const RAtomList* sentence) {
  if (tree && !DidDefaultAction(tree)) MetaSAY(tree);
  if (last && showList.Count() == 0 && sayList.Count() == 0 && pendingLines.Count() == 0) {
    ShowAndSay("ok");
    showList.Add(".", 0);
  }
  if (sentence) NameTheSentence(*sentence);
  for (int k = 0; k < pendingLines.Count(); ++k) ShowAndSay(pendingLines.Text(k));
  ShowAndSayAll();
  return 1;
}

void RCLWorld::ShowAndSayAll() {
  if (showList.Count() > 0) ShowWords(showList);
  if (speechOn && sayList.Count() > 0) {
    RString spoken;
    ReconstructWords(sayList, spoken, &interrupt);
    TheSpeechList()->SendLine(spoken.Text(), kChatSpeak);
  }
  showList.Clear();
  sayList.Clear();
}

bool RCLWorld::DidDefaultAction(const RCLXTree* tree) {
  if (!tree || tree->Type() != kXTerminal || !tree->Atom()) return false;
  // The words and types live through the loop: nothing else may hold them.
  RAtomList held;
  RCLAtom* words[3] = {NewWord("default"), NewWord("action"), NewWord("for")};
  for (RCLAtom* w : words) held.Add(w);
  RAtomList types;
  TypeChain(KindType(this, tree), types);
  for (int k = 0; k < types.Count(); ++k) {
    RCLAtom* type = types[k];
    RCLRule* rule = nullptr;
    const int count = Matching(this, {words[0], words[1], words[2], type}, &rule);
    if (count == 0) continue;
    if (count > 1) {
      ShowAndSay("more than one rule for the default action");
      return false;
    }
    RunOver(this, rule, {words[0], words[1], words[2], tree->Atom()});
    return true;
  }
  return false;
}

bool RCLWorld::MetaSAY(const RCLXTree* tree) {
  if (!tree) return false;
  if (tree->Type() == kXTerminal) {
    RAtomList held;
    RCLAtom* say = NewWord("say");
    held.Add(say);
    RAtomList types;
    TypeChain(KindType(this, tree), types);
    for (int k = 0; k < types.Count(); ++k) {
      RCLAtom* type = types[k];
      RCLRule* rule = nullptr;
      if (Matching(this, {say, type}, &rule) == 0) continue;
      RunOver(this, rule, {say, tree->Atom()});
      return true;
    }
    ShowAndSay(tree->Atom() ? tree->Atom()->Text() : "");
    return false;
  }
  if (tree->Type() != kXList) {
    rclprintf("Bad MetaSAY type? %d\n", static_cast<int>(tree->Type()));
    return false;
  }
  const int n = tree->Count();
  if (n == 0) {
    ShowAndSay("none");
  } else if (n > 5 && speechOn) {
    for (int k = 0; k < 3; ++k) MetaSAY(tree->Child(k));
    RString more;
    more.Printf("and %d more", n - 3);
    sayList.Add(more.Text(), 0);
    speechOn = 0;
    for (int k = 3; k < n; ++k) MetaSAY(tree->Child(k));
    speechOn = 1;
  } else {
    for (int k = 0; k < n; ++k) MetaSAY(tree->Child(k));
  }
  return false;
}
