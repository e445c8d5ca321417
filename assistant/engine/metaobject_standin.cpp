// Meta-object nonterminals are not known yet: no nonterminal is one.
#include "assistant/engine/world.h"

int RCLWorld::IsMetaObjectNT(RCLAtom*) { return 0; }
