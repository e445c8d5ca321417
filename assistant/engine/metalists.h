// Lists of meta-objects: one or more objects as a list, unions,
// differences and values joined into one list. Each procedure has a
// precondition of its name plus "PC" that keeps every reading and only
// types the new list node (the plural of its elements' type, or of their
// nearest common type), since the rules that take a list are chosen by
// its type. The atom "nothing" stands for no object and is left out.
#pragma once

#include "assistant/procs/atom.h"

// A list of a copy of the first ("MetaObL1") or last ("MetaObL3") element.
RCLXTree* MetaObL1(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
RCLXTree* MetaObL3(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// A copy of the list of element 1 with element 2 (or 3 when there are three
// or more) appended.
RCLXTree* MetaObL2(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// The union (first occurrences in order) and the difference (repeats kept)
// of the lists of elements 1 and 3, as atom leaves.
RCLXTree* MetaCat(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
RCLXTree* MetaExc(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// The first element's value (a list, or a value made a list) followed by
// the last element's value or its list's items.
RCLXTree* MetaValCat(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);

int MetaObL1PC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
int MetaObL2PC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
int MetaObL3PC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
int MetaCatPC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
int MetaExcPC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
int MetaValCatPC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
