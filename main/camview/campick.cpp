// Picking in the camera view: which tracker, or which of its handles, or
// which other item lies under a client point. Every test works in client
// pixels.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "camview/camflex.h"
#include "camview/camhooks.h"
#include "camview/camlayers.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "core/base/localefree.h"
#include "curves/access/flexthing.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"

namespace {

// Finds what lies under a client point by rebuilding each item's shape in client pixels and
// measuring the distance to it. MakePick bundles the point, the view and two pixel tolerances into
// a Pick, and its small geometry tests serve the tracker, handle, checkline and helper tests.
// PickThing puts these together: it asks PickTracker first, then the other kinds of item in a
// fixed order, and the first hit wins. PickTracker and AutomaticTrackerUnder call
// BuildSelectionMap before they read the view's shown selection. The functions at the end decide
// whether two trackers can be linked and word the selection's status text.
struct Pick {
  CamView* view;
  QilI* s;
  int t, frame;
  POINT pt;
  int r, g;  // handle radius, line tolerance

  POINT Client(double u, double v) const {
    double ndc[2] = {u, v}, x, y;
    view->NDCToClient(ndc, &x, &y);
    return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  // The handle test includes its border and the dot test does not: r = 5 accepts offsets from -5
  // to 5, while g = 3 accepts only -2 to 2 in InDot.
  bool AtHandle(POINT h) const { return std::abs(pt.x - h.x) <= r && std::abs(pt.y - h.y) <= r; }
  bool InDot(POINT c) const { return std::abs(pt.x - c.x) < g && std::abs(pt.y - c.y) < g; }
  // Inside the rectangle widened by g.
  bool InRect(POINT a, POINT b) const {
    // The corners may come in either order, so min and max sort them before the widening by g.
    return pt.x >= std::min(a.x, b.x) - g && pt.x <= std::max(a.x, b.x) + g &&
           pt.y >= std::min(a.y, b.y) - g && pt.y <= std::max(a.y, b.y) + g;
  }
  bool NearSegment(POINT a, POINT b) const {
    // Projects the point onto the segment and clamps to its ends. From (0,0) to (10,0) with the
    // point at (13,4), k is 1.3, clamped to 1, and the distance is 5. A segment of zero length
    // takes k = 0 and so measures to a, without a division by zero.
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double k = len2 > 0 ? ((pt.x - a.x) * dx + (pt.y - a.y) * dy) / len2 : 0;
    k = std::clamp(k, 0.0, 1.0);
    return std::hypot(pt.x - (a.x + k * dx), pt.y - (a.y + k * dy)) <= g;
  }
  // Only the four sides answer; a point well inside the rectangle misses, so whatever lies there
  // can still be picked.
  bool NearRectSides(POINT a, POINT b) const {
    POINT c{a.x, b.y}, d{b.x, a.y};
    return NearSegment(a, d) || NearSegment(d, b) || NearSegment(b, c) || NearSegment(c, a);
  }
  // The four arms of the offset cross, from 4 to `reach` pixels out.
  bool NearOffsetCross(POINT c, int reach) const {
    return NearSegment({c.x + 4, c.y}, {c.x + reach, c.y}) ||
           NearSegment({c.x - 4, c.y}, {c.x - reach, c.y}) ||
           NearSegment({c.x, c.y + 4}, {c.x, c.y + reach}) ||
           NearSegment({c.x, c.y - 4}, {c.x, c.y - reach});
  }
};

// The handle radius is the handle size plus a slop, so a handle can be grabbed a little outside
// its nominal size. Callers testing something other than a tracker pass t = -1; the geometry tests
// never read t.
Pick MakePick(CamView* view, POINT pt, int t, int frame) {
  Pick p{view, view->scene, t, frame, pt, 0, 0};
  p.r = PrefInt(kPrefHandleSize) + PrefInt(kPrefHandleSlop);
  p.g = PrefInt(kPrefHitLineTol);
  return p;
}

bool OnlyOneSelected(QilI* s, int t) {
  const TrackerAccess& ta = *s;
  return ta.selected.Count() == 1 && ta.selected[0] == t;
}

}  // namespace

// The answer is a set of bits: 1 for the 2-D tracker, 8 added when the hit came from the predicted
// search area, 4 for the solved 3-D point, 2 for the seed. A 2-D hit returns at once, so 1 never
// comes together with 2 or 4, while 2 and 4 can come together as 6. Planar trackers (kind 4) have
// their own test.
int CamView::HitTestTracker(POINT pt, int t, int frame, Map3DCamView* map) {
  QilI* s = scene;
  if (!s->GetInt(A_TRACKER, t, TrkF::Show)) return 0;
  if (s->GetInt(A_TRACKER, t, TrkF::Kind) == 4) return HitPlanarTracker(t, pt, frame, map, nullptr, nullptr);
  Pick k = MakePick(this, pt, t, frame);
  const int owner = s->GetInt(A_TRACKER, t, TrkF::Owner);
  const int shot = owner >= 0 ? s->GetInt(A_OBJ, owner, ObjF::Shot) : -1;
  const bool locked = s->GetInt(A_TRACKER, t, TrkF::IsDone) != 0;
  const unsigned tvf = s->trackerViewFlags;
  double pu = 0, pv = 0, ou = 0, ov = 0, sw = 0, sh = 0, ru = 0, rv = 0;
  // Bit 4 of the GetPos2D flags says that the position is valid at this frame; the tests on the
  // tracked position below depend on it.
  const bool valid = s->GetPos2D(t, frame, &pu, &pv, nullptr, true) & 4;
  const bool offset = s->IsOffsetActive(t, frame);
  if (offset) s->GetOffset(t, frame, &ou, &ov);
  s->GetSizeWH(t, frame, &sw, &sh);
  s->GetSearchSize(t, frame, &ru, &rv);
  const POINT pd = k.Client(pu + ou, pv + ov);  // with the offset
  int result = 0;
  // The 2-D shapes answer for a tracker of the view's shot even when another object owns it; an
  // ownerless tracker has shot -1.
  if (shot == shotRow && (s->viewFlags & (1u << 5))) {
    const bool blip = s->GetInt(A_TRACKER, t, TrkF::BlipSource) >= 0;
    const bool dot = (tvf & (1u << 4)) != 0;
    // In this mode a locked tracker answers only at its dot, so its box doesn't get in the way of
    // others.
    if (locked && (tvf & (1u << 5))) {
      if (valid && k.InDot(pd)) return 1;
    } else if (blip) {
      // A tracker with a blip source answers on its box sides, not inside, and on its dot when
      // dots are on.
      if (valid && (k.NearRectSides(k.Client(pu + ou - sw, pv + ov - sh),
                                    k.Client(pu + ou + sw, pv + ov + sh)) ||
                    (dot && k.InDot(pd))))
        return 1;
    } else if (locked) {
      if (valid &&
          (k.InRect(k.Client(pu + ou - sw, pv + ov - sh), k.Client(pu + ou + sw, pv + ov + sh)) ||
           (dot && k.InDot(pd))))
        return 1;
    } else {
      // While offsets are edited, the search area, pattern box and cross hairs stop answering.
      // Only the offset cross is left, with its arms lengthened from 8 to 16 pixels.
      const bool editing = s->ui.editOffsets && offset;
      const bool handles =
          OnlyOneSelected(s, t) && owner == objRow && s->panelWindows[0] != nullptr;
      double qu, qv;
      // The search area is tested before the pattern box lying in it, so a point inside both
      // returns 9, not 1. This test doesn't need a valid position at the frame, only a prediction.
      if (!editing && owner == objRow && PredictTrackerPos2D(s, t, frame, &qu, &qv) &&
          !s->IsHandAnimated(t, frame)) {
        // The prediction is taken back by the offset so that this box surrounds the pattern, like
        // the box below, and not the offset point.
        if (offset) {
          qu -= ou;
          qv -= ov;
        }
        POINT a = k.Client(qu - (sw + ru), qv - (sh + rv)),
              b = k.Client(qu + (sw + ru), qv + (sh + rv));
        if (k.InRect(a, b) || (handles && k.AtHandle(b))) return 1 | 8;
      }
      if (valid && !editing) {
        POINT a = k.Client(pu - sw, pv - sh), b = k.Client(pu + sw, pv + sh);
        if (k.InRect(a, b) || (handles && k.AtHandle(b)) || k.InDot(k.Client(pu, pv))) return 1;
      }
      if (offset && valid && k.NearOffsetCross(pd, s->ui.editOffsets ? 16 : 8)) return 1;
      // Each cross hair is one line through the offset position, running from plus to minus its
      // (cx, cy).
      if ((tvf & (1u << 13)) && !editing) {
        for (int i = 0; i < 2; ++i) {
          double cx, cy;
          s->GetCrossHair(i, t, frame, &cx, &cy);
          if (k.NearSegment(k.Client(pu + ou + cx, pv + ov + cy),
                            k.Client(pu + ou - cx, pv + ov - cy)))
            return 1;
        }
      }
    }
  }
  // With bit 14 set, the solved point answers only on frames where the 2-D position is valid too.
  if ((s->viewFlags & (1u << 2)) && s->GetInt(A_TRACKER, t, TrkF::SolveState) &&
      (!(tvf & (1u << 14)) || valid)) {
    Vector w;
    Map3DPixel px;
    if (s->GetWorldPos3D(t, frame, &w)) {
      double p[3] = {w.x, w.y, w.z};
      map->ProjectPoint(p, &px, nullptr);
      POINT c{px.x, px.y};
      // A solved point is hit along a diagonal X and a seed, below, along an upright plus, both
      // reaching 4 pixels from the centre.
      if (k.NearSegment({c.x - 4, c.y - 4}, {c.x + 4, c.y + 4}) ||
          k.NearSegment({c.x + 4, c.y - 4}, {c.x - 4, c.y + 4}))
        result |= 4;
    }
  }
  // Seeds answer only for the view's own object, whereas solved points answer for other objects as
  // well.
  if (owner == objRow && (s->viewFlags & (1u << 3)) && s->GetInt(A_TRACKER, t, TrkF::IsSeed)) {
    double w[3];
    Map3DPixel px;
    s->GetWorldLockPos(t, frame, w);
    map->ProjectPoint(w, &px, nullptr);
    POINT c{px.x, px.y};
    if (k.NearSegment({c.x - 4, c.y}, {c.x + 4, c.y}) ||
        k.NearSegment({c.x, c.y - 4}, {c.x, c.y + 4}))
      result |= 2;
  }
  return result;
}

// Returns the topmost unlocked or locked tracker with a blip source whose diamond holds the point,
// or -1. Walking in paint order and overwriting `found` makes the last one drawn win.
int CamView::AutomaticTrackerUnder(POINT pt, int frame) {
  if (!(scene->viewFlags & (1u << 5))) return -1;
  BuildSelectionMap();
  // When locked trackers are reduced to dots, they have no diamond to hit and are passed over.
  const bool dotsOnly = (scene->trackerViewFlags & (1u << 5)) != 0;
  int found = -1;
  // The last drawn lies on top.
  ForTrackersInPaintOrder([&](int t) {
    QilI* s = scene;
    if (!s->GetInt(A_TRACKER, t, TrkF::Show) || s->GetInt(A_TRACKER, t, TrkF::BlipSource) < 0 ||
        s->GetInt(A_TRACKER, t, TrkF::Kind) == 4 || (dotsOnly && s->GetInt(A_TRACKER, t, TrkF::IsDone)))
      return;
    const int owner = s->GetInt(A_TRACKER, t, TrkF::Owner);
    if (owner < 0 || s->GetInt(A_OBJ, owner, ObjF::Shot) != shotRow) return;
    double u = 0, v = 0, ou = 0, ov = 0, sw = 0, sh = 0;
    if (!(s->GetPos2D(t, frame, &u, &v, nullptr, true) & 4)) return;
    if (s->IsOffsetActive(t, frame)) s->GetOffset(t, frame, &ou, &ov);
    s->GetSizeWH(t, frame, &sw, &sh);
    const Pick k = MakePick(this, pt, t, frame);
    const POINT c = k.Client(u + ou, v + ov), e = k.Client(u + ou + sw, v + ov + sh);
    // The diamond through the pattern box's side middles, widened by the
    // line tolerance.
    const double w = std::abs(e.x - c.x) + k.g, h = std::abs(e.y - c.y) + k.g;
    // The diamond test |dx|/w + |dy|/h <= 1, multiplied out. With w = 12 and h = 8, an offset of
    // (6,4) gives 48 + 48 = 96 and just hits; (7,4) gives 104 and misses.
    if (std::abs(pt.x - c.x) * h + std::abs(pt.y - c.y) * w <= w * h) found = t;
  });
  return found;
}

// Unlike HitTestTracker, this collects every handle under the point, so overlapping handles set
// several bits: 1 pattern corner, 2 search corner, 4 offset cross, and from 0x100 up the cross
// hair ends. Locked trackers and those with a blip source give 0.
int CamView::HitTrackerHandles(int t, int frame, int x, int y) {
  QilI* s = scene;
  if (s->GetInt(A_TRACKER, t, TrkF::BlipSource) >= 0 || s->GetInt(A_TRACKER, t, TrkF::IsDone))
    return 0;
  Pick k = MakePick(this, POINT{x, y}, t, frame);
  double pu = 0, pv = 0, ou = 0, ov = 0, sw = 0, sh = 0, ru = 0, rv = 0;
  if (!(s->GetPos2D(t, frame, &pu, &pv, nullptr, true) & 4)) return 0;
  const bool offset = s->IsOffsetActive(t, frame);
  if (offset) s->GetOffset(t, frame, &ou, &ov);
  s->GetSizeWH(t, frame, &sw, &sh);
  s->GetSearchSize(t, frame, &ru, &rv);
  int bits = 0;
  double qu, qv;
  if (PredictTrackerPos2D(s, t, frame, &qu, &qv)) {
    if (offset) {
      qu -= ou;
      qv -= ov;
    }
    if (k.AtHandle(k.Client(qu + sw + ru, qv + sh + rv))) bits |= 2;
  }
  if (k.AtHandle(k.Client(pu + sw, pv + sh))) bits |= 1;
  const POINT pd = k.Client(pu + ou, pv + ov);
  if (offset && k.NearOffsetCross(pd, s->ui.editOffsets ? 16 : 8)) bits |= 4;
  if (s->trackerViewFlags & (1u << 13)) {
    for (int i = 0; i < 2; ++i) {
      double cx, cy;
      s->GetCrossHair(i, t, frame, &cx, &cy);
      // Two bits for each cross hair: 0x100 and 0x200 for the ends of the first, 0x400 and 0x800
      // for those of the second.
      if (k.AtHandle(k.Client(pu + ou + cx, pv + ov + cy))) bits |= 0x100 << (2 * i);
      if (k.AtHandle(k.Client(pu + ou - cx, pv + ov - cy))) bits |= 0x200 << (2 * i);
    }
  }
  return bits;
}

int CamView::PickTracker(POINT pt, int frame) {
  if (!(scene->viewFlags & ((1u << 2) | (1u << 3) | (1u << 5)))) return -1;
  BuildSelectionMap();
  Map3DCamView map(this);
  ObjRef camera{objRow};
  map.Setup(nullptr, frame, &camera);
  // Selected trackers are asked first, so one of them keeps the pick even where an unselected
  // tracker overlaps it.
  for (int k = 0; k < shownSel.Count(); ++k) {
    if (HitTestTracker(pt, shownSel[k], frame, &map)) return shownSel[k];
  }
  // With bit 11 set only the shown selection is painted, so nothing else may be picked.
  if (scene->trackerViewFlags & (1u << 11)) return -1;
  for (int k = 0, n = scene->GetCount(A_OBJ, objRow, ObjF::Trackers); k < n; ++k) {
    int t = scene->GetInt(A_OBJ, objRow, ObjF::Trackers, k);
    // Skips empty entries and trackers already tested in the loop above. An index beyond the flag
    // array counts as unselected and is still tested.
    if (t < 0 || (t < shownSelFlag.Count() && shownSelFlag[t])) continue;
    if (HitTestTracker(pt, t, frame, &map)) return t;
  }
  return -1;
}

namespace {

bool NearX(const Pick& k, POINT c) {
  return k.NearSegment({c.x - 4, c.y - 4}, {c.x + 5, c.y + 5}) ||
         k.NearSegment({c.x + 4, c.y - 4}, {c.x - 5, c.y + 5});
}

// The selection item's part of a curve or flex hit: the item names the
// whole curve kFlexWhole.
int ThingPart(const CamCurveHit& hit) { return hit.part == kCamCurveWhole ? int(kFlexWhole) : hit.part; }

}  // namespace

bool CamView::PickCheckline(POINT pt, const int* obj, int* part) {
  Pick k = MakePick(this, pt, -1, scene->currentFrame);
  CamCheckLines checks;
  CollectCheckLines(scene, *obj, &checks);
  for (int i = 0; i < static_cast<int>(checks.lines.size()); ++i) {
    const CamCheckLine& l = checks.lines[i];
    const POINT ca = k.Client(l.a[0], l.a[1]), cb = k.Client(l.b[0], l.b[1]);
    if (k.AtHandle(ca))
      *part = 4 * i + 1;
    else if (k.AtHandle(cb))
      *part = 4 * i + 2;
    else if (k.NearSegment(ca, cb))
      *part = 4 * i;
    else
      continue;
    return true;
  }
  return false;
}

// Returns a new Thing that the caller must delete, or nullptr when nothing is hit.
Thing* CamView::PickThing(int frame, POINT pt) {
  int t = PickTracker(pt, frame);
  if (t >= 0) return new TrackerThing(scene, t);
  Map3DCamView map(this);
  ObjRef camera{objRow};
  map.Setup(nullptr, frame, &camera);
  // The same two flags keep other objects' trackers from being painted, so hidden ones can't be
  // picked here.
  if (!(scene->viewFlags & (1u << 10)) && !(scene->trackerViewFlags & (1u << 11))) {
    for (int r = 0, n = scene->GetCount(A_TRACKER); r < n; ++r) {
      if (scene->GetInt(A_TRACKER, r, TrkF::Owner) == objRow) continue;
      int bits = HitTestTracker(pt, r, frame, &map);
      // When the solved point and the seed are both hit (bits 6), the tracker wins over its seed.
      if (bits & (1 | 4)) return new TrackerThing(scene, r);
      if (bits & 2) return new SeedThing(scene, r);
    }
  }
  int part = 0;
  if (scene->currentPanel == 3 && PickCheckline(pt, &objRow, &part)) {
    // Object and part share one number with 262144 parts to an object: object 2, part 9 becomes
    // 524297.
    return new ChecklineThing(scene, objRow * 262144 + part);
  }
  for (int l = 0, n = scene->GetSafeCount(A_LIGHT); l < n; ++l) {
    int ray = -1;
    // The light goes above the low 16 bits and the ray into them. A ray left at -1 is masked to
    // 65535, which keeps it from borrowing from the light's number.
    if (PickLightInView(scene, pt, l, frame, &map, &ray)) return new LightThing(scene, l * 65536 + (ray & 0xFFFF));
  }
  Pick k = MakePick(this, pt, -1, frame);
  for (int h = 0, n = scene->GetCount(A_HELPER); h < n; ++h) {
    if (!scene->GetInt(A_HELPER, h, HelpF::Show)) continue;
    Vector w{0, 0, 0};
    scene->Get(DT_VECTOR, &w, sizeof w, A_HELPER, h, HelpF::Pos);
    const double p[3] = {w.x, w.y, w.z};
    Map3DPixel px;
    map.ProjectPoint(p, &px, nullptr);
    if (NearX(k, POINT{px.x, px.y})) return new ExtraThing(scene, h);
  }
  // Objects answer before meshes.
  if (scene->viewFlags & (1u << 0)) {
    // Both hooks are optional; a missing one counts as no hit and the search goes on.
    const auto pickObject = TheCamViewHooks().pickObject;
    const int object = pickObject ? pickObject(this, frame, pt) : -1;
    if (object >= 0) return new ObjThing(scene, object);
    const auto pickMesh = TheCamViewHooks().pickMesh;
    const int mesh = pickMesh ? pickMesh(this, frame, pt) : -1;
    if (mesh >= 0) return new MeshThing(scene, mesh);
  }
  // The 2-D curves lie on the images of the view's camera; flexes come last.
  CamCurveHit hit;
  const int host = scene->GetObjCamera(camera).row;
  if (PickCurveInView(this, pt, scene->GetInt(A_OBJ, host, ObjF::Shot), frame, &hit))
    return new CurveThing(scene, FlexThingCode(hit.row, ThingPart(hit)));
  if (PickFlexInView(scene, pt, frame, &map, &hit))
    return new FlexThing(scene, FlexThingCode(hit.row, ThingPart(hit)));
  return nullptr;
}

// A link needs a live view of this scene on the active shot and exactly one selected tracker other
// than the given one. Both must belong to the same object, or the given one to the stereo partner
// of the selected one's object.
bool CanLinkTrackers(QilI* scene, const int* tracker) {
  bool shown = false;
  for (CamView* v : LiveCamViews()) shown |= v->scene == scene && v->shotRow == scene->activeShot;
  const TrackerAccess& ta = *scene;
  if (!shown || ta.selected.Count() != 1) return false;
  const int s = ta.selected[0];
  if (s == *tracker) return false;
  const int so = scene->GetInt(A_TRACKER, s, TrkF::Owner),
            to = scene->GetInt(A_TRACKER, *tracker, TrkF::Owner);
  return to == so || to == scene->GetStereoPartnerObj(ObjRef{so}).row;
}

namespace {

// A tracker's 3-D position: solved, else its seed; false without either.
bool Position3D(QilI* scene, int t, double out[3]) {
  Vector w;
  if (scene->GetWorldPos3D(t, scene->currentFrame, &w)) {
    out[0] = w.x;
    out[1] = w.y;
    out[2] = w.z;
    return true;
  }
  if (!scene->GetInt(A_TRACKER, t, TrkF::IsSeed)) return false;
  return scene->GetWorldLockPos(t, scene->currentFrame, out) != 0;
}

}  // namespace

void GetSelectionStatusText(QilI* scene, Str* out) {
  // GetSelectionThing hands over ownership, so the Thing is deleted once its name is copied out.
  if (Thing* one = GetSelectionThing(scene)) {
    one->GetName(*out);
    delete one;
    return;
  }
  // The selection list is refreshed before it is counted and indexed below.
  scene->RefreshSelection();
  const TrackerAccess& ta = *scene;
  const int n = ta.selected.Count();
  char text[512];
  // Exactly two trackers come before the mesh count: with both positions known, the text gives
  // their distance, so (0,0,0) and (1,2,2) show 3.
  if (n == 2) {
    double a[3], b[3];
    if (Position3D(scene, ta.selected[0], a) && Position3D(scene, ta.selected[1], b)) {
      Str na, nb;
      scene->GetString(&na, A_TRACKER, ta.selected[0], TrkF::Name);
      scene->GetString(&nb, A_TRACKER, ta.selected[1], TrkF::Name);
      CFormat(text, sizeof text, "%s/%s = %.10lg", na.Text(), nb.Text(),
               std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                         (a[2] - b[2]) * (a[2] - b[2])));
    } else {
      snprintf(text, sizeof text, "(2 trackers)");
    }
  } else if (int meshes = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection); meshes >= 1) {
    snprintf(text, sizeof text, "(%d meshes)", meshes);
  } else if (n >= 1) {
    snprintf(text, sizeof text, "(%d trackers)", n);
  } else {
    snprintf(text, sizeof text, "(none)");
  }
  *out = text;
}
