// Repairs of one tracker's track at a frame, the offset carried back before
// an offset change, and the image colour under a tracker; see trackeraxs.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "image/imgbuffer.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackerops.h"

// While this is null, AverageImageColor returns 0 for planar trackers.
PlanarMeanColorFn ThePlanarMeanColor = nullptr;

namespace {

// A field that is absent or not an integer reads as 0.
int IntField(Scene* db, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field) : 0;
}

}  // namespace

// Picks the repair by where f lies in the track. At the start or end of a valid stretch f is
// switched off, and if tracking sets out from f, its neighbour is keyed first to take over. Inside
// the track f gets a key midway between its neighbours. The result is 0 only when no repair fits;
// 1 also covers arguments or a locked tracker turned down at the top.
int TrackerAccess::FixFrame(int t, int f, int unlock) {
  if (t < 0) return 1;
  int first, last;
  ShotRangeOf(t, &first, &last);
  if (f < first || f > last) return 1;
  const bool wasDone = IsDone(t);
  if (wasDone && !unlock) {
    RefuseLocked(t);
    return 1;
  }
  // The done mark is lifted for the edits and put back before the final return; there must be no
  // return in between.
  if (wasDone) SetDone(t, 0);
  auto valid = [&](int g) { return (GetPos2D(t, g, nullptr, nullptr) & kTrkValid) != 0; };
  const bool back = IsBackward(t);
  // Keys g with its own position and tracks it, unless it holds a key.
  auto keyAndTrack = [&](int g) {
    if (FindKey(t, g) >= 0 || !valid(g)) return;
    double u, v;
    GetPos2D(t, g, &u, &v);
    SetKey(t, g, u, v, false);
    TrackFrame(t, g);
  };
  int result = 1;
  if ((f == first || !valid(f - 1)) && f < last && IsEnabled(t, f) && IsEnabled(t, f + 1)) {
    if (!back) {
      // A forward tracker sets out from f, so f + 1 needs a key of its own before f is switched
      // off. For a backward one f is the far end, and switching it off is enough.
      keyAndTrack(f + 1);
      SetEnable(t, f, false);
      SetEnable(t, f + 1, true);
    } else {
      SetEnable(t, f, false);
    }
  } else if ((f == last || !valid(f + 1)) && f > first && IsEnabled(t, f) && IsEnabled(t, f - 1)) {
    // The mirror case: a backward tracker sets out from its last frame, so f - 1 takes over there.
    if (back) {
      keyAndTrack(f - 1);
      SetEnable(t, f, false);
      SetEnable(t, f - 1, true);
    } else {
      SetEnable(t, f, false);
    }
  } else if (f > first && f < last && valid(f - 1) && valid(f + 1)) {
    double u0, v0, u1, v1;
    GetPos2D(t, f - 1, &u0, &v0);
    GetPos2D(t, f + 1, &u1, &v1);
    if (!IsEnabled(t, f)) SetEnable(t, f, true);
    SetKey(t, f, (u0 + u1) / 2, (v0 + v1) / 2, false);
  } else {
    result = 0;
  }
  // Tracks f once more, so that its stored result follows the key or enable change just made.
  if (result) TrackFrame(t, f);
  if (wasDone) SetDone(t, 1);
  return result;
}

// Gives the movement from f - 1 into f along u for c = 0, otherwise along v. When either position
// is missing or out of range it returns 0 and leaves *step alone.
int TrackerAccess::GetFrameStep(int t, int f, int c, double* step) {
  int first, last;
  ShotRangeOf(t, &first, &last);
  if (f - 1 < first || f > last) return 0;
  double u0, v0, u1, v1;
  if (!(GetPos2D(t, f - 1, &u0, &v0) & kTrkValid) || !(GetPos2D(t, f, &u1, &v1) & kTrkValid)) return 0;
  *step = c == 0 ? u1 - u0 : v1 - v0;
  return 1;
}

// Decides which end of a suspicious step from f - 1 to f is the stray frame, using the steps
// before and after, and passes that frame to FixFrame. Without a step into f it returns 1 and
// changes nothing.
int TrackerAccess::FixGlitch(int t, int f, int c, int unlock) {
  double s0 = 0, s1 = 0, s2 = 0;
  const bool has0 = GetFrameStep(t, f - 1, c, &s0) != 0;
  const bool has1 = GetFrameStep(t, f, c, &s1) != 0;
  const bool has2 = GetFrameStep(t, f + 1, c, &s2) != 0;
  if (!has1) return 1;
  int g = f;  // no neighbouring step either side: the frame stepped into
  // With no step before it, f - 1 has no valid track behind it, so it is taken as the stray one.
  if (has2 && !has0)
    g = f - 1;
  else if (has0 && has2)
    g = ((s1 >= 0 && s2 > s0) || (s1 < 0 && s0 > s2)) ? f - 1 : f;
  return FixFrame(t, g, unlock);
}

void TrackerAccess::CarryOffset(int t, int f) {
  // The frame tracked just before f, which for a backward tracker is the later one.
  const int n = IsBackward(t) ? f + 1 : f - 1;
  int first, last;
  ShotRangeOf(t, &first, &last);
  if (n < first || n > last) return;
  if (!IsOffsetActive(t, f) || !IsOffsetActive(t, n)) return;
  double du, dv;
  GetOffset(t, n, &du, &dv);
  // Writing back the value just read gives frame n that offset explicitly. This has to happen
  // before the offset at f is changed.
  SetOffset(t, n, du, dv);
}

// Both box corners are inclusive, so x0 = x1 is one column. Pixels are weighted by a cosine that
// falls from 1 at the centre towards the edge, and rgb is written only on success.
int AverageBoxColor(ImgBuffer* image, int x0, int x1, int y0, int y1, double rgb[3]) {
  if (x1 < x0 || y1 < y0) return 0;
  const int nx = x1 - x0, ny = y1 - y0;
  std::vector<float> row(3 * (nx + 1));
  // Sums are taken about the first pixel's colour, so a uniform patch
  // gives its colour exactly, whatever the rounding of the weights.
  double sum[3] = {0, 0, 0}, weights = 0, base[3] = {0, 0, 0};
  for (int j = 0; j <= ny; ++j) {
    image->GetRowFloat(x0, y0 + j, nx + 1, row.data());
    if (j == 0)
      for (int k = 0; k < 3; ++k) base[k] = row[k];
    // The + 1 puts the zero of the weight just outside the box and prevents a division by zero for
    // a single row. With ny = 4 the outer rows lie at 2 / 3, which on the centre column gives cos
    // 60° = 0.5.
    const double dy = (j - ny / 2.0) / (ny / 2.0 + 1);
    for (int i = 0; i <= nx; ++i) {
      const double dx = (i - nx / 2.0) / (nx / 2.0 + 1);
      // In larger boxes the corners lie further out than 1, where the cosine turns negative; the
      // clamp gives them no weight.
      const double w = std::max(0.0, std::cos(std::sqrt(dx * dx + dy * dy) * M_PI / 2));
      for (int k = 0; k < 3; ++k) sum[k] += w * (row[3 * i + k] - base[k]);
      weights += w;
    }
  }
  if (!(weights > 0)) return 0;
  for (int k = 0; k < 3; ++k) rgb[k] = base[k] + sum[k] / weights;
  return 1;
}

// Finds the tracker's centre, turns its size into a pixel box and averages the frame inside it.
// The colour outputs are written only when 1 is returned.
int TrackerAccess::AverageImageColor(int t, int f, double* r, double* g, double* b, int from3D) {
  Scene* db = Db();
  QilI* q = Q();
  // The planar tracker measures its own colour over its rectified pattern.
  if (IntField(db, t, TrkF::Kind) == 4) {
    double rgb[3];
    if (!ThePlanarMeanColor || !ThePlanarMeanColor(q, t, f, rgb)) return 0;
    *r = rgb[0], *g = rgb[1], *b = rgb[2];
    return 1;
  }
  double u, v;
  const bool solved = IntField(db, t, TrkF::SolveState) != 0, seed = IntField(db, t, TrkF::IsSeed) != 0;
  // A solved position takes precedence over a seed's lock position. A tracker with neither uses
  // its 2D position even when from3D is set.
  if (from3D && (solved || seed)) {
    Vector world;
    if (solved) {
      if (!GetWorldPos3D(t, f, &world)) return 0;
    } else {
      double p[3];
      GetWorldLockPos(t, f, p);
      world = Vector{p[0], p[1], p[2]};
    }
    if (!ProjectWorld(t, f, world, &u, &v)) return 0;
  } else if (!(GetPos2D(t, f, &u, &v) & kTrkValid)) {
    return 0;
  }
  const int shot = db->GetInt(A_OBJ, db->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  ShotImages* images = q->GetShotImages(shot);
  if (!images) return 0;
  int W, H;  // the box is measured in the current shot's pixels
  ShotImages* current = q->GetShotImages(q->activeShot);
  (current ? current : images)->GetSize(&W, &H);
  double w, h;
  GetSizeWH(t, f, &w, &h);
  // Maps -1 .. 1 across the image to pixel indexes and clips them to it. With u = 0, w = 0.1 and W
  // = 101 the ends are 44.95 and 55.05, so columns 45 to 55 are used.
  const int x0 = std::max(0, static_cast<int>(std::lround((u - w + 1) / 2 * W - 0.5)));
  const int x1 = std::min(static_cast<int>(std::lround((u + w + 1) / 2 * W - 0.5)), W - 1);
  const int y0 = std::max(0, static_cast<int>(std::lround((v - h + 1) / 2 * H - 0.5)));
  const int y1 = std::min(static_cast<int>(std::lround((v + h + 1) / 2 * H - 0.5)), H - 1);
  // A box wholly outside the image ends up reversed by the clipping and is turned down before a
  // frame is fetched.
  if (x1 < x0 || y1 < y0) return 0;
  ImgBuffer* frame = images->GetFrame(f, 0);
  if (!frame) return 0;
  double rgb[3];
  const int ok = AverageBoxColor(frame, x0, x1, y0, y1, rgb);
  // Released before the result is looked at, so a failed average gives the frame back too.
  frame->Release();
  if (!ok) return 0;
  *r = rgb[0], *g = rgb[1], *b = rgb[2];
  return 1;
}
