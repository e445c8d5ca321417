// Stand-in for opening scene files and the view state saved with a scene,
// until they are built.
// Writing goes through the real scene file writer (scene/scenefile.cpp);
// opening a file is refused here.
#include "scene/scene.h"
#include "scene/qili.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errorlog.h"
#include "core/globals.h"

void LoadViewState(QilI*, int) {}

int OpenSceneFile(QilI*, const char* path, int) {
  Str msg;
  msg.Printf("Cannot open %s: scene files cannot be read by this build yet.", path);
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, msg.Text());
  return 0;
}

int WriteRedactedScene(QilI* scene, const char* path) {
  return Scene::WriteFile(scene, path, 0);
}
