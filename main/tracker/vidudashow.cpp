/*
 * Works out what a tile view shows and how the wheel moves it. BuildTileShow fills a TileShow from
 * the selection, and the other functions take that snapshot, so it must be rebuilt when the
 * selection, shot or view size changes. The current frame and the trackers' flags are not part of
 * it: they are read from the scene at each call.
 */
#include "tracker/vidudashow.h"

#include <algorithm>

#include "core/base/tab.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Tells whether the shown trackers must be swapped for the other eye's. Lefts keeps a shot whose
// eye is 1 and swaps any other; Rights does the same with 2.
bool ReplacedByOpposites(QilI* scene, int stereoMode, int shot) {
  const int eye = scene->GetInt(A_SHOT, shot, ShotF::StereoType);
  switch (stereoMode) {
    case kTileStereoSpouses: return true;
    case kTileStereoLefts: return eye != 1;
    case kTileStereoRights: return eye != 2;
    default: return false;
  }
}

}  // namespace

void BuildTileShow(QilI* scene, int stereoMode, bool forceRow, const TileGeometry& g, TileShow* out) {
  out->trackers.clear();
  const int object = scene->activeObject.row;
  Tab<int> list;
  if (object >= 0) {
    scene->GetSelectedOfObject(object, &list);
    if (list.Count() > 1) {
      int o = object;
      scene->SortForDisplay(&list, &o, -1, 9999);
    }
  }
  int shot = object >= 0 ? scene->GetInt(A_OBJ, object, ObjF::Shot) : -1;
  ObjRef partner = object >= 0 ? scene->GetStereoPartnerObj(ObjRef{object}) : ObjRef{};
  if (partner.Ok() && shot >= 0 && ReplacedByOpposites(scene, stereoMode, shot)) {
    for (int i = 0; i < list.Count(); ++i) {
      int opposite = scene->GetOpposite(list[i]);
      // A tracker without an opposite is left out, so the view may show fewer trackers than are
      // selected.
      if (opposite >= 0) out->trackers.push_back(opposite);
    }
    shot = scene->GetStereoPartner(shot);
  } else {
    for (int i = 0; i < list.Count(); ++i) out->trackers.push_back(list[i]);
  }
  out->shot = shot;
  out->start = shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0;
  // Without a shot the range is 0 to -1, which holds no frame.
  out->stop = shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : -1;
  out->uiOffset = shot >= 0 ? scene->GetShotFrameUIOffset(shot) : 0;
  // Comes last because the mode depends on how many trackers are left after the swap.
  out->mode = ChooseTileMode(forceRow, static_cast<int>(out->trackers.size()), g);
}

void BuildTrackerFrames(QilI* scene, const TileShow& show, int t, std::vector<int>* out) {
  TileTrack track{[scene, t](int f) { return TileFlags(scene, t, f); },
                  [scene, t](int f) { return GetTileByte(scene, kTileExpandId, t, f); }};
  BuildTileFrameList(track, show.start, show.stop, scene->currentFrame, show.mode, out);
}

int TileContentHeight(QilI* scene, const TileShow& show, const TileGeometry& g) {
  const int n = static_cast<int>(show.trackers.size());
  int frames = 0;
  // Only the frame grid's height depends on the number of frames, so the other modes skip building
  // the list.
  if (show.mode == kTileFrameGrid && n > 0) {
    std::vector<int> list;
    BuildTrackerFrames(scene, show, show.trackers[0], &list);
    frames = static_cast<int>(list.size());
  }
  return ContentRows(show.mode, n, frames, g) * g.pitchY;
}

bool TileWheel(QilI* scene, const TileShow& show, const TileGeometry& g, int delta, bool scroll,
               int* xOffset, int* yOffset) {
  // Taken before the branch, so scrolling and frame stepping share one remainder.
  const int steps = TakeWheelSteps(delta);
  if (scroll) {
    if (show.mode == kTileRows)
      *xOffset = std::clamp(*xOffset + steps * g.pitchX, 0, std::max(0, (g.columns - 1) * g.pitchX));
    else
      *yOffset = ClampYOffset(*yOffset - steps * g.pitchY, TileContentHeight(scene, show, g), g);
    return false;
  }
  const int before = scene->currentFrame;
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
  // the empty range 0 to -1 becomes 0 to 0.
  const int frame = std::clamp(before + steps, show.start, std::max(show.start, show.stop));
  if (frame == before) return false;
  SetCurrentFrame(scene, frame);
  return true;
}
