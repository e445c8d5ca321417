// The procedures that define, read, set and call the main program's
// object attributes and methods from the rule language.
#pragma once

class RCLRule;
class RCLWorld;
class RCLXTree;
struct RCLStuff;

#define QM_ATTR_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_ATTR_PROC(QLatrdef);    // child 1 type, 3 words, 6 value type, last tamsel string; "readonly" at 8
QM_ATTR_PROC(QLgetatr);    // child 3 the object
QM_ATTR_PROC(QLsetatr);    // child 1 the object, last the value
QM_ATTR_PROC(QLcalldef);   // child 1 the pattern, 3 the method path, last (of five or more) the result type
QM_ATTR_PROC(QLnullcall);  // the object and arguments at the head's type places
#undef QM_ATTR_PROC
