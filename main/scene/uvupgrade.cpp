// The image-coordinate rescale of scenes written before 2023.01: stored 2-D
// positions, image-space sizes, lens terms and fields of view of each shot
// scaled by (w - 1) / w and (h - 1) / h.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneupgrade.h"
#include "scene/upgrade_pvt.h"

using namespace sceneops;
using namespace upgrade;

namespace {

// Holds one horizontal and one vertical factor per shot row, both vectors of the same length. A
// pair of exactly 1.0 marks a shot that stays as stored.
struct Factors {
  std::vector<double> sx, sy;
  // Callers pass a row that may be -1 or past the end and get false, so a true result is also the
  // bounds check for indexing sx and sy afterwards.
  bool Affected(int shot) const {
    if (shot < 0 || shot >= static_cast<int>(sx.size())) return false;
    return !(sx[shot] == 1.0) || !(sy[shot] == 1.0);  // NaN counts as different
  }
};

// Divides the tangent of the half angle, not the angle itself, because image width grows with that
// tangent. With f = 1.5708 and c = 1919/1920 the tangent goes from 1 to 1.000521 and the result is
// about 1.5713, so a factor below 1 widens the view.
double ConvertFov(double f, double c) { return 2.0 * std::atan(std::tan(f / 2.0) / c); }

// Every GenKey's x of a channel divided by c^power.
void DivideChannel(Scene* s, int t, int r, int f, double c, int power) {
  // A channel that holds no GenKey list, such as one never keyed, is passed over.
  if (ListElemType(s, t, r, f) != DT_GENKEY) return;
  // A coefficient that multiplies the n-th power of a position must shrink by c^n when positions
  // shrink by c: (k / c^2) * (c * u)^2 is again k * u^2. With c = 0.5 and power 2, d is 0.25 and x
  // becomes four times larger.
  double d = std::pow(c, power);
  for (int k = 0, m = s->GetCount(t, r, f); k < m; ++k) {
    GenKey g;
    // The whole key is read, changed in one member and written back, so its other members keep
    // their values.
    s->Get(DT_GENKEY, &g, sizeof g, t, r, f, k);
    g.x /= d;
    s->Set(DT_GENKEY, &g, sizeof g, t, r, f, k);
  }
}

void ScaleChannelXY(Scene* s, int t, int r, int f, double sx, double sy) {
  if (ListElemType(s, t, r, f) != DT_GENKEY) return;
  for (int k = 0, m = s->GetCount(t, r, f); k < m; ++k) {
    GenKey g;
    s->Get(DT_GENKEY, &g, sizeof g, t, r, f, k);
    g.x *= sx;
    g.y *= sy;
    s->Set(DT_GENKEY, &g, sizeof g, t, r, f, k);
  }
}

// Applies the horizontal factor to each stored field of view of an object, which is an angle and
// so goes through ConvertFov rather than a plain product.
void ConvertFovList(Scene* s, int r, int f, double c) {
  if (ListElemType(s, A_OBJ, r, f) != DT_FOVKEY) return;
  for (int k = 0, m = s->GetCount(A_OBJ, r, f); k < m; ++k) {
    FOVKey fk;
    s->Get(DT_FOVKEY, &fk, sizeof fk, A_OBJ, r, f, k);
    // Entries with state 0 are left exactly as stored.
    if (fk.state == 0) continue;
    fk.fovRad = ConvertFov(fk.fovRad, c);
    s->Set(DT_FOVKEY, &fk, sizeof fk, A_OBJ, r, f, k);
  }
}

// Gives -1 both for an object row out of range and for an object without a shot; Factors::Affected
// turns that into "leave alone".
int ShotOfObject(Scene* s, int o) { return o >= 0 && o < Rows(s, A_OBJ) ? IntOr(s, -1, A_OBJ, o, ObjF::Shot) : -1; }

void Status(const char* text) {
  if (TheErrorLog) ErrorLog::ShowStatus(TheErrorLog, text);
}

// Lens channels take the horizontal factor to the power 2, 3 or 4 of their term; the vertical
// factor plays no part in them.
void RescaleShots(QilI* s, const Factors& q) {
  for (int r = 0, m = Rows(s, A_SHOT); r < m; ++r) {
    if (!q.Affected(r)) continue;
    DivideChannel(s, A_SHOT, r, ShotF::Distort, q.sx[r], 2);
    DivideChannel(s, A_SHOT, r, ShotF::Cubic, q.sx[r], 3);
    DivideChannel(s, A_SHOT, r, ShotF::Quartic, q.sx[r], 4);
    // This continue ends the work on the shot, so a step added below the loop would be missed for
    // shots without such a list.
    if (ListElemType(s, A_SHOT, r, ShotF::StabFov) != DT_GENKEY) continue;
    for (int k = 0, n = s->GetCount(A_SHOT, r, ShotF::StabFov); k < n; ++k) {
      GenKey g;
      s->Get(DT_GENKEY, &g, sizeof g, A_SHOT, r, ShotF::StabFov, k);
      g.x = ConvertFov(g.x, q.sx[r]);
      s->Set(DT_GENKEY, &g, sizeof g, A_SHOT, r, ShotF::StabFov, k);
    }
  }
}

void RescaleTrackers(QilI* s, const Factors& q) {
  for (int t = 0, m = Rows(s, A_TRACKER); t < m; ++t) {
    // A tracker names its owning object and the object names the shot, so two lookups lead to the
    // factors; a break in either gives -1 and the tracker is skipped.
    int shot = ShotOfObject(s, IntOr(s, -1, A_TRACKER, t, TrkF::Owner));
    // Trackers whose field 4 holds 4 are excluded even when their shot is rescaled. A missing
    // field reads as 0 and does not exclude.
    if (!q.Affected(shot) || IntOr(s, 0, A_TRACKER, t, 4) == 4) continue;
    double sx = q.sx[shot], sy = q.sy[shot];
    if (ListElemType(s, A_TRACKER, t, TrkF::HandKeys) == DT_TRACKERKEY) {
      for (int k = 0, n = s->GetCount(A_TRACKER, t, TrkF::HandKeys); k < n; ++k) {
        TrackerKey key;
        s->Get(DT_TRACKERKEY, &key, sizeof key, A_TRACKER, t, TrkF::HandKeys, k);
        // The product is formed in double and narrowed once, which keeps rounding to a single
        // float step.
        key.u = static_cast<float>(key.u * sx);
        key.v = static_cast<float>(key.v * sy);
        s->Set(DT_TRACKERKEY, &key, sizeof key, A_TRACKER, t, TrkF::HandKeys, k);
      }
    }
    if (ListElemType(s, A_TRACKER, t, TrkF::Track) == DT_TRACKERHIST) {
      for (int k = 0, n = s->GetCount(A_TRACKER, t, TrkF::Track); k < n; ++k) {
        TrackerHist h;
        s->Get(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, k);
        h.u = static_cast<float>(h.u * sx);
        h.v = static_cast<float>(h.v * sy);
        s->Set(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, k);
      }
    }
    // Each of these fields is changed only if it really is a GenKey list, with x and y both taken
    // as image positions.
    for (int f : {5, 7, 37}) ScaleChannelXY(s, A_TRACKER, t, f, sx, sy);
  }
}

void RescaleObjects(QilI* s, const Factors& q) {
  for (int o = 0, m = Rows(s, A_OBJ); o < m; ++o) {
    int shot = ShotOfObject(s, o);
    if (!q.Affected(shot)) continue;
    double c = q.sx[shot];
    ConvertFovList(s, o, ObjF::SeedFov, c);
    ConvertFovList(s, o, ObjF::SolvedFov, c);
    // Pairs of field and power, matching the powers RescaleShots uses. Here each coefficient is a
    // single double instead of a channel, hence the type test before each division.
    const int lens[3][2] = {{ObjF::Distortion, 2}, {ObjF::Cubic, 3}, {ObjF::Quartic, 4}};
    for (const auto& l : lens)
      if (s->GetSafeType(A_OBJ, o, l[0]) == DT_DBL)
        s->SetDouble(s->GetDouble(A_OBJ, o, l[0]) / std::pow(c, l[1]), A_OBJ, o, l[0]);
    if (s->GetSafeType(A_OBJ, o, ObjF::LensCenter) == DT_POINT) {
      Point p;
      s->Get(DT_POINT, &p, sizeof p, A_OBJ, o, ObjF::LensCenter);
      p.x *= q.sx[shot];
      p.y *= q.sy[shot];
      s->Set(DT_POINT, &p, sizeof p, A_OBJ, o, ObjF::LensCenter);
    }
  }
}

// Handles the tables that reach their shot in other ways: by unique id, by sharing its row number,
// by a stored row, or through an object.
void RescaleRest(QilI* s, const Factors& q) {
  for (int m = 0, cnt = Rows(s, A_MESH); m < cnt; ++m) {
    // A mesh refers to its shot by unique id rather than by row; an id of 0 means no shot and
    // avoids the search.
    int64_t id = LongOr(s, 0, A_MESH, m, 56);
    int shot = id ? FindRowByRuid(s, id, A_SHOT, ShotF::UniqueId) : -1;
    if (!q.Affected(shot) || ListElemType(s, A_MESH, m, 60) != DT_POINT) continue;
    for (int k = 0, n = s->GetCount(A_MESH, m, 60); k < n; ++k) {
      Point p;
      s->Get(DT_POINT, &p, sizeof p, A_MESH, m, 60, k);
      p.x *= q.sx[shot];
      p.y *= q.sy[shot];
      s->Set(DT_POINT, &p, sizeof p, A_MESH, m, 60, k);
    }
  }
  // The row number in this table is the shot's own row, and the next level down is indexed by
  // frame.
  for (int shot = 0, cnt = Rows(s, A_BLIP); shot < cnt; ++shot) {
    if (!q.Affected(shot) || s->GetSafeType(A_BLIP, shot) != DT_NOD) continue;
    for (int f = 0, frames = s->GetCount(A_BLIP, shot); f < frames; ++f) {
      if (ListElemType(s, A_BLIP, shot, f) != DT_BLIP) continue;
      for (int k = 0, n = s->GetCount(A_BLIP, shot, f); k < n; ++k) {
        Blip b;
        s->Get(DT_BLIP, &b, sizeof b, A_BLIP, shot, f, k);
        b.u = static_cast<float>(b.u * q.sx[shot]);
        b.v = static_cast<float>(b.v * q.sy[shot]);
        s->Set(DT_BLIP, &b, sizeof b, A_BLIP, shot, f, k);
      }
    }
  }
  // The row count is read again on each pass and p advances only past a row that stays, because
  // deletion shifts the rows behind it.
  for (int p = 0; p < Rows(s, A_PREPSET);) {
    int shot = IntOr(s, -1, A_PREPSET, p, PrepF::Shot);
    if (shot < 0 || shot >= Rows(s, A_SHOT)) {
      s->Delete(1, A_PREPSET, p);  // the next set moves into its place
      continue;
    }
    if (q.Affected(shot)) {
      // A set keeps its channels under the same ShotF field numbers as a shot row, so the same
      // fields and powers apply.
      DivideChannel(s, A_PREPSET, p, ShotF::Distort, q.sx[shot], 2);
      DivideChannel(s, A_PREPSET, p, ShotF::Cubic, q.sx[shot], 3);
      DivideChannel(s, A_PREPSET, p, ShotF::Quartic, q.sx[shot], 4);
    }
    ++p;
  }
  // Curves and their vertex lists are parallel tables, so the loop stops at the end of the shorter
  // one.
  for (int c = 0, cnt = Rows(s, A_CURVE); c < cnt && c < Rows(s, A_CURVEVTX); ++c) {
    int shot = ShotOfObject(s, IntOr(s, -1, A_CURVE, c, CurveF::Object));
    if (!q.Affected(shot) || s->GetSafeType(A_CURVEVTX, c) != DT_NOD) continue;
    for (int k = 0, pts = s->GetCount(A_CURVEVTX, c); k < pts; ++k) {
      if (ListElemType(s, A_CURVEVTX, c, k) != DT_ROTOKEY) continue;
      for (int e = 0, n = s->GetCount(A_CURVEVTX, c, k); e < n; ++e) {
        RotoKey rk;
        s->Get(DT_ROTOKEY, &rk, sizeof rk, A_CURVEVTX, c, k, e);
        rk.x = static_cast<float>(rk.x * q.sx[shot]);
        rk.y = static_cast<float>(rk.y * q.sy[shot]);
        s->Set(DT_ROTOKEY, &rk, sizeof rk, A_CURVEVTX, c, k, e);
      }
    }
  }
}

}  // namespace

// Works out all factors first, asks the user if some are unknown, and only then changes the scene.
// Rescaling is not repeatable: a second run would shrink the positions again, and the version test
// is what limits it to old scenes.
int UpgradeImageCoordinates(QilI* s, const SceneFileVersion& v) {
  if (!(v.version < 2023.01)) return 0;
  // Every shot's images are opened afresh from the rows as read.
  CloseShotImages(s);
  s->ResyncShots();
  int shots = Rows(s, A_SHOT);
  if (shots == 0) return 0;
  Factors q;
  // Shots whose size stays unknown keep 1.0 and are therefore passed over by every rescale step.
  q.sx.assign(shots, 1.0);
  q.sy.assign(shots, 1.0);
  int undetermined = 0;
  for (int r = 0; r < shots; ++r) {
    int w = 0, h = 0;
    // The size from the hook is preferred; without a hook, or when it fails, the width and height
    // saved in the shot row are used, with 0 for a missing one.
    if (!(Hook().shotImageSize && Hook().shotImageSize(s, r, &w, &h))) {
      w = IntOr(s, 0, A_SHOT, r, ShotF::SavedWidth);
      h = IntOr(s, 0, A_SHOT, r, ShotF::SavedHeight);
    }
    // A size of one pixel or less is no image's: (w - 1) / w would collapse
    // or mirror every position.
    if (w > 1 && h > 1) {
      // For a width of 1920 this is 1919 / 1920, about 0.99948, so a stored 0.5 becomes about
      // 0.49974.
      q.sx[r] = (w - 1.0) / w;
      q.sy[r] = (h - 1.0) / h;
    } else {
      ++undetermined;
    }
  }
  char text[512];
  // With no usable size at all there is nothing to choose, so the user is only told.
  if (undetermined == shots) {
    std::snprintf(text, sizeof text,
                  "There are %d of %d shots where the shot's prior resolution cannot be determined, so the UV values "
                  "cannot be updated. Non-updated shots will have tiny subpixel shifts versus how they were "
                  "originally written.",
                  undetermined, shots);
    MessageBox(s->mainWindow, text, "Quillmere", 48);
    return 0;
  }
  if (undetermined > 0) {
    std::snprintf(text, sizeof text,
                  "There are %d of %d shots where the shot's prior resolution cannot be determined, so the UV values "
                  "cannot be updated. Update the shots that can be determined, or skip them all? (Non-updated shots "
                  "will have tiny subpixel shifts versus how they were originally written.)",
                  undetermined, shots);
    // Any answer other than 6, the Win32 value for Yes, leaves the whole scene as read, including
    // shots whose size is known.
    if (MessageBox(s->mainWindow, text, "Quillmere", 52) != 6) return 0;
  }
  Status("Updating UV coordinates, may take a little.");
  auto t0 = std::chrono::steady_clock::now();
  RescaleShots(s, q);
  RescaleTrackers(s, q);
  RescaleObjects(s, q);
  RescaleRest(s, q);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  CFormat(text, sizeof text, "Upgrade complete, %.3f sec", secs);
  Status(text);
  return 0;
}
