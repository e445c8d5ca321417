// Stand-in for the phase kinds: see the header.
#include "phase/phasekinds_standin.h"

Phase* MakeKindNotBuilt(QilScene*, int) { return nullptr; }
