// Stand-ins for what the procedure library will provide: the event words
// and the event runs that the dispatch needs meanwhile.
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/hotstream.h"

void RCLWorld::EventType(int kind, RAtomList& words) {
  struct Words {
    int kind;
    const char *first, *second;
  };
  static const Words kWords[] = {
      {4, "window", "opened"},        {5, "window", "closed"},      {7, "quillmere", "moved"},
      {8, "quillmere", "hidden"},     {9, "quillmere", "closed"},   {10, "selection", "changed"},
      {11, "quillmere", "crashed"},   {12, "quillmere", "restored"}, {13, "solve", "requested"},
      {14, "solve", "completed"},     {36, "window", "control"},    {37, "menu", "command"},
      {41, "user", "input"},          {42, "timer", "update"},
  };
  for (const Words& w : kWords)
    if (w.kind == kind) {
      words.Add(NewWord(w.first));
      words.Add(NewWord(w.second));
    }
}

// The window events with the window's name, the control events by their
// words alone.
void RCLWorld::RunWinEvent(HotLine* event) {
  RAtomList words;
  EventType(event->kind, words);
  words.Add(NewString(event->text ? event->text : ""));
  Tab<RCLRule*> table;
  RunEventFetch(words, table);
  RunEventRun(table);
  table.Release();
}

void RCLWorld::RunCtlEvent(HotLine* event) {
  RAtomList words;
  EventType(event->kind, words);
  Tab<RCLRule*> table;
  RunEventFetch(words, table);
  RunEventRun(table);
  table.Release();
}
