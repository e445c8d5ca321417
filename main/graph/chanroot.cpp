// Root and table forks of the channel tree: see the header.
#include "graph/chanroot.h"

#include "core/base/assert.h"
#include "graph/chanobject.h"
#include "graph/chanphase.h"
#include "graph/chanlight.h"
#include "graph/chanmesh.h"
#include "graph/chanshot.h"
#include "graph/chanstereo.h"
#include "graph/chantkfork.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Builds the top of the channel tree. The root makes one child per fork index, and a fork turns
// its type into a scene table through ForkTable, on which its row count and its scratch binding
// both rest. A fork's NewChild then makes the node for one row, with the child index used as the
// row number. Stereo pairs and trackers have fork classes of their own and do not pass through
// ChannelFork.
ChannelRoot::ChannelRoot(GreditCore* context, int sortMode, int selectedOnly)
    : ChannelNode(context), sortMode(sortMode), selectedOnly(selectedOnly) {}

void ChannelRoot::GetName(Str* out) { *out = "Scene"; }
int ChannelRoot::Flags() { return kChanGroup; }
int ChannelRoot::NChild() { return 7; }
bool ChannelRoot::IsExposed(int) { return true; }
void ChannelRoot::SetExposed(int, bool) {}

// The child index doubles as the fork type: index 5 falls to the default case and gives a
// ChannelFork of type kForkLights, which lists A_LIGHT.
ChannelNode* ChannelRoot::NewChild(int index) {
  if (index < 0 || index >= NChild()) return nullptr;
  switch (index) {
    case kForkStereo:
      return new StereoFork(context);
    case kForkTrackers:
      return new ActTrackerFork(context, sortMode, selectedOnly);
    default:
      return new ChannelFork(context, index);
  }
}

// Callers must test for -1 before using the result as a table: NChild turns it into zero rows,
// ScratchInfo into an assertion.
int ForkTable(int type) {
  switch (type) {
    case kForkShots:
      return A_SHOT;
    case kForkObjects:
      return A_OBJ;
    case kForkPhases:
      return A_PHASE;
    case kForkLights:
      return A_LIGHT;
    case kForkMeshes:
      return A_MESH;
    default:
      return -1;
  }
}

ChannelFork::ChannelFork(GreditCore* context, int type) : ChannelNode(context), type(type) {}

void ChannelFork::GetName(Str* out) {
  switch (type) {
    case kForkShots:
      *out = "Shots";
      break;
    case kForkObjects:
      *out = "Cameras & Objects";
      break;
    case kForkPhases:
      *out = "Phases";
      break;
    case kForkLights:
      *out = "Lights";
      break;
    case kForkMeshes:
      *out = "Meshes";
      break;
    default:
      *out = "???";
  }
}

int ChannelFork::Flags() { return kChanGroup; }

// Only a0 is written; the other outputs keep what the caller put there.
bool ChannelFork::ScratchInfo(int*, int* a0, int*, int*) {
  const int table = ForkTable(type);
  if (table < 0) AssertFailAt("0", __FILE__, __LINE__);
  *a0 = table;
  return true;
}

int ChannelFork::NChild() {
  const int table = ForkTable(type);
  return table < 0 ? 0 : scene->GetSafeCount(table);
}

namespace {

// The camera that films the shot: the first object row on the shot that
// hosts itself; -1 when none.
int CameraOfShot(QilI* scene, int shot) {
  const int n = scene->GetSafeCount(A_OBJ);
  // The lowest row wins. With object 1 on shot 2 but hosted by 0, and object 3 on shot 2 and
  // hosted by 3, shot 2 gets camera 3.
  for (int c = 0; c < n; ++c)
    if (scene->GetInt(A_OBJ, c, ObjF::Shot) == shot && scene->GetInt(A_OBJ, c, ObjF::Host) == c) return c;
  return -1;
}

}  // namespace

ChannelNode* ChannelFork::NewChild(int index) {
  switch (type) {
    case kForkShots:
      // The camera is looked up once and kept in the node, so a later change of an object's shot
      // or host does not reach a shot node already made.
      return new ChannelShot(context, index, CameraOfShot(scene, index));
    case kForkObjects:
      // The last argument is the same self-hosting test that CameraOfShot applies.
      return new ChannelObject(context, index, scene->GetInt(A_OBJ, index, ObjF::Host) == index);
    case kForkPhases:
      return new ChannelPhase(context, index);
    case kForkLights:
      return new ChannelLight(context, index);
    case kForkMeshes:
      return new ChannelMesh(context, index);
    default:
      return nullptr;
  }
}
