// Event dispatch: each queued event acts by its kind; event rules (body
// "process", the event's words, "event") react to the main program's notes,
// the idle tick and the assistant's own events.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assistant/engine/enginetime.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/world.h"
#include "assistant/engine/worldfiles.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/appcontrol.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"
#include "assistant/shell/hotstream.h"
#include "core/base/folders.h"

bool EventRuleOrder(const RCLRule* a, const RCLRule* b) {
  const double pa = a->precedence ? a->precedence->value : 0, pb = b->precedence ? b->precedence->value : 0;
  if (pa != pb) return pa > pb;
  return a->stamp < b->stamp;
}

namespace {

bool IsSnoop(int kind) { return kind == 4 || kind == 5 || (kind >= 8 && kind <= 14) || kind == 36 || kind == 37; }

}  // namespace

void RCLWorld::RunEventFetch(const RAtomList& words, Tab<RCLRule*>& table) {
  RAtomList body;
  body.Add(NewWord("process"));
  for (int k = 0; k < words.Count(); ++k) body.Add(words[k]);
  body.Add(NewWord("event"));
  if (traceLevel) {
    RString text;
    for (int k = 0; k < body.Count(); ++k) text.AppendMany(body[k] ? body[k]->Text() : "", " ");
    if (!(text == "process timer update event ")) rclprintf("Event fetch %s\n", text.Text());
  }
  RCLRule probe(nullptr, body, nullptr);
  const RCLIndex& index = rules->bodies;
  for (int k = index.FindOrdRow(&probe, kFindNotBelow); k >= 0; ++k) {
    RCLTreez* t = index.NodeAt(k);
    if (!t || RuleWordComp(&probe, t->item) != 0) break;
    table.Add(static_cast<RCLRule*>(t->item));
  }
}

void RCLWorld::RunEventRun(Tab<RCLRule*>& table) {
  std::stable_sort(table.begin(), table.end(), EventRuleOrder);
  const int completed = eventsCompleted;
  eventsCompleted = 0;
  // A rule may forget another of the table: each is looked up again by name.
  RAtomList names;
  for (RCLRule* r : table) names.Add(r->name);
  for (int k = 0; k < names.Count() && !eventsCompleted; ++k) {
    RCLRule* r = rules->FindRule(names[k]);
    if (!r) continue;
    auto* node = new RCLXTree(kXRuleCall, r->name);
    for (int j = 0; j < r->body.Count(); ++j) node->Append(new RCLXTree(kXTerminal, r->body[j]));
    savedResolvers.Add(resolver);
    resolver = new RCLResolver(this);
    RCLXTree* value = RCLXTree::Eval(node, nullptr, this);
    if (value && value->Type() == kXError) ShowAndSay(value->Text() ? value->Text() : "");
    delete resolver;
    resolver = savedResolvers[savedResolvers.Count() - 1];
    savedResolvers.SetCount(savedResolvers.Count() - 1);
    RCLXTree::Release(value);
    RCLXTree::Release(node);
    ShowAndSayAll();
  }
  eventsCompleted = completed;
}

void RCLWorld::RunSimpleEvent(RCLAtom* atom) {
  RAtomList words;
  words.Add(NewWord("parlune"));
  words.Add(atom);
  Tab<RCLRule*> table;
  RunEventFetch(words, table);
  RunEventRun(table);
  table.Release();
}

namespace {

void RunWords(RCLWorld* world, int kind) {
  RAtomList words;
  world->EventType(kind, words);
  Tab<RCLRule*> table;
  world->RunEventFetch(words, table);
  world->RunEventRun(table);
  table.Release();
}

void TypedCommand(RCLWorld* world, const char* text) {
  // A halt taken as a request finds nothing of its own to stop: requests
  // are taken between runs, and the waits honour the flag before they hand
  // a line on. The flag would refuse every evaluation, its own rule's too,
  // so it goes down before the line runs.
  if (IsLoneHalt(text)) world->interrupt.store(0);
  world->commandBusy = 1;
  RString line;
  line.Printf("You [Command %d]: %s", world->commandNumber + 1, text);
  ShowMessage(line.Text());
  ChatStream* chat = TheChatList();
  if (chat) chat->SendLine("", 6);
  world->recallRestart = 1;
  const double began = EngineSeconds();
  RAtomList atoms;
  world->Tokenize(RString(text), atoms);
  if (!world->Respond2(atoms, false, true) && chat) chat->SendLine(text, 6);
  ReqFocusInput();
  if (world->traceLevel) rclprintf("Execution time: %lf\n", EngineSeconds() - began);
  ConsoleScrollToEnd();
}

void TimerTick(RCLWorld* world) {
  const int interrupt = world->interrupt.exchange(0);
  const int lines = ConsoleLinesWritten();
  RAtomList words;
  words.Add(world->NewWord("timer"));
  words.Add(world->NewWord("update"));
  Tab<RCLRule*> table;
  world->RunEventFetch(words, table);
  world->RunEventRun(table);
  table.Release();
  if (ConsoleLinesWritten() != lines) ConsoleScrollToEnd();
  world->interrupt.store(interrupt);
}

// A link that lost its connection is closed and dropped; true while one is
// usable.
bool LiveLink(RCLWorld* world) {
  QilFace* face = world->face;
  if (!face || !face->link) return false;
  if (!face->link->connected) {
    face->CloseLink();
    return false;
  }
  return true;
}

void OwnPlacement(RCLWorld* world, const char* text) {
  if (!LiveLink(world)) return;
  int v[5] = {0, 0, 0, 0, 0};
  std::sscanf(text ? text : "", "%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4]);
  for (int n : v) world->face->EmitI(n);
  world->face->SendIdent("SETPARLUNEPOS");
  world->face->Sync();
}

// The line that stands for the rule names a rules file's statements gave.
void SayRulesReadBack(RCLWorld* world, const char* path) {
  const int count = world->rulesReadBack;
  world->rulesReadBack = -1;
  if (count <= 0) return;
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  RString line;
  const char* name = !path ? "" : slash ? slash + 1 : path;
  line.Printf("Read back %d %s from %s.", count, count == 1 ? "rule" : "rules", name);
  world->ShowAndSay(line.Text());
  world->ShowAndSayAll();
}

}  // namespace

void RCLWorld::ReadOwnRulesText(const std::string& text, const char* path) {
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back(0);
  const char* slash = std::strrchr(path, '/');
  const bool own = readingOwnRules, house = readingHouseRules, edit = readingHandEdit;
  const int readBack = rulesReadBack;
  rulesReadBack = 0;
  readingOwnRules = readingHandEdit = true;
  readingHouseRules = false;
  RunStatements(bytes.data(), bytes.data() + text.size(), slash ? slash + 1 : path);
  SayRulesReadBack(this, path);
  rulesReadBack = readBack;
  readingOwnRules = own;
  readingHouseRules = house;
  readingHandEdit = edit;
}

void RCLWorld::ProcessHot(HotLine* event) {
  // An event handled inside another's wait (a short wait takes events)
  // counts with the outer one.
  const bool outermost = !currentEvent;
  if (outermost) ConsoleBeginEvent();
  const int busy = commandBusy;
  commandBusy = 0;
  HotLine* outer = currentEvent;
  currentEvent = event;
  const int kind = event->kind;
  if (IsSnoop(kind))
    rclprintf("snoop %d %s %08x `%s`\n", kind, event->name ? event->name : "", static_cast<unsigned>(event->value),
              event->text ? event->text : "");
  RString first, middle, last;
  switch (kind) {
    case 4:
    case 5:
      lastWindowId = event->value & 0xFFFF;
      lastWindowName = event->text;
      RunWinEvent(event);
      break;
    case 13:
      lastControlId = event->value;
      RunWords(this, 13);
      break;
    case 9:
    case 11:
      RunWords(this, kind);
      MainProgramEnded(this);
      break;
    case kHotSnoopClosed:
      // Gone without its closing note: to the rules it crashed.
      if (face && face->MainProgramGone()) {
        RunWords(this, 11);
        MainProgramEnded(this);
      }
      break;
    case kHotMainProcessEnded:
      // Heard even when a halt had cut both links and no closing note
      // came; to the rules a silent end is a crash. One that said it was
      // closing has ended the assistant already.
      if (!running.load()) break;
      interrupt.store(0);
      RunWords(this, 11);
      MainProgramEnded(this);
      break;
    case 7: case 8: case 10: case 12: case 14:
      RunWords(this, kind);
      break;
    case 15:
      TheChatList()->SendLine(event->text ? event->text : "", kChatPlacement);
      break;
    case 36:
      event->Split(first, middle, last);
      lastControlId = event->value & 0xFFFF;
      lastControlName = middle;
      lastControlClass = last;
      lastMenuId = 0;
      lastMenuName = "";
      lastEventText = event->text;
      RunCtlEvent(event);
      break;
    case 37:
      event->Split(first, middle, last);
      lastMenuId = event->value & 0xFFFF;
      lastMenuName = middle;
      lastControlId = 0;
      lastControlName = "";
      lastEventText = event->text;
      RunCtlEvent(event);
      break;
    case 41:
      TypedCommand(this, event->name ? event->name : "");
      break;
    case 42:
      TimerTick(this);
      break;
    case 43: {
      // The rules files start-up reads (the user's own, the house, secret
      // and tweaks files) are read on past a statement that fails, a line
      // at a time as the user's are written: one must not take the later
      // ones with it. What the user's own make is the user's.
      const bool own = IsOwnRulesFile(event->name);
      const bool startup = IsStartupRulesFile(event->name);
      // One line for the rules a file gave back, not one rule name each.
      rulesReadBack = 0;
      readingOwnRules = own;
      readingHouseRules = startup && !own;
      rulesFileEvent = startup ? event : nullptr;
      lastRunFileText.clear();
      RCLXTree* failed = RunFile(event->name ? event->name : "", startup);
      rulesFileEvent = nullptr;
      // What the world now holds of the user's rules file is what was read,
      // whatever it held when the start looked.
      if (own && !lastRunFileText.empty() && ParluneFile(UserFolder, kMyRulesName, ".plu") == event->name) {
        ownRulesWritten = ownRulesThere = true;
        ownRulesText = std::move(lastRunFileText);
      }
      readingOwnRules = false;
      readingHouseRules = false;
      if (failed) {
        if (own) KeepUnreadRules(event->name);
        RCLXTree::Release(failed);
      }
      SayRulesReadBack(this, event->name);
      if (own && !lostRulesWorld.IsEmpty()) {
        SayOwnRulesLacked(lostRulesWorld, false);
        lostRulesWorld.Empty();
      }
      break;
    }
    case kHotSaveRules:
      SaveOwnRulesDue();
      break;
    case 44: {
      RCLAtom* word = NewWord(event->name ? event->name : "");
      word->AddRef();
      RunSimpleEvent(word);
      Release(word);
      break;
    }
    case 46:
      DoSpecialKey(event->value);
      break;
    case 48:
      OwnPlacement(this, event->name);
      break;
    case kHotCloseBox:
      // Not the word "exit": a user's rule may have made it mean more. The
      // halt the close box raised has stopped what ran; the exit's own
      // rules must run.
      interrupt.store(0);
      CloseBoxExit(this);
      break;
    case 49:
      if (LiveLink(this)) {
        face->SendIdent("PLEASEMOVEME");
        face->Sync();
      }
      break;
    default:
      break;
  }
  if (kind != 45) TidySession();
  if (outermost) NoteRuleChanges(kind == kHotTyped || kind == kHotRunFile);
  currentEvent = outer;
  commandBusy = busy;
  delete event;
  if (outermost) ConsoleEndEvent();
}
