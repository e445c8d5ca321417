// File Merge: the whole content of another scene appended to the open one,
// with fresh unique ids, optional renaming of clashing names, every table
// sorted back into id order and every row reference following.
#pragma once

#include "core/base/str.h"

class QilI;
class Scene;

// Checks that `other` can be merged without tripping over its own data:
// every root table and row a table, parallel tables as long as their
// masters, names shorter than 256 bytes, nothing nested below the depth the
// id rewrite walks. False with the reason in `why`.
bool CheckMergeSource(Scene* other, Str* why);

// Merges `other` (a second scene object the caller opened and discards
// afterwards; it is changed on the way) into `scene`, inside the caller's
// whole-scene transaction. A source that fails CheckMergeSource (or a
// receiving scene whose parallel tables disagree) is refused with a message
// and nothing changes: 0. Otherwise 1.
int MergeScene(QilI* scene, QilI* other, int uniqueTrackerNames);

// Renames rows first..last of `table` whose names clash (ignoring case) with
// an earlier row, by raising the number at the end of the name.
void MakeMergedNamesUnique(Scene* scene, int table, int first, int nameField);
// The number at the end of a name raised by one: Tracker -> Tracker1,
// Tracker9 -> Tracker10, A1B -> A1B1, 99 -> 100.
void IncrementNameNumber(Str* name);
// Bubble-sorts the rows of `table` by the int64 at `ruidField`, moving the
// rows of `parallel` (or -1) alike; both must have the same row count.
void SortRowsByRuid(Scene* scene, int table, int ruidField, int parallel);
