// Stand-in for the scene database and the scene object until they are
// built: a scene with no tables. A "scene file" written here is a gzip text
// that names the scene and says it holds no data yet, so the crash path can
// be exercised end to end; opening one is refused.
#include "scene/scene.h"
#include "scene/qili.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errorlog.h"
#include "core/globals.h"

namespace {
Str gIoError;

// Writes `text` as a gzip file through a temporary file and a rename, so a
// failed write never leaves a damaged file at `path`.
int WriteGzipText(const char* path, const char* text) {
  Str tmp;
  tmp.Printf("%s.tmp%d", path, static_cast<int>(getpid()));
  gzFile gz = gzopen(tmp.Text(), "wb");
  if (!gz) {
    gIoError.Printf("Cannot create %s: %s", path, std::strerror(errno));
    return 0;
  }
  int len = static_cast<int>(std::strlen(text));
  bool ok = gzwrite(gz, text, static_cast<unsigned>(len)) == len;
  ok = gzclose(gz) == Z_OK && ok;
  if (ok && std::rename(tmp.Text(), path) != 0) ok = false;
  if (!ok) {
    gIoError.Printf("Cannot write %s: %s", path, std::strerror(errno));
    std::remove(tmp.Text());
    return 0;
  }
  return 1;
}
}  // namespace

const char* IoErrorText() { return gIoError.Text(); }

int Scene::WriteFile(Scene*, const char* path, int) {
  if (!path || !*path) {
    gIoError.Set("No file name to save the scene under");
    return 0;
  }
  return WriteGzipText(path, "Quillmere scene\nno scene data yet\n");
}

QilI::QilI(int) {}
QilI::~QilI() {}

void NewScene(ObjRef* out, QilI* scene) {
  scene->fileName.Empty();
  scene->activeObjectName.Set("Camera01");
  scene->activeShotName.Empty();
  if (out) out->row = 0;
}

void SetActiveObject(QilI*, ObjRef*, int) {}
void SyncActiveObject(QilI*) {}
void LoadViewState(QilI*, int) {}
void SelectSplashLayout(QilI*) {}
void CloseShotImages(QilI*) {}

int OpenSceneFile(QilI*, const char* path, int) {
  Str msg;
  msg.Printf("Cannot open %s: scene files cannot be read by this build yet.", path);
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, msg.Text());
  return 0;
}

int WriteRedactedScene(QilI* scene, const char* path) {
  return Scene::WriteFile(&scene->db, path, 0);
}
