// Stand-in for opening scene files and the view state saved with a scene,
// until they are built.
// Opening a file is refused here, and no anonymised copy is written.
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

// Nothing is redacted yet, and a plain copy would carry the user's names,
// file names and paths into a crash report: no copy is written at all.
int WriteRedactedScene(QilI*, const char*) { return 0; }
