// The helpers' assertion dialog and message box. A helper has no display:
// a message box writes its caption and text to standard error and to the
// crash breadcrumbs, and answers with the answer hook's answer (tests),
// else OK.
#pragma once

#include <cstdint>

// Writes a line to standard error and to the crash breadcrumbs (as an error).
void HelperLog(const char* text);

// Answers 1 (OK) or 2 (Cancel) for the type 0x2011 of the assertion dialog.
int HelperMessageBox(const char* text, const char* caption, uint32_t type);

// The answer of a message box without a person; returns the previous hook.
typedef int (*HelperBoxHook)(const char* text, const char* caption, uint32_t type);
HelperBoxHook SetHelperBoxHook(HelperBoxHook hook);

// Shows "Sorry, imminent crash detected: ..." for a failed condition of
// `source` (a name such as "Main/advnet") at `line`. Cancel goes on behind
// the assertion; any other answer halts the process with a trap, which the
// crash layer records.
void RawAssertFail(const char* condition, const char* source, int line);

// The dialog for every assertion of the base runtime (the table index
// check among them); those cannot go on, so Cancel ends the process too.
void InstallHelperAssertReport();

#define RAW_ASSERT(cond, source)                                  \
  do {                                                            \
    if (!(cond)) RawAssertFail(#cond, source, __LINE__);          \
  } while (0)
