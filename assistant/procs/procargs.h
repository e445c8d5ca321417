// Reading procedure arguments: the text and the whole-number value of an
// argument's atom.
#pragma once

#include <cstdint>

class RCLXTree;

// The atom's name text of an argument; "" for a missing one or one without
// an atom.
const char* ArgText(const RCLXTree* arg);
// A number rounded to the nearest integer, halves to even; false (and *out
// untouched) for NaN, the infinities and values past 32 bits.
bool CheckedInt(double value, int32_t* out);
// A count argument: its number as CheckedInt reads it, except that NaN (or
// a missing argument) counts 0 and a value past 32 bits counts as the
// nearest 32-bit limit, so a huge count takes or removes a whole text.
int32_t ArgCount(const RCLXTree* arg);
