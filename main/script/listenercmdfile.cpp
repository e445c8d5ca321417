// ListenerDispatchCommand's scene-file and mesh-import words. Paths are
// used as given (no shell, no expansion); they open and write what a user
// of the program may open and write.
#include "prefs/prefids.h"
#include "script/listenercmd.h"


#include <string>

#include "core/base/errorlog.h"
#include "mesh/data/gmcache.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/merge.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/viewstate.h"
#include "script/listener.h"

namespace {

enum : int {
  kOpenQmf1 = 69, kMergeQmf2 = 70, kSaveIfChanged = 71, kSaveFileNow = 72,
  kReadDxf2 = 234, kReadMesh2, kReadObj2, kReadQbm2, kReadXyz2,
};

void NoteRecentScene(const char* path) {
  if (path && *path) AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", path, 87);
}

void UpdateTitle(QilI* scene) {
  if (scene->mainWindow) SendMessage(scene->mainWindow, kMsgUpdateTitle, 0, 0);
}

// Opening replaces the scene, so it waits for no change of the client's to
// be open (the change would outlive the scene it belongs to).
void OpenScene(ListenerClient* c, QilI* scene) {
  const std::string path = ListenerStackString(c, 1);
  ListenerPop(c, 1);
  if (scene->holding || path.empty()) return ListenerSendInt(c, 0);
  if (!OpenSceneFile(scene, path.c_str(), 0)) return ListenerSendInt(c, 0);
  NoteRecentScene(path.c_str());
  RestoreSceneViewState(scene, 0);
  if (TheWFPrefs && TheWFPrefs->GetInt(kPrefIncOpen)) {
    RotateSceneBackups(scene);
    NoteRecentScene(scene->fileName.Text());
  }
  UpdateTitle(scene);
  ListenerSendInt(c, 1);
}

// A merge is one whole-scene change of its own, so it too waits for no
// change of the client's to be open.
void MergeSceneWord(ListenerClient* c, QilI* scene) {
  const std::string path = ListenerStackString(c, 2);
  const int renameTrackers = ListenerStackInt(c, 1);
  ListenerPop(c, 2);
  if (scene->holding || path.empty() || c->argRefused) return ListenerSendInt(c, 0);
  HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  int merged = 0;
  {
    QilI other(1);
    if (OpenSceneFile(&other, path.c_str(), 1)) {
      scene->MondoBegin();
      merged = MergeScene(scene, &other, renameTrackers != 0);
      if (merged) {
        scene->MondoAccept("File Merge");
      } else {
        scene->MondoCancel();
      }
    }
  }
  SetCursor(cursor);
  if (merged) {
    SyncActiveObject(scene);
    ListenerUpdateSceneViews(scene);
    scene->lastSaveTime = scene->openTime = MonotonicTicks();
  }
  ListenerSendInt(c, merged);
}

void SaveScene(ListenerClient* c, QilI* scene, int code) {
  // The client's own change is open: saved now, it would be given up.
  if (scene->holding) return ListenerSendInt(c, 0);
  if (code == kSaveIfChanged) {
    // The client goes on as the answer says: a No gives the changes up here.
    const int goOn = AskSaveScene(scene);
    if (goOn) scene->unsavedChanges = 0;
    return ListenerSendInt(c, goOn);
  }
  const int saved = SaveSceneFile(scene, kSaveNormal);
  if (saved) NoteRecentScene(scene->fileName.Text());
  UpdateTitle(scene);
  ListenerSendInt(c, saved);
}

// The READ words: the file replaces mesh row `mesh`, or makes a new mesh
// for -1. READMESH2 picks the reader by the file's extension; the others
// read the file as their own kind whatever it is called (a point scan
// saved as ".txt" still reads as points). They change the scene, so they
// need the client's open change.
void ReadMesh(ListenerClient* c, QilI* scene, int code) {
  const std::string path = ListenerStackString(c, 2);
  int mesh = ListenerStackInt(c, 1);
  ListenerPop(c, 2);
  if (c->argRefused) return;
  if (!scene->holding || mesh < -1 || mesh >= scene->GetSafeCount(A_MESH)) return ListenerSendWord(c, "BADARG");
  const char* kind = code == kReadDxf2 ? ".dxf" : code == kReadObj2 ? ".obj" : code == kReadQbm2 ? ".qbm"
                   : code == kReadXyz2 ? ".xyz" : nullptr;
  const int ok = kind ? ImportMeshFileOfKind(scene, path.c_str(), kind, &mesh, 1)
                      : ImportMeshFile(scene, path.c_str(), &mesh, 1);
  FlushMeshGLCaches(scene);
  ListenerSendInt(c, ok ? mesh : -1);
}

}  // namespace

bool ListenerFileCommand(ListenerClient* c, QilI* scene, int code) {
  if (!scene) return false;
  if (code == kOpenQmf1) return OpenScene(c, scene), true;
  if (code == kMergeQmf2) return MergeSceneWord(c, scene), true;
  if (code == kSaveIfChanged || code == kSaveFileNow) return SaveScene(c, scene, code), true;
  if (code >= kReadDxf2 && code <= kReadXyz2) return ReadMesh(c, scene, code), true;
  return false;
}
