// Saving the scene to its file: the save question, the save modes, ".bac"
// backups and numbered file versions. A save never writes in place: the
// file is written beside the old one and renamed over it only when
// complete, so a failed save leaves the last good file as it was.
#pragma once

#include "core/base/str.h"

class QilI;

// Called before anything replaces or closes the scene. 1: go on (nothing to
// save, saved, or the user gave the changes up); 0: stop (cancelled, or the
// save failed).
int AskSaveScene(QilI* scene);

enum SaveMode : int {
  kSaveNormal = 0,    // under the current name (asks when there is none)
  kSaveAs = 1,        // always asks
  kSaveCopy = 2,      // asks; the change count is kept
  kSaveBatchQueued = 3,  // under the caller's name, stamped; count kept
  kSaveBatchResult = 4,  // under the caller's name, no backup or stamps
};
// 1 when the file was written; 0 when a dialog was cancelled or every one
// of three attempts failed (then the user is told, outside batch runs).
// The save stamps exist only in the file: the scene in memory, its undo
// history and its change count stay as they were (the count is cleared by
// modes 0 and 1).
int SaveSceneFile(QilI* scene, int mode);
// A script's save of the scene's tree to `path`, its name and change count
// left as they are. A file this scene read or last wrote that another
// program or instance wrote since is not written over (0; the error log and
// the status line say why); what it writes is the scene's own last write
// of that file, as a save's is.
int SaveSceneTreeTo(QilI* scene, const char* path);

// Advances the scene's file name to its next version. Older versions beyond
// the kept number are deleted only after the new version has been written
// (by the next successful save).
void RotateSceneBackups(QilI* scene);
// Whether a plain save (mode 0) advances the name first: "Increment save
// file name" is on and its minutes since the last version have passed.
bool AutoIncrementDue(QilI* scene);

// ---- the name rules, for tests ----

// The next version of a file name: the digits at the end of its base name
// raised by one, keeping their width (shot.qmf -> shot1.qmf,
// shot_v09.qmf -> shot_v10.qmf).
void NextNumberedName(const char* path, Str* out);
// The free name after `path`: its next version, or, when a non-empty file of
// that name exists, `path` with "_A1", "_B1" ... before its extension.
void NextVersionName(const char* path, Str* out);
// Attempt k of the name suffix: k in base 26 with A..Z, least significant
// first (0 A, 25 Z, 26 AB, 27 BB, 676 AAB).
void SequenceCode(int k, Str* out);
// Deletes the oldest kept version beyond `keep` of the series `path`
// belongs to (never `path` itself, never anything but a regular file);
// returns how many files went (0 or 1).
int PruneSceneVersions(const char* path, int keep);
// The name a new scene is first offered: the first shot's base name plus
// ".qmf" (empty without a shot).
void SceneNameFromShot(const char* shotFile, Str* out);

// Test seams: the writer each attempt calls (null: the scene file writer),
// and the pause between attempts (200 ms unless set).
class NodeTab;
using SceneTreeWriter = int (*)(NodeTab* root, const char* path, const char* mode);
void SetSceneTreeWriter(SceneTreeWriter writer);
void SetSaveRetryPause(int milliseconds);

// What the save asks of the subsystems above the scene: every open window
// stores its view state into its preset (the view cache installs it).
struct SceneSaveHook {
  void (*saveAllWindowState)(QilI* scene) = nullptr;
};
void InstallSceneSaveHook(const SceneSaveHook& hook);
