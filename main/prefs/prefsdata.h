// The factory value of every preference, folder value and colour, written
// by code into a source at every start, and the synchronisation that brings
// another source in line with the built-in one (new preferences added with
// their factory values, dropped ones removed, the user's values kept).
#pragma once

#include "core/base/tab.h"

// The 16 folder-value names the preferences panel and the folder users look
// folder values up by; rebuilt by WriteDefaultPrefs.
constexpr int kFolderValueCount = 16;
extern Tab<const char*> FolderValueNames;

// What the control panels do with preferences, far above the store:
// `apply` copies the user's preferences into the program's settings,
// `reloadFactoryRooms` puts the factory rooms into a source. Start-up
// installs them; without them the defaults only write the values.
struct PrefsUseHook {
  void (*apply)() = nullptr;
  void (*reloadFactoryRooms)(int source) = nullptr;
};
void InstallPrefsUse(const PrefsUseHook& hook);
// The installed uses, for callers below the panels; each does nothing
// while none is installed.
void ApplyPrefsThroughHook();
void ReloadFactoryRoomsThroughHook(int source);

// Writes every factory value into the source's preference groups in one
// transaction "Reset Preferences"; applies the preferences when the source
// is the user source and TheWFPrefs exists.
void WriteDefaultPrefs(int source);
// Merges the built-in source's preference groups into the source's. Opens
// no transaction: runs inside one or in no-undo mode.
void SyncPrefsWithBuiltin(int source);

// The factory value of a preference as the defaults write it (machine-
// dependent values for this machine); 0 when there is none. For tests and
// the preferences panel.
double FactoryNumber(int id);
const char* FactoryText(int id);  // null when the preference is not a text
