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

// Removes the temporaries that saves killed in an earlier run left (any
// writer's, none that a save still holds) in the program's own folders. The
// folders of the recent scenes are not read: one on a mount that does not
// answer would hold the start. A scene's folder is swept when it is opened,
// and a killed save's temporary goes at the next save of its file.
void RemoveKilledSavesTemporaries();
