// The procedures that set how typed (or dictated) sentences are sent: by
// the Send button alone, after a delay, or by an activation word.
#pragma once

#include "assistant/procs/atom.h"

// Manual mode.
RCLXTree* MACengagemanual(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// With three children the delay in seconds; otherwise the fourth child's
// number becomes the delay, in manual mode ("not a delay in seconds?" for
// one that is missing, no number, negative or not finite).
RCLXTree* MACengagedelay(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The second child names the "activation" or "cancellation" word: with
// three children that word; otherwise the fourth child's text becomes it,
// in word mode ("not activation or cancellation?" for any other name).
RCLXTree* MACengageword(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
