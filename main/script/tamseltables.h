// The parse tables of the scripting language, generated from
// tamselgrammar.y by tools/gen-tamsel-tables.
#pragma once

#include "core/lrparse.h"

extern const LrTables TamselParseTables;
extern const int kTamselStateCount;
