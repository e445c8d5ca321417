#include "assistant/procs/engage.h"

#include <cmath>
#include <cstring>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/shell/engagement.h"

RCLXTree* MACengagemanual(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
  SetEngageMode(kEngageManual);
  return nullptr;
}

RCLXTree* MACengagedelay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  if (call->Count() == 3) return new RCLXTree(kXTerminal, world->NewNumber(EngageDelay()));
  const RCLXTree* arg = ProcArg(call, 3);
  const double seconds = ArgNumber(arg);
  // A NaN delay would never pass, so the words would silently stop working.
  const bool isNumber = arg && arg->Atom() && arg->Atom()->Kind() == Stock(kStockNumber);
  if (!isNumber || !std::isfinite(seconds) || seconds < 0) return new RCLXTree("not a delay in seconds?");
  SetEngageDelay(seconds);
  return nullptr;
}

RCLXTree* MACengageword(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const char* which = ArgText(ProcArg(call, 1));
  const bool activation = std::strcmp(which, "activation") == 0;
  if (!activation && std::strcmp(which, "cancellation") != 0) return new RCLXTree("not activation or cancellation?");
  if (call->Count() == 3) return new RCLXTree(kXTerminal, world->NewWord(EngageWord(activation).Text()));
  SetEngageWord(activation, ArgText(ProcArg(call, 3)));
  return nullptr;
}
