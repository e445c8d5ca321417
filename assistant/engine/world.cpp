#include "assistant/engine/world.h"

#include <unistd.h>

#include "assistant/engine/countedsema.h"
#include "assistant/engine/parser.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/hotstream.h"

HistoryEntry::~HistoryEntry() { delete resolver; }

BlockResults::~BlockResults() {
  for (RCLResolver* r : resolvers) delete r;
  resolvers.Release();
  procedure = nullptr;
}

RCLWorld::RCLWorld() {
  threadDone = new CountedSema(0);
  dict = new RCLDict();
  rules = new RuleStore(this);
  resolver = new RCLResolver(this);
  face = new QilFace(this);
  eventQueue = new HotStream();
  parser = new RCLParser(this);
  Lexicon();
  DefineProcs();
  log = new RCLLog(this);
  // An answer is shown cut at its bound: words past it would only be
  // kept to be thrown away (a repetition keeps saying).
  showList.Bound(kMaxAnswerBytes);
  sayList.Bound(kMaxAnswerBytes);
}

RCLWorld::~RCLWorld() {
  if (folderLock >= 0) close(folderLock);
  delete log;
  log = nullptr;
  delete parser;
  parser = nullptr;
  for (RCLResolver* r : savedResolvers) delete r;
  savedResolvers.Release();
  for (HistoryEntry* e : history) delete e;
  history.Release();
  RCLXTree::Release(ambiguity);
  ambiguity = nullptr;
  delete currentEvent;
  currentEvent = nullptr;
  // The session before the queue: the session's snoop channel queues into
  // it until the session ends.
  delete face;
  face = nullptr;
  delete eventQueue;
  eventQueue = nullptr;
  delete blockResults;
  blockResults = nullptr;
  delete resolver;
  resolver = nullptr;
  delete rules;
  rules = nullptr;
  RCLXTree::Release(newRulesContext);
  newRulesContext = nullptr;
  // The stock and procedure atoms go while their dictionary can still
  // forget them; a later world fills the table again. The table is the
  // newest world's; an older world leaves it alone.
  const bool ownsTable = stockRefs.Count() > 0 && gStockAtoms[kStockNamespace] == stockRefs[0];
  procAtoms.Clear();
  stockRefs.Clear();
  if (ownsTable)
    for (RCLAtom*& a : gStockAtoms) a = nullptr;
  delete dict;
  dict = nullptr;
  threadDone->Release();
  threadDone = nullptr;
}

void RCLWorld::ShowAndSay(const char* text) {
  showList.Add(text, 0);
  if (speechOn) sayList.Add(text, 0);
}

const char* RCLWorld::HonourHalt(const char* why) {
  if (interrupt.exchange(0)) {
    EndRequest(why);
    return requestEnd ? requestEnd : why;
  }
  return requestEnd;
}

void RCLWorld::EndRequest(const char* why) {
  if (evalDepth > 0 && !requestEnd) requestEnd = why;
}

void RCLWorld::AddPossible(const char* text) {
  if (!possibles.Contains(text)) possibles.Add(text, 0);
}
