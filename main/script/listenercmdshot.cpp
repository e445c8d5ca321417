// ListenerDispatchCommand's shot words. A shot is a row of the shot table;
// one outside it answers "BADARG " and nothing is touched.
#include "script/listenercmd.h"

#include <cstdlib>
#include <string>

#include "mesh/gmcache.h"
#include "prep/prepshot.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "scene/shotimages.h"
#include "script/listener.h"

namespace {

enum : int {
  kPreValidate1 = 193, kPostValidate1, kValidate1, kAspectChanging2, kFlushShot1, kRenderShot1, kSetShotAspect2,
  kShotWidth1, kShotHeight1, kAdjustTrackers2, kFrameImageName2,
};

// The words of one shot argument, and those with a second value above it.
bool TakesTwo(int code) { return code == kAdjustTrackers2 || code == kFrameImageName2; }

void ShotWord(ListenerClient* c, QilI* scene, int code) {
  const bool two = TakesTwo(code);
  const int shot = ListenerStackInt(c, two ? 2 : 1);
  const int value = two ? ListenerStackInt(c, 1) : 0;
  ListenerPop(c, two ? 2 : 1);
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return ListenerSendWord(c, "BADARG");
  // The image side keeps one slot per shot row; a shot added by the
  // database words has none until the shots are synced.
  if (shot >= scene->shotImages.Count()) scene->ResyncShots();
  if (shot >= scene->shotImages.Count()) return ListenerSendWord(c, "BADARG");
  switch (code) {
    case kShotWidth1: return ListenerSendInt(c, scene->GetShotWidth(shot));
    case kShotHeight1: return ListenerSendInt(c, scene->GetShotHeight(shot));
    case kFlushShot1: return scene->ReopenShot(shot);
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
  const bool served = (code >= kPreValidate1 && code <= kFlushShot1 && code != kAspectChanging2) ||
                      (code >= kShotWidth1 && code <= kFrameImageName2);
  if (!scene || !served) return false;
  ShotWord(c, scene, code);
  return true;
}
