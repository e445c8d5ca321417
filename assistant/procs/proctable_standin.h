// The built-in procedure table, as far as the engine needs it until the
// procedure library brings its full table: the names the engine looks up
// by identity, each without a function yet, and the precondition names.
#pragma once

#include "assistant/procs/atom_standin.h"

struct RCLProcEntry {
  const char* name;
  RCLProc function;  // null while the procedure is not built
};

struct RCLPrecondEntry {
  const char* name;
  RCLPrecond function;
};

// In table order.
const RCLProcEntry* ProcTable(int* count);
const RCLPrecondEntry* PrecondTable(int* count);
