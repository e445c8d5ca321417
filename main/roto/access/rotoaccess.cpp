// Roto spline rows: see roto/access/rotoaccess.h.
#include "roto/access/rotoaccess.h"

#include <cmath>

#include "roto/access/rotohooks.h"
#include "roto/access/splinename.h"

#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"

namespace {

// One copy for the whole process. Its function pointers may be null, so the functions below test
// each one before calling it.
RotoHooks gHooks;

constexpr int kDefaultColor = 0x818283;
constexpr int kFirstVertex = 2;

bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

// Reads an int field without trusting the row to have it: a field that is absent or of another
// type gives the fallback.
int IntField(QilI* db, int spline, int field, int fallback) {
  return db->GetSafeType(A_SPLINE, spline, field) == DT_INT ? db->GetInt(A_SPLINE, spline, field) : fallback;
}

// The track starts with a single entry, enabled. IsShotRotoFullFrame accepts a spline only while
// its track still has exactly one.
void NewEnableTrack(QilI* db, int spline) {
  const uint32_t none = 0xFFFFFFFFu, on = kEnableOn;
  db->NewList(DT_ENABLE, &none, sizeof none, A_SPLINE, spline, SplF::Enables);
  db->Set(DT_ENABLE, &on, sizeof on, A_SPLINE, spline, SplF::Enables, 0);
}

void NewIntList(QilI* db, int def, int spline, int field) {
  db->NewList(DT_INT, &def, sizeof def, A_SPLINE, spline, field);
}

void NewUniqueId(QilI* db, int spline) {
  const int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, A_SPLINE, spline, SplF::UniqueId);
}

// The shot's spline list, made when missing.
void AppendToShotList(QilI* db, int shot, int spline) {
  if (!ValidIndex(shot, db->GetSafeCount(A_SHOT))) return;
  if (db->GetSafeType(A_SHOT, shot, ShotF::Splines) != DT_LIS) {
    const int none = -1;
    db->NewList(DT_INT, &none, sizeof none, A_SHOT, shot, ShotF::Splines);
  }
  // The list's count is the index just past its end, so this write appends.
  db->SetInt(spline, A_SHOT, shot, ShotF::Splines, db->GetCount(A_SHOT, shot, ShotF::Splines));
}

// Falls back to 1 for a bad shot index or an unset aspect, so callers can use the result as a
// factor without testing it.
double ShotAspect(QilI* db, int shot) {
  if (!ValidIndex(shot, db->GetSafeCount(A_SHOT)) || db->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) != DT_DBL)
    return 1;
  return db->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
}

}  // namespace

void SetRotoHooks(const RotoHooks& hooks) { gHooks = hooks; }
const RotoHooks& GetRotoHooks() { return gHooks; }

SplineShape SplineShape::FullFrame() {
  SplineShape s;
  s.kind = kFullFrame;
  return s;
}

// The corners may come in either order; CreateSpline takes the larger of each coordinate.
SplineShape SplineShape::Box(double pu, double pv, double qu, double qv) {
  SplineShape s;
  s.kind = kBox;
  s.p[0] = pu, s.p[1] = pv, s.q[0] = qu, s.q[1] = qv;
  return s;
}

// Unlike a box, the order of the two points matters: the handle that CreateSpline makes points
// from the centre towards p.
SplineShape SplineShape::Circle(double pu, double pv, double qu, double qv) {
  SplineShape s = Box(pu, pv, qu, qv);
  s.kind = kCircle;
  return s;
}

SplineShape SplineShape::AlphaFile(const char* path) {
  SplineShape s;
  s.kind = kAlphaFile;
  s.path = path;
  return s;
}

// CreateSpline leaves the object at -1, so the camera has to be assigned afterwards.
void MakeCameraSpline(QilI* scene, ObjRef camera, int shot) {
  int spline = scene->CreateSpline(shot, SplineShape::FullFrame());
  scene->SetSplineObject(spline, camera);
}

int IsShotRotoFullFrame(QilI* scene, int shot) { return scene->IsShotRotoFullFrame(shot) ? 1 : 0; }

bool RotoAccess::ValidSpline(int spline) { return ValidIndex(spline, Qil()->GetSafeCount(A_SPLINE)); }

// Builds the row in dependency order: the nodes first, then the fields, then the control-point
// tracks, and last the entry in the shot's list. A shot index that is out of range still gives a
// spline, but one that is in no shot's list.
int RotoAccess::CreateSpline(int shot, const SplineShape& shape) {
  QilI* db = Qil();
  // Half the frame's width in spline units: u runs from -A to A and v from -1 to 1.
  const float A = static_cast<float>(shot < 0 ? 1.0 : ShotAspect(db, shot));
  const int row = db->GetCount(A_SPLINE);
  db->NewNodeTab(A_SPLINE, row);
  NewUniqueId(db, row);
  NewIntList(db, -1, row, SplF::PointFlags);
  NewIntList(db, 0, row, SplF::SelectedPoints);
  db->NewNodeTab(A_SPLINEVTX, row);
  db->SetInt(-1, A_SPLINE, row, SplF::Object);
  db->SetInt(shot, A_SPLINE, row, SplF::Shot);
  db->SetInt(1, A_SPLINE, row, SplF::Show);
  db->SetInt(0, A_SPLINE, row, SplF::Inverted);
  db->SetInt(0, A_SPLINE, row, SplF::Ignored);
  db->SetInt(0, A_SPLINE, row, SplF::Lock);
  db->SetInt(kDefaultColor, A_SPLINE, row, SplF::Color);
  // Needs the row to exist already. It fills in the defaults of a plain spline; the alpha file
  // case below overwrites the layer type and path.
  UpgradeSplineLayerFields(row);
  db->SetString(::MakeUniqueSplineName(db, "Spline", true).Text(), A_SPLINE, row, SplF::Name);
  NewEnableTrack(db, row);
  db->NewNodeTab(A_SPLINE, row, SplF::Extras);

  // The shape's control points, keyed at frame 0: centre, handle, vertices.
  struct Key {
    double u, v;
  };
  Key keys[6];
  int n = 0;
  const double cu = (shape.p[0] + shape.q[0]) / 2, cv = (shape.p[1] + shape.q[1]) / 2;
  switch (shape.kind) {
    case SplineShape::kFullFrame:
      // A handle of (1, 0) neither scales nor turns, so the vertices are plain frame coordinates.
      // IsShotRotoFullFrame relies on this vertex order.
      keys[0] = {0, 0}, keys[1] = {1, 0};
      keys[2] = {A, -1}, keys[3] = {A, 1}, keys[4] = {-A, 1}, keys[5] = {-A, -1};
      n = 6;
      break;
    case SplineShape::kBox: {
      const double w = std::fmax(shape.p[0], shape.q[0]) - cu;
      const double h = std::fmax(shape.p[1], shape.q[1]) - cv;
      // Vertices are stored in units of the handle, so the height is divided by the handle's
      // length. Corners (-0.6, 0.1) and (0.2, 0.5) give centre (-0.2, 0.3), w = 0.4, h = 0.2 and r
      // = 0.5; scaled by 0.4, the vertex (1, 0.5) lies (0.4, 0.2) from the centre, on a corner. A
      // box without width skips the division.
      const double r = w != 0 ? h / w : h;
      keys[0] = {cu, cv}, keys[1] = {w, 0};
      keys[2] = {-1, -r}, keys[3] = {1, -r}, keys[4] = {1, r}, keys[5] = {-1, r};
      n = 6;
      break;
    }
    case SplineShape::kCircle:
      // The handle ends at 0.8 of the radius and the vertices lie at 1.25 handle lengths. As 0.8 *
      // 1.25 = 1, they fall on the circle itself, the first one at p, while the handle's end stays
      // inside it.
      keys[0] = {cu, cv}, keys[1] = {0.8 * (shape.p[0] - cu), 0.8 * (shape.p[1] - cv)};
      keys[2] = {1.25, 0}, keys[3] = {0, 1.25}, keys[4] = {-1.25, 0}, keys[5] = {0, -1.25};
      n = 6;
      break;
    // An image layer has no outline: n stays 0 and no tracks are made.
    case SplineShape::kAlphaFile:
      break;
    default:
      keys[0] = {0, 0}, keys[1] = {A / 2, 0};
      n = 2;
      break;
  }
  // The filler for frames without a key; a real key has 1 as its first member.
  const RotoKey none{0, 0, 0};
  for (int c = 0; c < n; ++c) {
    db->NewList(DT_ROTOKEY, &none, sizeof none, A_SPLINEVTX, row, c);
    db->SetInt(0, A_SPLINE, row, SplF::PointFlags, c);
    db->SetInt(0, A_SPLINE, row, SplF::SelectedPoints, c);
    const RotoKey key{1, static_cast<float>(keys[c].u), static_cast<float>(keys[c].v)};
    // Written straight into the track in stored form, the handle as an offset and the vertices
    // relative to the handle, so no conversion from absolute positions takes place.
    db->Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, row, c, 0);
  }
  if (shape.kind == SplineShape::kAlphaFile) {
    db->SetInt(2, A_SPLINE, row, SplF::LayerType);
    db->SetString(shape.path.Text(), A_SPLINE, row, SplF::AlphaFile);
    db->SetString(::MakeUniqueSplineName(db, AlphaLayerName(shape.path.Text()).Text(), false).Text(), A_SPLINE, row,
                  SplF::Name);
  }
  SetSplineVertexCorner(row, 0, 0);
  SetSplineVertexCorner(row, 1, 0);
  for (int c = kFirstVertex; c < n; ++c) SetSplineVertexCorner(row, c, shape.kind == SplineShape::kCircle ? 0 : 1);
  // Runs once the tracks have their keys. With frame 0 as the only key, each point holds its
  // position on the other frames.
  for (int c = 0; c < n; ++c) RecalcSplineVertex(row, c);
  AppendToShotList(db, shot, row);
  return row;
}

// The clone carries over everything, including shot, object and lock; only the id and the name are
// replaced. The name is numbered from "Spline" whatever the source was called.
int RotoAccess::DuplicateSpline(int spline) {
  QilI* db = Qil();
  if (!ValidSpline(spline)) return -1;
  const int row = db->GetCount(A_SPLINE);
  db->PutNode(db->GetNode(A_SPLINE, spline)->Clone(), A_SPLINE, row);
  // Both tables must keep the same row numbers, so a source without a control-point row still gets
  // an empty one for its copy.
  if (spline < db->GetSafeCount(A_SPLINEVTX) && db->GetSafeType(A_SPLINEVTX, spline) == DT_NOD)
    db->PutNode(db->GetNode(A_SPLINEVTX, spline)->Clone(), A_SPLINEVTX, row);
  else
    db->NewNodeTab(A_SPLINEVTX, row);
  NewUniqueId(db, row);
  db->SetString(::MakeUniqueSplineName(db, "Spline", true).Text(), A_SPLINE, row, SplF::Name);
  AppendToShotList(db, IntField(db, row, SplF::Shot, -1), row);
  return row;
}

void RotoAccess::DeleteSpline(int spline) {
  QilI* db = Qil();
  if (!ValidSpline(spline)) return;
  for (int s = 0, n = db->GetSafeCount(A_SHOT); s < n; ++s) {
    if (db->GetSafeType(A_SHOT, s, ShotF::Splines) != DT_LIS) continue;
    // Runs backwards so that a deletion does not shift entries still to be visited.
    for (int k = db->GetCount(A_SHOT, s, ShotF::Splines) - 1; k >= 0; --k) {
      int v = db->GetInt(A_SHOT, s, ShotF::Splines, k);
      // Rows above the deleted one move down by one, so the references follow: deleting spline 3
      // turns the list 1, 3, 5 into 1, 4.
      if (v == spline) db->Delete(1, A_SHOT, s, ShotF::Splines, k);
      else if (v > spline) db->SetInt(v - 1, A_SHOT, s, ShotF::Splines, k);
    }
  }
  if (spline < db->GetSafeCount(A_SPLINEVTX)) db->Delete(1, A_SPLINEVTX, spline);
  db->Delete(1, A_SPLINE, spline);
  // The saved key selections are emptied as a whole rather than renumbered.
  if (const int keysels = db->GetSafeCount(A_SCENE, ScnF::KeySelections); keysels > 0)
    db->Delete(keysels, A_SCENE, ScnF::KeySelections, 0);
}

void RotoAccess::SetSplineName(int spline, const char* name) {
  if (ValidSpline(spline)) Qil()->SetString(name, A_SPLINE, spline, SplF::Name);
}

Str RotoAccess::MakeUniqueSplineName(const char* base, bool forceNumber) {
  return ::MakeUniqueSplineName(Qil(), base, forceNumber);
}

void RotoAccess::SetSplineObject(int spline, ObjRef o) {
  if (!ValidSpline(spline)) return;
  SetSplinesChanged(1);
  Qil()->SetInt(o.row, A_SPLINE, spline, SplF::Object);
}

void RotoAccess::StoreSplineShot(int spline, int shot) {
  if (ValidSpline(spline)) Qil()->SetInt(shot, A_SPLINE, spline, SplF::Shot);
}

void RotoAccess::MoveSplineToShot(int spline, int shot) {
  QilI* db = Qil();
  if (!ValidSpline(spline)) return;
  const int old = IntField(db, spline, SplF::Shot, -1);
  // Without this, a move to the same shot would take the spline out of the list and put it back at
  // the end, changing its order.
  if (old == shot) return;
  SetSplinesChanged(1);
  if (ValidIndex(old, db->GetSafeCount(A_SHOT)) && db->GetSafeType(A_SHOT, old, ShotF::Splines) == DT_LIS) {
    for (int k = 0, n = db->GetCount(A_SHOT, old, ShotF::Splines); k < n; ++k)
      if (db->GetInt(A_SHOT, old, ShotF::Splines, k) == spline) {
        db->Delete(1, A_SHOT, old, ShotF::Splines, k);
        break;
      }
  }
  db->SetInt(shot, A_SPLINE, spline, SplF::Shot);
  AppendToShotList(db, shot, spline);
}

// A camera is recognised as an object that is its own host; the first one on the shot is taken,
// and -1 means there is none.
int RotoAccess::ShotCamera(int shot) {
  QilI* db = Qil();
  for (int r = 0, n = db->GetSafeCount(A_OBJ); r < n; ++r)
    if (db->GetInt(A_OBJ, r, ObjF::Shot) == shot && db->GetInt(A_OBJ, r, ObjF::Host) == r) return r;
  return -1;
}

// Reads the new shot from the spline's own field, so the shot must be stored first, for example by
// MoveSplineToShot.
void RotoAccess::RetargetSplineObject(int spline) {
  QilI* db = Qil();
  if (!ValidSpline(spline)) return;
  const int o = IntField(db, spline, SplF::Object, -1);
  if (!ValidIndex(o, db->GetSafeCount(A_OBJ))) return;
  // When the new shot has no camera, ShotCamera gives -1 and the spline becomes garbage.
  const int to = db->GetInt(A_OBJ, o, ObjF::Host) == o ? ShotCamera(IntField(db, spline, SplF::Shot, -1))
                                                       : db->GetStereoPartnerObj(ObjRef{o}).row;
  SetSplineObject(spline, ObjRef{to});
}

double RotoAccess::GetSplineAspect(int spline) {
  QilI* db = Qil();
  if (!ValidSpline(spline)) return 1;
  const int shot = IntField(db, spline, SplF::Shot, -1);
  return shot < 0 ? 1 : ShotAspect(db, shot);
}

void RotoAccess::SetSplineEnabled(int spline, int frame, bool state) {
  if (!SplineUnlocked(spline) || frame < 0) return;
  QilI* db = Qil();
  // The track must be a list before the keys are attached to it.
  if (db->GetSafeType(A_SPLINE, spline, SplF::Enables) != DT_LIS) NewEnableTrack(db, spline);
  SetSplinesChanged(1);
  BinKeys keys;
  keys.Attach(db, A_SPLINE, spline, SplF::Enables);
  keys.SetState(frame, state, false);
}

int RotoAccess::DeleteSplineEnableKeys(int spline, int frame, int mode) {
  if (!SplineUnlocked(spline) || frame < 0) return 0;
  QilI* db = Qil();
  if (db->GetSafeType(A_SPLINE, spline, SplF::Enables) != DT_LIS) return 0;
  BinKeys keys;
  keys.Attach(db, A_SPLINE, spline, SplF::Enables);
  const int went = keys.DeleteKeys(frame, mode, false) != 0 ? 1 : 0;
  // A deletion that found nothing leaves the changed mark alone.
  if (went) SetSplinesChanged(1);
  return went;
}

// The keys made by CreateSpline count too, so a new box or circle is keyed at frame 0.
bool RotoAccess::IsSplineKeyedAt(int spline, int frame) {
  QilI* db = Qil();
  if (!ValidSpline(spline)) return false;
  if (db->GetSafeType(A_SPLINE, spline, SplF::Enables) == DT_LIS) {
    for (int i = 0, n = db->GetCount(A_SPLINE, spline, SplF::Enables); i < n; ++i) {
      uint32_t w = 0;
      db->Get(DT_ENABLE, &w, sizeof w, A_SPLINE, spline, SplF::Enables, i);
      if (EnableFrame(w) == frame) return true;
    }
  }
  for (int k = 0, n = ControlPointCount(spline); k < n; ++k)
    if (IsSplineVertexKeyed(spline, k, frame)) return true;
  return false;
}

int RotoAccess::GetSelectedSpline() {
  QilI* db = Qil();
  const int s = db->GetSafeType(A_SCENE, ScnF::SelectedSpline) == DT_INT ? db->GetInt(A_SCENE, ScnF::SelectedSpline) : -1;
  // A stored row past the end of the table reads as no selection.
  return s < db->GetSafeCount(A_SPLINE) ? s : -1;
}

void RotoAccess::SetSelectedSpline(int spline) {
  QilI* db = Qil();
  db->SetInt(spline, A_SCENE, ScnF::SelectedSpline);
  // Deselecting, with a negative row, leaves the single selection as it is.
  if (spline >= 0 && gHooks.clearSelection) gHooks.clearSelection(db);
}

void RotoAccess::GetSplineOutlinePoint(int spline, int frame, bool byFraction, double x, double* u, double* v) {
  *u = *v = 0;
  if (!ValidSpline(spline) || !gHooks.outlinePoint) return;
  gHooks.outlinePoint(Qil(), spline, frame, byFraction, x, u, v);
}

// Runs the cheap tests on the fields first and walks the frames only when they all pass.
bool RotoAccess::IsShotRotoFullFrame(int shot) {
  QilI* db = Qil();
  if (!ValidIndex(shot, db->GetSafeCount(A_SHOT)) || db->GetSafeType(A_SHOT, shot, ShotF::Splines) != DT_LIS ||
      db->GetCount(A_SHOT, shot, ShotF::Splines) != 1)
    return false;
  const int p = db->GetInt(A_SHOT, shot, ShotF::Splines, 0);
  if (!ValidSpline(p) || IntField(db, p, SplF::Object, -1) != ShotCamera(shot)) return false;
  if (db->GetSafeType(A_SPLINE, p, SplF::Enables) != DT_LIS || db->GetCount(A_SPLINE, p, SplF::Enables) != 1)
    return false;
  uint32_t w = 0;
  db->Get(DT_ENABLE, &w, sizeof w, A_SPLINE, p, SplF::Enables, 0);
  const int start = db->GetInt(A_SHOT, shot, ShotF::Start), stop = db->GetInt(A_SHOT, shot, ShotF::Stop);
  // A single change, to enabled, no later than the first frame means the spline is on for the
  // whole shot.
  if (!EnableState(w) || EnableFrame(w) > start) return false;
  if (IntField(db, p, SplF::Ignored, 0) != 0 || IntField(db, p, SplF::Inverted, 0) != 0 || ControlPointCount(p) != 6)
    return false;
  // Only corner vertices pass, since the loop below looks at the vertices and not at the curve
  // between them.
  for (int k = kFirstVertex; k < 6; ++k)
    if (GetSplineVertexCorner(p, k) == 0) return false;
  // The outermost pixel centres lie half a pixel inside the frame; without
  // an image size the frame's own edges decide.
  int W = 0, H = 0;
  if (gHooks.imageSize) gHooks.imageSize(db, shot, &W, &H);
  const double A = ShotAspect(db, shot);
  // The frame is 2A wide over W pixels, so half a pixel is A / W; likewise 1 / H vertically, about
  // 0.00093 for 1080 rows.
  const double du = W > 0 ? A / W : 0, dv = H > 0 ? 1.0 / H : 0;
  for (int f = start; f <= stop; ++f) {
    double u[4], v[4];
    for (int i = 0; i < 4; ++i) GetSplineVertexUV(p, kFirstVertex + i, f, false, &u[i], &v[i]);
    // Expects the vertices in the order CreateSpline gives them: right, right, left, left. The
    // same rectangle starting at another corner is not recognised.
    const bool right = u[0] >= A - du && u[1] >= A - du, left = u[2] <= du - A && u[3] <= du - A;
    const bool top = v[0] <= dv - 1 && v[3] <= dv - 1, bottom = v[1] >= 1 - dv && v[2] >= 1 - dv;
    if (!(right && left && top && bottom)) return false;
  }
  return true;
}

// The shot must already hold its new aspect. Going from 1.5 to 2 gives a ratio of 4/3, which takes
// a vertex at the edge u = 1.5 to the new edge u = 2. An old aspect of 0 would give no usable
// ratio, so nothing happens.
void RotoAccess::RescaleShotSplines(int shot, double oldAspect) {
  QilI* db = Qil();
  const double a1 = ShotAspect(db, shot);
  if (a1 == oldAspect || !(oldAspect != 0)) return;
  const double ratio = a1 / oldAspect;
  for (int s = 0, n = db->GetSafeCount(A_SPLINE); s < n; ++s) {
    if (IntField(db, s, SplF::Shot, -1) != shot || ControlPointCount(s) < 3) continue;
    for (int k = kFirstVertex, m = ControlPointCount(s); k < m; ++k) {
      for (int f = 0, len = SplineTrackLength(s, k); f < len; ++f) {
        // Only the keys are moved; the frames between them are derived again afterwards.
        if (!IsSplineVertexKeyed(s, k, f)) continue;
        double u, v;
        GetSplineVertexUV(s, k, f, false, &u, &v);
        // Read and written as absolute positions, because the stretch is along the frame's u axis
        // while stored vertices follow the handle. Deriving the track is left to the single call
        // after the loop.
        SetSplineVertexUV(s, k, f, u * ratio, v, false, false);
      }
      RecalcSplineVertex(s, k);
    }
  }
}

int RotoAccess::UpgradeSplineLayerFields(int spline) {
  QilI* db = Qil();
  if (!ValidSpline(spline)) return 0;
  int added = 0;
  // Counts as it tests: the increment runs only for an empty field, and its result is never 0, so
  // the whole is true exactly when the field must be filled.
  auto missing = [&](int field) { return db->GetSafeType(A_SPLINE, spline, field) == DT_NUL && ++added; };
  if (missing(SplF::LayerType)) db->SetInt(0, A_SPLINE, spline, SplF::LayerType);
  if (missing(SplF::AlphaFile)) db->SetString("", A_SPLINE, spline, SplF::AlphaFile);
  if (missing(SplF::MinAlpha)) db->SetInt(0, A_SPLINE, spline, SplF::MinAlpha);
  if (missing(SplF::MaxAlpha)) db->SetInt(255, A_SPLINE, spline, SplF::MaxAlpha);
  if (missing(SplF::LayerInfo)) db->SetString("", A_SPLINE, spline, SplF::LayerInfo);
  return added;
}

// Brings old rows up step by step, judging by the row's length which fields it lacks. Each step
// here adds one to the result however many fields it writes; the layer fields count singly.
int RotoAccess::UpgradeSplines() {
  QilI* db = Qil();
  int added = 0;
  for (int i = 0, n = db->GetSafeCount(A_SPLINE); i < n; ++i) {
    if (db->GetSafeType(A_SPLINE, i) != DT_NOD) continue;
    // Read afresh for each test, since an earlier step may have lengthened the row.
    auto count = [&] { return db->GetCount(A_SPLINE, i); };
    // The comma keeps the count under the same condition as the write.
    if (count() <= 4) db->SetInt(1, A_SPLINE, i, SplF::Show), ++added;
    if (count() <= 5) {
      Str name;
      name.Printf("Spline%d", i + 1);
      db->SetString(name.Text(), A_SPLINE, i, SplF::Name);
      db->SetInt(1, A_SPLINE, i, SplF::Show);
      NewEnableTrack(db, i);
      ++added;
    }
    if (count() <= 6) db->NewNodeTab(A_SPLINE, i, SplF::Extras), ++added;
    if (count() <= 7) NewUniqueId(db, i), ++added;
    if (count() <= 9) {
      db->SetInt(0, A_SPLINE, i, SplF::Lock);
      db->SetInt(kDefaultColor, A_SPLINE, i, SplF::Color);
      ++added;
    }
    if (count() <= 10) {
      NewIntList(db, 0, i, SplF::SelectedPoints);
      // The selection list needs one entry per control point, so its length is taken from the
      // point flags.
      const int corners = db->GetSafeType(A_SPLINE, i, SplF::PointFlags) == DT_LIS
                              ? db->GetCount(A_SPLINE, i, SplF::PointFlags)
                              : 0;
      for (int k = 0; k < corners; ++k) db->SetInt(0, A_SPLINE, i, SplF::SelectedPoints, k);
      ++added;
    }
    if (count() < 13) {
      db->SetInt(0, A_SPLINE, i, SplF::Inverted);
      db->SetInt(0, A_SPLINE, i, SplF::Ignored);
      ++added;
    }
    added += UpgradeSplineLayerFields(i);
  }
  return added;
}
