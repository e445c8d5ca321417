// The shared brush services and the GeoH paint and airbrush: see the header.
#include "geoh/jeobrush.h"

#include <algorithm>
#include <cmath>

#include "geoh/geohrig.h"
#include "geoh/jeolasso.h"
#include "geoh/jeopivot.h"
#include "mesh/data/gmcache.h"
#include "persp/perbrush.h"
#include "persp/perspentry.h"
#include "persp/perspect.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/timer.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/viewstate.h"
#include "ui/viewrefresh.h"

// The plane occluders are entered before Build works on the same object; the caller owns the
// result.
std::unique_ptr<MeshVisibility> BuildBrushVisibility(Perspect* view, int mesh, int frame, int meshProjectOnly) {
  auto vis = std::make_unique<MeshVisibility>(view);
  BuildPlaneOccluders(view->scene, vis.get(), mesh, frame);
  MeshVisibility::Build(vis.get(), mesh, frame, meshProjectOnly);
  return vis;
}

// Refills polygon with the brush circle and selects against it, so the outline on screen and the
// vertices touched agree. The bytes returned are to be read through LassoSelected.
std::vector<uint8_t> BrushFootprint(Perspect* view, const MeshVisibility& vis, double x, double y,
                                    std::vector<double>* polygon) {
  BuildBrushCircle(view, x, y, polygon, TheToolSettings.fuzRad);
  return JeoLassoSelect(vis, *polygon, 1, 1, 1);
}

double BrushDistance(const MeshVisibility& vis, int i, double x, double y) {
  // The screen array has three floats per vertex, of which the first two are the position; i must
  // be below vertexCount.
  const float* p = vis.screen + 3 * static_cast<size_t>(i);
  return std::hypot(p[0] - x, p[1] - y);
}

// At 0 every check finds the visibility due for a rebuild.
double BrushUpdateInterval() { return std::clamp(PrefDouble(kPrefAirUpdate), 0.0, 10.0); }

int BrushHeldKeys() {
  // GetKeyState returns a negative number while the key is down. Timer and wheel steps use this,
  // as they bring no key flags with them.
  return (GetKeyState(VK_SHIFT) < 0 ? kJeoShiftKey : 0) | (GetKeyState(VK_CONTROL) < 0 ? kJeoControlKey : 0);
}

void BrushPointer(Perspect* view, int* x, int* y) {
  POINT p{0, 0};
  GetCursorPos(&p);
  // The cursor comes in screen coordinates; a view without a window gets them unconverted.
  if (view->window) ScreenToClient(view->window, &p);
  *x = p.x, *y = p.y;
}

void StartBrushTimer(Perspect* view, int id, int* flag) {
  // Strokes tick every 50 ms, other timers after 500. Setting a running timer again restarts its
  // wait, so repeated previews keep the outline up.
  if (view->window) SetTimer(view->window, id, id == kBrushStrokeTimer ? 50 : 500, nullptr);
  *flag = 1;
}

void StopBrushTimer(Perspect* view, int id, int* flag) {
  if (*flag && view->window) KillTimer(view->window, id);
  *flag = 0;
}

// Gives the mesh a stroke may work on, or -1. A press on a mesh other than the selected one just
// selects that mesh, as an undo step of its own, and starts no stroke.
int BrushTargetMesh(Perspect* view, int x, int y) {
  QilI* s = view->scene;
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  int target = -1;
  if (item && item->GetKind() == KIND_MESH) {
    target = item->GetMesh();
  } else if (item && item->GetKind() == KIND_OBJECT) {
    int holder = -1;
    target = s->FindGeoHMesh(item->GetObject(), &holder);
  }
  std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
  if (hit && hit->GetKind() == KIND_MESH && hit->GetMesh() != target) {
    s->Begin(QM_BEGIN_TAG);
    SelectThing(s, hit.get());
    s->Accept("Select different mesh");
    UpdateAllViews(s, 0);
    return -1;
  }
  // Also covers an empty selection and a selected object without a mesh, since target is then -1.
  return target >= 0 && target < s->GetSafeCount(A_MESH) ? target : -1;
}

// Coordinates are packed x, y, z, so vertex i starts at index 3 * i.
std::vector<double> MeshPositions(QilI* s, int mesh) {
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  std::vector<double> out(3 * static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    Vector v{0, 0, 0};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    out[3 * size_t(i)] = v.x, out[3 * size_t(i) + 1] = v.y, out[3 * size_t(i) + 2] = v.z;
  }
  return out;
}

void BrushStroke::See(Perspect* view) {
  vis = BuildBrushVisibility(view, mesh, frame, meshProjectOnly);
  // Taken after the build, so the time spent building does not count towards the next refresh.
  visTime = BrushClockSeconds();
}

void BrushStroke::MaybeRefresh(Perspect* view) {
  if (TheToolSettings.airbrushUpdating && BrushClockSeconds() - visTime >= BrushUpdateInterval()) See(view);
}

double BrushStroke::Tick() {
  const double now = BrushClockSeconds();
  // A clock that steps back gives 0 rather than a negative time.
  const double dt = std::max(now - lastStep, 0.0);
  lastStep = now;
  return dt;
}

void BrushStroke::End(Perspect* view) {
  StopBrushTimer(view, kBrushPreviewTimer, &previewFlag);
  StopBrushTimer(view, kBrushStrokeTimer, &strokeTimer);
  ClearBrushOutline(view, &polygon);
  // An empty vis marks the stroke as over; the timer, wheel and preview code test it.
  vis.reset();
}

void BrushStroke::Preview(Perspect* view, int x, int y) {
  BuildBrushCircle(view, x, y, &polygon, TheToolSettings.fuzRad);
  StartBrushTimer(view, kBrushPreviewTimer, &previewFlag);
}

void BrushStroke::PreviewEnded(Perspect* view) {
  if (view->window) KillTimer(view->window, kBrushPreviewTimer);
  previewFlag = 0;
  // During a stroke the outline belongs to the brush and stays.
  if (!vis) ClearBrushOutline(view, &polygon);
}

// Opens the hold and leaves it open: whoever ends the stroke has to accept or cancel it.
void BrushStrokePMode::OpenStroke(Perspect* view, int mesh, int x, int y, bool timed) {
  QilI* s = view->scene;
  pressX = x, pressY = y;
  stroke.mesh = mesh;
  stroke.frame = view->ViewFrame();
  stroke.meshProjectOnly = TheToolSettings.airbrushThru;
  // Needs mesh, frame and meshProjectOnly, which is why they are set first.
  stroke.See(view);
  ClearBrushOutline(view, &stroke.polygon);
  view->dragMoved = 1;
  s->Begin(QM_BEGIN_TAG);
  s->SetSubStart();
  if (timed) {
    StartBrushTimer(view, kBrushStrokeTimer, &stroke.strokeTimer);
    // Set after the visibility build, so that wait is not counted as time spent brushing.
    stroke.lastStep = BrushClockSeconds();
  }
}

void BrushStrokePMode::Timer(Perspect* view, int id) {
  // Keeps a timed brush working while the mouse rests; a tick arriving after the stroke has ended
  // finds no vis and does nothing.
  if (id == kBrushStrokeTimer && stroke.vis) {
    int x, y;
    BrushPointer(view, &x, &y);
    Drag(view, x, y, BrushHeldKeys());
  } else if (id == kBrushPreviewTimer) {
    stroke.PreviewEnded(view);
  }
  UpdateAllViews(view->scene, 0);
}

int BrushStrokePMode::Wheel(Perspect* view, int notches, int x, int y) {
  // Scaling by an exponential makes notches cancel: three up and three down return to the same
  // radius.
  TheToolSettings.fuzRad *= std::exp(notches * kBrushNotchLog);
  if (stroke.vis)
    Drag(view, x, y, BrushHeldKeys());
  else
    stroke.Preview(view, x, y);
  UpdateAllViews(view->scene, 0);
  return 1;
}

void JeoBrushPMode::RefreshVisibility(Perspect* view) {
  vis = BuildBrushVisibility(view, geohMesh, frame, TheToolSettings.airbrushThru);
  visTime = BrushClockSeconds();
}

int JeoBrushPMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  std::unique_ptr<Thing> picked;
  // A refused press leaves everything below undone, with no hold opened here.
  if (!PressPrologue(view, x, y, keyFlags, &picked)) return 0;
  RefreshVisibility(view);
  ClearBrushOutline(view, &polygon);
  OpenDragHold(view, keyFlags);
  // Control alone removes; Shift wins when both are held. The choice is fixed at the press for the
  // paint brush, whereas the airbrush reads Control anew at each step.
  addFlag = (keyFlags & kJeoShiftKey) || !(keyFlags & kJeoControlKey) ? 1 : 0;
  if (airbrush) {
    StartBrushTimer(view, kBrushStrokeTimer, &sprayFlag);
    lastSpray = BrushClockSeconds();
  }
  // The first step runs at once, so a click without movement already leaves a mark.
  Drag(view, x, y, keyFlags);
  UpdateAllViews(view->scene, 0);
  return 1;
}

// One step of a stroke: read the current weights, roll the scene back to the stroke's sub-start,
// change the touched vertices and store the whole set again.
int JeoBrushPMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  if (!vis) return 2;
  QilI* s = view->scene;
  if (TheToolSettings.airbrushUpdating && BrushClockSeconds() - visTime >= BrushUpdateInterval())
    RefreshVisibility(view);
  double dt = 0;
  if (airbrush) {
    const double now = BrushClockSeconds();
    dt = std::max(now - lastSpray, 0.0);
    lastSpray = now;
  }
  const std::vector<uint8_t> touched = BrushFootprint(view, *vis, x, y, &polygon);
  // The set as the previous step of this stroke left it: steps accumulate.
  const int n = vis->vertexCount;
  std::vector<float> w(n, 0.0f);
  std::vector<uint8_t> member(n, 0);
  const int listed = s->GetSafeCount(A_OBJ, geoh, ObjF::GeoHVertices);
  if (listed > 0 && s->GeoHMeshMatches(ObjRef{geoh}, geohMesh)) {
    const bool weighted = s->GetSafeCount(A_OBJ, geoh, ObjF::GeoHWeights) == listed;
    for (int i = 0; i < listed; ++i) {
      const int v = s->GetInt(A_OBJ, geoh, ObjF::GeoHVertices, i);
      if (v < 0 || v >= n) continue;
      member[v] = 1;
      w[v] = 1;
      if (weighted) s->Get(DT_FLOAT, &w[v], sizeof(float), A_OBJ, geoh, ObjF::GeoHWeights, i);
    }
  }
  // Has to follow the reading above, since it undoes what the previous step stored. The sum of all
  // steps lives on in w and member.
  s->RevertToSubStart();
  DiscardMeshCache(s, geohMesh);
  const ToolSettings& t = TheToolSettings;
  const double amount = airbrush ? AirbrushAmount(dt, t.fuzStr, t.fuzFlow) : 0;
  for (int i = 0; i < n && i < static_cast<int>(touched.size()); ++i) {
    if (!LassoSelected(touched[i])) continue;
    const double d = BrushDistance(*vis, i, x, y);
    if (!airbrush) {
      const double p = PaintProfile(d, t.fuzRad, t.fuzStr);
      // Taking the larger value keeps repeated passes from building up: 0.6 over 0.4 gives 0.6,
      // however often it passes. Removing with p = 0.7 caps the weight at 0.3.
      w[i] = addFlag ? std::max(w[i], static_cast<float>(p)) : std::min(w[i], static_cast<float>(1 - p));
    } else {
      const double f = AirbrushFalloff(d, t.fuzRad);
      // The airbrush does build up with time and stops at the ends of the range: 0.9 plus 0.2
      // gives 1.
      const double v = (keyFlags & kJeoControlKey) ? std::max(w[i] - f * amount, 0.0) : std::min(w[i] + f * amount, 1.0);
      w[i] = static_cast<float>(v);
    }
    // A vertex brought down to 0 leaves the set instead of staying listed with no weight.
    member[i] = w[i] > 0;
  }
  // The pivot is worked out from the updated weights, so it has to come after the loop, and it is
  // set again at each step.
  if (newObject) {
    const Transform pivot = NewObjectPivot(view, frame, geoh, geohMesh, *vis, member.data(), w.data(),
                                           t.airbrushThru, x, y);
    SetGeoHPivotWorld(s, ObjRef{geoh}, frame, pivot, 0);
  }
  StoreGeoHVertexSet(s, geoh, geohMesh, member.data(), w.data(), frame, newObject);
  return 2;
}

void JeoBrushPMode::EndStroke(Perspect* view) {
  StopBrushTimer(view, kBrushPreviewTimer, &previewFlag);
  StopBrushTimer(view, kBrushStrokeTimer, &sprayFlag);
  ClearBrushOutline(view, &polygon);
  vis.reset();
}

int JeoBrushPMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  // Timers stop first, so no further spray step is asked for while the stroke is being closed.
  StopBrushTimer(view, kBrushPreviewTimer, &previewFlag);
  StopBrushTimer(view, kBrushStrokeTimer, &sprayFlag);
  // Both follow-up changes are made before Accept, which puts them in the same undo step as the
  // stroke.
  if (s->holding) {
    if (newObject) ComplementParentWeights(s, geoh);
    RetrackGeoH(s, geoh, frame);
    static const char* const kNames[2][2] = {
        {"Paint Surface verts to GeoHTrack object", "Paint Surface to NEW GeoHTrack object"},
        {"Airbrush to GeoHTrack object", "Airbrush to NEW GeoHTrack object"}};
    // airbrush serves as an index here and so must be 0 or 1.
    s->Accept(kNames[airbrush][newObject ? 1 : 0]);
  }
  EndStroke(view);
  UpdateAllViews(s, 0);
  return 1;
}

void JeoBrushPMode::Cancel(Perspect* view) {
  // The tool's own state is closed whether or not a hold is open.
  EndStroke(view);
  if (view->scene->holding) view->scene->Cancel();
}

void JeoBrushPMode::Timer(Perspect* view, int id) {
  // The plain paint brush does not depend on time, so stroke ticks act for the airbrush alone.
  if (id == kBrushStrokeTimer && airbrush && vis) {
    int x, y;
    BrushPointer(view, &x, &y);
    Drag(view, x, y, BrushHeldKeys());
  } else if (id == kBrushPreviewTimer) {
    if (view->window) KillTimer(view->window, kBrushPreviewTimer);
    previewFlag = 0;
    if (!vis) ClearBrushOutline(view, &polygon);
  }
  UpdateAllViews(view->scene, 0);
}

int JeoBrushPMode::Wheel(Perspect* view, int notches, int x, int y) {
  TheToolSettings.fuzRad *= std::exp(notches * kBrushNotchLog);
  // In mid-stroke the new radius is applied at once; otherwise it is shown as an outline that the
  // preview timer takes away.
  if (vis) {
    Drag(view, x, y, BrushHeldKeys());
  } else {
    BuildBrushCircle(view, x, y, &polygon, TheToolSettings.fuzRad);
    StartBrushTimer(view, kBrushPreviewTimer, &previewFlag);
  }
  UpdateAllViews(view->scene, 0);
  return 1;
}
