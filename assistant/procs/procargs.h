// Reading procedure arguments: the text and the whole-number value of an
// argument's atom.
#pragma once

#include <cstdint>

class RCLAtom;
class RCLXTree;

// The atom's name text of an argument; "" for a missing one or one without
// an atom.
const char* ArgText(const RCLXTree* arg);
// The same for the argument at a position, its first character, and its
// atom's number (0 without an atom).
const char* ArgTextAt(const RCLXTree* call, int index);
inline char ArgLetter(const RCLXTree* arg) { return ArgText(arg)[0]; }
double ArgNumber(const RCLXTree* arg);
// The last argument; null for an empty list.
const RCLXTree* LastArg(const RCLXTree* call);
// A value node of the word "yes" or "no".
RCLXTree* YesNoValue(bool yes);
// A number rounded to the nearest integer, halves to even; false (and *out
// untouched) for NaN, the infinities and values past 32 bits.
bool CheckedInt(double value, int32_t* out);
// A count argument: its number as CheckedInt reads it, except that NaN (or
// a missing argument) counts 0 and a value past 32 bits counts as the
// nearest 32-bit limit, so a huge count takes or removes a whole text.
int32_t ArgCount(const RCLXTree* arg);
// Whether an atom is the word, or the nonterminal ("_" + name), of a text;
// tested without making that atom, which would stay in the dictionary.
bool IsWordAtom(const RCLAtom* atom, const char* text);
bool IsNonTermAtom(const RCLAtom* atom, const char* name);
