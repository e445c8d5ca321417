// ListenerDispatchCommand's words that make scenes and shots from image
// files: NEWSHOT2 and NEWSTEREO3 start a new scene, ADDSHOT2 and ADDSTEREO3
// add a camera to this one. The images open without the settings dialog; an
// empty file name lets the user choose them. Each word is one undoable unit.
#include "script/listenercmd.h"

#include <string>

#include "image/reader.h"
#include "image/readerpool.h"
#include "platform/message.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotopen.h"
#include "scene/viewstate.h"
#include "script/listener.h"
#include "ui/vucache.h"
#include "ui/viewrefresh.h"

namespace {

enum : int { kNewShot2 = 65, kNewStereo3, kAddShot2, kAddStereo3 };

struct ShotRequest {
  std::string left, right;
  double aspect = 0;
  bool stereo = false;
};

ShotRequest ReadRequest(ListenerClient* c, bool stereo) {
  ShotRequest r;
  r.stereo = stereo;
  r.left = ListenerStackString(c, stereo ? 3 : 2);
  if (stereo) r.right = ListenerStackString(c, 2);
  r.aspect = ListenerStackNumber(c, 1);
  ListenerPop(c, stereo ? 3 : 2);
  return r;
}

int ShotOf(QilI* scene, ObjRef camera) { return scene->GetInt(A_OBJ, camera.row, ObjF::Shot); }

// The camera's path and field of view from their keys; it becomes active.
void TakeCamera(QilI* scene, ObjRef camera) {
  scene->InterpolateObjPath(camera, 1, 0);
  scene->InterpolateObjFOV(camera, 1, 0);
  SetActiveObject(scene, &camera, 0);
}

// A named file must be one a reader takes: the shot opener would stand a
// blank image in for any other, and the client would hear of success.
bool ReadableImages(const std::string& path) {
  if (path.empty()) return true;  // the user chooses
  Str file(path.c_str());
  Reader* reader = ReaderPool::Open(&file);
  const bool readable = reader && reader->TypeCode() != kReaderNull;
  ReaderPool::Release(reader);
  return readable;
}

// The right eye from its file; true when the pair was made.
bool AddRightEye(QilI* scene, int leftShot, const std::string& path) {
  if (!ReadableImages(path)) return false;
  Str right(path.c_str());
  int made = -1;
  return AddStereoPartnerShot(scene, scene->mainWindow, leftShot, &made, &right) >= 1;
}

bool OpenImages(QilI* scene, int shot, const std::string& path) {
  if (!ReadableImages(path)) return false;
  Str file(path.c_str());
  return OpenShot(scene, shot, scene->mainWindow, &file, 1);
}

void UpdateTitle(QilI* scene) {
  if (scene->mainWindow) PostMessage(scene->mainWindow, kMsgUpdateTitle, 0, 0);
}

int NewSceneWithShot(QilI* scene, const ShotRequest& r) {
  VuCache::CloseAllFloatingWindows(&TheVuCache, scene);
  scene->ResetCache();
  ObjRef camera;
  NewScene(&camera, scene);
  // Unlike File > New, the opened shot stays one undoable unit.
  scene->DlgStart("DlgStart() at listener::2123");
  int result = 0;
  const int shot = ShotOf(scene, camera);
  if (OpenImages(scene, shot, r.left)) {
    // The camera's paths and the right eye join the unit too, so that
    // undoing it leaves nothing of the shot behind.
    scene->Begin("Begin() at listener::2131");
    if (r.aspect != 0) ListenerSetShotAspect(scene, shot, r.aspect);
    TakeCamera(scene, camera);
    result = r.stereo ? AddRightEye(scene, shot, r.right) : 1;
    scene->Accept("Change aspect ratio");
    scene->DlgAccept("opened shot", "DlgAccept() at listener::2138");
  } else {
    scene->DlgCancel("DlgCancel() at listener::2154");
    // A fresh scene again, recording nothing.
    scene->mondoDepth++;
    NewScene(&camera, scene);
    SetActiveObject(scene, &camera, 0);
    scene->mondoDepth--;
  }
  scene->fileName.Empty();
  RestoreSceneViewState(scene, 0);
  UpdateTitle(scene);
  UpdateAllViews(scene, 0);
  return result;
}

int AddCameraWithShot(QilI* scene, const ShotRequest& r) {
  scene->DlgStart("DlgStart() at listener::2189");
  scene->Begin("Begin() at listener::2190");
  const ObjRef camera = scene->NewCamera();
  scene->SyncCache();
  scene->Accept("New camera");
  const int shot = ShotOf(scene, camera);
  int result = 0;
  if (OpenImages(scene, shot, r.left)) {
    scene->Begin("Begin() at listener::2197");
    if (r.aspect != 0) ListenerSetShotAspect(scene, shot, r.aspect);
    TakeCamera(scene, camera);
    if (r.stereo) AddRightEye(scene, shot, r.right);
    scene->Accept("post-shot fixup");
    ListenerComputeTimeBarScale(scene);
    scene->DlgAccept("Add Shot", "DlgAccept() at listener::2218");
    result = 1;
  } else {
    scene->DlgCancel("DlgCancel() at listener::2223");  // the new camera goes with it
  }
  SyncActiveObject(scene);
  UpdateAllViews(scene, 0);
  UpdateTitle(scene);
  return result;
}

}  // namespace

bool IsShotAspect(double aspect) { return aspect > 0 && aspect < 1e6; }

void ListenerSetShotAspect(QilI* scene, int shot, double aspect) {
  const double before = scene->GetShotAspect(shot);
  scene->SetShotAspectRef(shot, aspect);
  scene->SyncAspects(shot, 0);
  scene->RotoAccess::RescaleShotSplines(shot, before);
}

bool ListenerNewShotCommand(ListenerClient* c, QilI* scene, int code) {
  if (!scene || code < kNewShot2 || code > kAddStereo3) return false;
  const ShotRequest r = ReadRequest(c, code == kNewStereo3 || code == kAddStereo3);
  // 0 keeps the images' own aspect; any other must be one a shot holds,
  // checked before the scene is replaced or a camera added.
  if (!c->argRefused && r.aspect != 0 && !IsShotAspect(r.aspect)) {
    ListenerSendWord(c, "BADARG");
    return true;
  }
  // Each word is a change of its own; a stereo pair needs both files.
  if (scene->holding || c->argRefused || (r.stereo && r.right.empty())) {
    ListenerSendInt(c, 0);
    return true;
  }
  ListenerSendInt(c, code <= kNewStereo3 ? NewSceneWithShot(scene, r) : AddCameraWithShot(scene, r));
  return true;
}
