// What the WIN procedures share: the common frame, reading window, number
// and text arguments, and making their answers.
#pragma once

#include <cstdint>
#include <string>

#include "assistant/procs/atom.h"
#include "assistant/procs/mainlink.h"

class QilFace;

namespace winprocs {

constexpr const char* kBadType = "bad type";
constexpr const char* kNoWindow = "reference to non-existent window";
// No window list is this long: a main program that answers child after
// child without end cannot hold the engine.
constexpr int kMaxChildren = 100000;

// The common frame: Linked is its first step (false: answer kNoQuillmere and
// send nothing); after the procedure's own argument checks LetGo accepts
// any open change (QilFace::EndStep: the lock stays to the line's end). Begin is both, for procedures
// without checks.
bool Linked(RCLWorld* w);
void LetGo(RCLWorld* w);
bool Begin(RCLWorld* w);

// The atom at a position (null when missing) and whether it is the null
// window.
RCLAtom* AtomAt(const RCLXTree* call, int i);
bool IsNullWindow(const RCLAtom* a);
int Count(const RCLXTree* call);
int LastPosition(const RCLXTree* call);

// A number truncated toward zero (an argument's, at a position); false for
// NaN, the infinities and values past 32 bits.
bool Truncated(double v, int* out);
bool TruncatedAt(const RCLXTree* call, int i, int* out);

// The four ways of reading a text: by the rule's pattern (the last
// "_quotedphrase" or "any_string" position wins; "" when none), at a
// position with the pattern, at a position by the node, and the atom's own
// text.
std::string PatternText(RCLWorld* w, const RCLRule* rule, const RCLXTree* call);
std::string PatternTextAt(RCLWorld* w, const RCLRule* rule, const RCLXTree* call, int i);
std::string NodeTextAt(RCLWorld* w, const RCLXTree* call, int i);
std::string AtomTextAt(const RCLXTree* call, int i);

// Answers (atoms as AtomNode makes them).
RCLXTree* Error(const char* message);
// An atom of the kind that carries the number in its text ("%22.16le").
RCLAtom* NumberOfKind(RCLWorld* w, double v, RCLAtom* kind);
// The window the main program answers next, as a value.
RCLXTree* Retrieved(QilFace* face);

}  // namespace winprocs
