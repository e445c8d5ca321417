// The key map editor's work on the key map, apart from its dialog: assigning
// or clearing a key, saving, and the key listing "keylisting.txt".
#pragma once

#include <cstdio>

#include "core/base/win32.h"

class KeyMgr;

// Binds `action` to the key value (code plus modifier bits) in its own
// context, or for "NONE" or an empty text removes the first binding of that
// key value in `context`. ENTER cannot be assigned: a message, nothing
// changes. False when nothing changed for that reason.
bool AssignKey(KeyMgr* km, int key, int context, const char* action, HWND owner);

// Saves the key map to `path`; a failure is shown, since the user would
// otherwise believe the map saved.
bool SaveKeyMap(const KeyMgr& km, const char* path, HWND owner);

// The listing's four sections: by action, by key, the changes against the
// factory map, the available commands.
void WriteKeyListing(const KeyMgr& km, FILE* f, HWND owner);
// Writes "keylisting.txt" in `folder` and opens it; a message when it cannot
// be created.
bool ShowKeyListing(const KeyMgr& km, const char* folder, HWND owner);
