// The crash-recovery offer at start-up: when the last run crashed and left
// "last_crash_file.txt" naming a saved scene, ask whether to open it.
#pragma once

#include "core/base/str.h"

// Help centre named in the recovery question.
constexpr const char* kHelpCentreDomain = "help.kestrune.com";

// Reads and deletes the note in the user folder. On "Yes" the recovery
// scene becomes the start file and its extension is set; otherwise both stay
// empty. A 0-byte note is left in place; anything unusable is ignored.
void OfferCrashRecovery(Str* startFile, Str* extension);
