// ListenerDispatchCommand's shot words. A shot is a row of the shot table;
// one outside it answers "BADARG " and nothing is touched.
#include "script/listenercmd.h"

#include <cstdlib>
#include <string>

#include "mesh/data/gmcache.h"
#include "image/reader.h"
#include "prep/prepshot.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/shots/shotopen.h"
#include "script/listener.h"

namespace {

enum : int {
  kPreValidate1 = 193, kPostValidate1, kValidate1, kAspectChanging2, kFlushShot1, kRenderShot1, kSetShotAspect2,
  kShotWidth1, kShotHeight1, kAdjustTrackers2, kFrameImageName2,
};

constexpr int kSetShotName2 = 192;

// The words of one shot argument, and those with a second value above it.
bool TakesTwo(int code) {
  return code == kAdjustTrackers2 || code == kFrameImageName2 || code == kAspectChanging2 || code == kSetShotAspect2;
}

// New images for a shot: its length from them, then the paths and fields
// of view of the objects on it from their keys (the solved ones too where
// there are any).
void SetShotImages(QilI* scene, int shot, const std::string& path) {
  scene->SetShotName(shot, path.c_str());
  scene->ResyncShots();
  ShotImages* images = scene->GetShotImages(shot);
  const int frames = images && images->reader ? images->reader->FrameCount() : 0;
  if (frames > 0) {
    scene->SetShotFrameCount(shot, frames);
    scene->SetShotStop(shot, frames - 1);
  }
  for (int o = 0, n = scene->GetSafeCount(A_OBJ); o < n; ++o) {
    if (scene->GetInt(A_OBJ, o, ObjF::Shot) != shot) continue;
    const ObjRef obj{o};
    for (int seed : {1, 0}) {
      if (!seed && scene->UsesSeedPath(obj)) break;
      scene->InterpolateObjPath(obj, seed, 0);
      scene->InterpolateObjFOV(obj, seed, 0);
    }
  }
}

void ShotWord(ListenerClient* c, QilI* scene, int code) {
  const bool two = TakesTwo(code) || code == kSetShotName2;
  const bool number = code == kAspectChanging2 || code == kSetShotAspect2;
  const int shot = ListenerStackInt(c, two ? 2 : 1);
  const int value = two && !number && code != kSetShotName2 ? ListenerStackInt(c, 1) : 0;
  const double aspect = number ? ListenerStackNumber(c, 1) : 0.0;
  const std::string path = code == kSetShotName2 ? ListenerStackString(c, 1) : std::string();
  ListenerPop(c, two ? 2 : 1);
  if (c->argRefused) return;
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return ListenerSendWord(c, "BADARG");
  // The image side keeps one slot per shot row; a shot added by the
  // database words has none until the shots are synced.
  if (shot >= scene->shotImages.Count()) scene->ResyncShots();
  if (shot >= scene->shotImages.Count()) return ListenerSendWord(c, "BADARG");
  switch (code) {
    case kShotWidth1: return ListenerSendInt(c, scene->GetShotWidth(shot));
    case kRenderShot1:
      return ListenerSendInt(c, ListenerUi().runSaveSequence ? ListenerUi().runSaveSequence(scene, shot) : 0);
    case kShotHeight1: return ListenerSendInt(c, scene->GetShotHeight(shot));
    case kFlushShot1: return FlushShotImages(scene, shot);
    case kValidate1:
      scene->InvalidateShotFrames(shot, 1);
      return FlushMeshGLCaches(scene);
    case kPreValidate1:
    case kPostValidate1:
      // The record goes into the client's open change, as the user's edit
      // of a shot brackets its own.
      if (!scene->holding) return ListenerSendWord(c, "BADARG");
      return scene->Put(new UndoValidateShot(scene, shot, code == kPostValidate1, code == kPostValidate1, 0));
    case kAdjustTrackers2:
      if (!scene->holding) return ListenerSendWord(c, "BADARG");
      return ApplyPrepToTrackers(scene, shot, value);
    case kSetShotName2:
      if (!scene->holding || path.empty()) return ListenerSendWord(c, "BADARG");
      return SetShotImages(scene, shot, path);
    case kSetShotAspect2:
    case kAspectChanging2:
      if (!scene->holding || !IsShotAspect(aspect)) return ListenerSendWord(c, "BADARG");
      if (code == kSetShotAspect2) return ListenerSetShotAspect(scene, shot, aspect);
      return scene->RotoAccess::RescaleShotSplines(shot, aspect);
    case kFrameImageName2: {
      char* name = scene->GetShotFrameFileName(shot, value);
      ListenerSendString(c, name ? name : "");
      std::free(name);
      return;
    }
    default: return;
  }
}

}  // namespace

bool ListenerShotCommand(ListenerClient* c, QilI* scene, int code) {
  const bool served = code >= kSetShotName2 && code <= kFrameImageName2;
  if (!scene || !served) return false;
  ShotWord(c, scene, code);
  return true;
}
