#include "assistant/procs/waits.h"

#include "assistant/engine/rule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/procargs.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/hotstream.h"

void LetGoForWait(RCLWorld* world) {
  world->ShowAndSayAll();
  if (QilFace* face = world->face) {
    if (face->link && !face->link->connected.load())
      face->CloseLink();
    else if (face->link && face->lockState != Unlocked)
      face->Unlock();
  }
  ReqFocusInput();
}

const char* WaitCanceled(RCLWorld* world) {
  if (!world->running.load()) return "wait canceled due to exit";
  return world->HonourHalt("wait canceled by request");
}

void RepostWakeUps(RCLWorld* world, const Tab<int>& aside) {
  for (int k = 0; k < aside.Count(); ++k) world->eventQueue->SendSnoop(kHotWakeUp, nullptr, aside[k], nullptr, false);
}

namespace {

// Every wait has its own number; the first is 1.
int gWaitNumber = 0;

// The seconds the running rule asks for: "... <cardinal> ...", a bare
// three-word rule (one second), or "half" or "quarter" (both half a
// second). False for any other rule.
bool WaitSeconds(const RCLRule* rule, const RCLXTree* call, double* seconds) {
  const int n = rule ? rule->body.Count() : 0;
  if (n > 1 && IsNonTermAtom(rule->body[1], "cardinal")) {
    *seconds = ArgNumber(call->Count() > 1 ? call->Child(1) : nullptr);
    return true;
  }
  if (call->Count() == 3) {
    *seconds = 1;
    return true;
  }
  if (n > 2 && (IsWordAtom(rule->body[2], "half") || IsWordAtom(rule->body[2], "quarter"))) {
    *seconds = 0.5;
    return true;
  }
  return false;
}

}  // namespace

RCLXTree* TMsleep(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  double seconds = 0;
  if (!WaitSeconds(rule, call, &seconds)) return new RCLXTree("unrecognized rule");
  // Written so that NaN fails too.
  if (!(seconds >= 0 && seconds <= 10)) return new RCLXTree("can wait at most 10 sec this way; use a timer");
  LetGoForWait(world);
  const int number = ++gWaitNumber;
  world->eventQueue->SendLater(kHotWakeUp, number, static_cast<int64_t>(seconds * 1000));
  Tab<int> aside;
  for (;;) {
    HotLine* event = world->eventQueue->TakeOneCommand();
    if (const char* why = WaitCanceled(world)) {
      delete event;
      return new RCLXTree(why);
    }
    if (event->kind != kHotWakeUp) {
      world->ProcessHot(event);
      continue;
    }
    const int arrived = event->value;
    delete event;
    if (arrived == number) {
      RepostWakeUps(world, aside);
      return nullptr;
    }
    aside.Add(arrived);
  }
}
