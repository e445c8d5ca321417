// The check a scene read from a file passes before it replaces the open
// scene. A file can be well formed and still break what the accessors take
// for granted (a row that is an empty slot, a table that is a number, a
// value of another type where the row makers put one kind, an index naming
// no row, a lens type outside the table of lens models): such a scene would
// assert at the first accessor that reads it, after the open had given up
// the scene the user had.
#pragma once

#include "core/base/str.h"

class QilI;

enum class SceneCheckStage {
  kAsRead,    // before the upgrade: only what the upgrade itself reads
  kUpgraded,  // after it: the layout of the current row makers as well
};

// True when the scene's tree keeps those rules; else false with the first
// problem found in *why ("tracker 1 is an empty slot"). Reads only through
// paths it has checked. After the upgrade, an empty field where the row
// makers put a value gets a new row's value (no undo is recorded); nothing
// else is changed.
bool CheckSceneTree(QilI* scene, SceneCheckStage stage, Str* why);
