// The scene files a scene read or wrote, as it found or left them: a save
// writes over such a file only while it is still that one (core/base/
// fileseen.h), and asks where another program or instance wrote it since.
#pragma once

#include "core/base/fileseen.h"

class QilI;

// The record of `path` (as the scene names it) that `scene` took when it
// read or wrote that file, in *out; false when it has none. A scene keeps the last
// few files it read or wrote (its own, and a copy a client saved under
// another name before naming its own again).
bool SceneFileSeen(const QilI* scene, const char* path, FileSeen* out);
void NoteSceneFileSeen(const QilI* scene, const char* path, const FileSeen& seen);
// The scene's records go with it (its destructor).
void ForgetSceneFilesSeen(const QilI* scene);
