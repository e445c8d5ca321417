// Opening a scene file: the save question, reading the file, the upgrades of
// older files, relocating missing files, reloading de-duplicated meshes and
// the scene's presets. A file that cannot be read changes nothing.
#pragma once

#include <cstdint>

#include "core/base/str.h"

class QilI;

// Replaces the scene with the file at `path`. `secondary` is 1 for a scene
// object made only to read another scene (File Merge): no floating windows
// are closed and the preset store is left alone.
// 1 when the file was opened. 0 when nothing was opened: the user cancelled
// at the save question, or the file could not be read (a missing, damaged or
// hostile file), in which case the user was told why and the scene held
// before is untouched.
int OpenSceneFile(QilI* scene, const char* path, int secondary);
// The same once the command that opens has asked the save question itself:
// its answer No is not asked again, and holds only if the file opens.
int OpenAskedSceneFile(QilI* scene, const char* path, int secondary);

// The message an unreadable file gets (also for callers that open without
// asking, such as batch runs).
void SceneOpenFailureText(const char* path, const char* reason, Str* out);

// The last opened file's writer version and the scene's unique id as it was
// opened.
struct LastOpenedScene {
  double version = 0;
  int64_t uniqueId = 0;
};
extern LastOpenedScene TheLastOpenedScene;

// What the open sequence asks of the subsystems above the scene (the view
// cache, the rooms); each may be null.
struct SceneOpenHook {
  void (*closeAllFloatingWindows)(QilI* scene) = nullptr;
  // A scene of an older version kept layouts, rooms or view settings in its
  // settings (fields 40, 41, 69, 97): make the factory layouts, load the
  // rooms and take the view settings from the scene.
  void (*importOldViewSettings)(QilI* scene) = nullptr;
};
void InstallSceneOpenHook(const SceneOpenHook& hook);
// A variant of the program (the older build) follows each scene file opened
// into the main scene object (never one read for File Merge), once its
// presets are in, with the file's version as read (2015.07 is 1507); null:
// nothing. Set before start-up.
extern void (*ProgramSceneOpenedHook)(QilI* scene, int intVersion);
