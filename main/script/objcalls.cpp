// A camera's or moving object's member functions for its paths, fields of
// view, soft locks, copies and GeoH vertex list. Names are compared exactly
// and a name is taken only with the argument count and kinds it needs;
// anything else goes on to the lens and anamorphic methods
// (objlenscalls.cpp) and then to the base's refusal.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geoh/geohautoweight.h"
#include "geoh/geohweightmap.h"
#include "geoh/jeoreroot.h"
#include "geoh/jeotrack.h"
#include "phase/interface/applytransform.h"
#include "phase/passthru.h"
#include "geoh/geohweights.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "script/objcalls_pvt.h"
#include "script/objclone.h"
#include "script/groovything.h"
#include "script/stellarthing.h"
#include "script/straitthing.h"
#include "script/objthing_pvt.h"
#include "script/rotopick.h"
#include "script/sceneservices.h"
#include "script/sceneitems.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "solver/autoplace.h"
#include "solver/finderratic.h"
#include "tools/unsolve.h"
#include "tracker/cleanup.h"

using namespace objthing;

namespace {

// Unwrap pictures are kept to sides a BMP reader takes; a hostile script's
// 1e9 would otherwise ask for gigabytes.
constexpr int kMaxUnwrapSide = 32768;

int ListCount(QilI* s, int row, int field) { return std::max(0, s->GetSafeCount(A_OBJ, row, field)); }

// Every entry of the list goes; the list stays, empty.
void Empty(QilI* s, int row, int field) {
  if (const int n = ListCount(s, row, field); n > 0) s->Delete(n, A_OBJ, row, field, 0);
}

// Vertex n (1-based) of the sorted GeoH vertex list: 0 when absent, its
// weight when the weights run beside the list, else 1.
double VertexWeight(QilI* s, int row, int n) {
  const int at = FindGeoHVertex(s, ObjRef{row}, n - 1, nullptr);
  if (at < 0) return 0;
  const int vertices = ListCount(s, row, ObjF::GeoHVertices);
  if (ListCount(s, row, ObjF::GeoHWeights) != vertices) return 1;
  float w = 1;
  s->Get(DT_FLOAT, &w, sizeof w, A_OBJ, row, ObjF::GeoHWeights, at);
  return w;
}

// Adds, reweighs or (weight 0) removes a vertex. The weight list is empty
// (every listed vertex weighs 1) or runs beside the vertex list; a third
// argument starts it, with 1 for the vertices already listed, so they keep
// the weight they had.
void SetVertexWeight(QilI* s, int row, int n, double weight, bool start) {
  const float w = static_cast<float>(std::clamp(weight, 0.0, 1.0));
  const int vertex = n - 1;
  int insertAt = 0;
  int at = FindGeoHVertex(s, ObjRef{row}, vertex, &insertAt);
  const int weights = ListCount(s, row, ObjF::GeoHWeights);
  if (w == 0) {
    if (at < 0) return;
    s->Delete(1, A_OBJ, row, ObjF::GeoHVertices, at);
    if (weights > 0) s->Delete(1, A_OBJ, row, ObjF::GeoHWeights, at);
    return;
  }
  if (at < 0) {
    at = insertAt;
    s->Insert(1, A_OBJ, row, ObjF::GeoHVertices, at);
    s->Set(DT_INT, &vertex, sizeof vertex, A_OBJ, row, ObjF::GeoHVertices, at);
    if (weights > 0) s->Insert(1, A_OBJ, row, ObjF::GeoHWeights, at);
  }
  if (weights == 0 && start) {
    const float one = 1;
    const int vertices = ListCount(s, row, ObjF::GeoHVertices);
    for (int i = 0; i < vertices; ++i) s->Set(DT_FLOAT, &one, sizeof one, A_OBJ, row, ObjF::GeoHWeights, i);
  }
  if (weights > 0 || start) s->Set(DT_FLOAT, &w, sizeof w, A_OBJ, row, ObjF::GeoHWeights, at);
}

// The shot's first and last frame, or the two arguments.
bool Range(const CallArgs& c, QilI* s, int row, int* first, int* last) {
  if (c.n == 0) {
    const int shot = ShotRowOf(s, row);
    *first = shot >= 0 ? IntOr(s, 0, A_SHOT, shot, ShotF::Start) : 0;
    *last = shot >= 0 ? IntOr(s, 0, A_SHOT, shot, ShotF::Stop) : 0;
    return true;
  }
  if (c.n != 2 || !c.Number(0) || !c.Number(1)) return false;
  *first = c.Int(0), *last = c.Int(1);
  return true;
}

}  // namespace

bool CallArgs::Number(int i) const {
  TmsRef* v = At(i);
  return v && v->Kind() == kTmsNumber;
}

int CallArgs::Int(int i) const { return TmsToInt(At(i)->ToDouble()); }

TmsRef* CallArgs::At(int i) const {
  return i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr;
}

TmsRef* QilObjThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  // A worker's call (a cancellable call) reaches the scene on its own thread.
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = interp ? interp->scene : nullptr;
  if (!s || row < 0 || row >= s->GetSafeCount(A_OBJ) || IntOr(s, -2, A_OBJ, row, ObjF::Host) == -2)
    return QilItemThing::Call(name, args, at);
  const CallArgs c{args, args.Count(), name};
  const ObjRef o{row};
  const int f = interp->CurrentFrame();
  if (c.Is("Groovy", 0)) {
    if (!s->IsCamera(o)) {
      Tamsel::ExecError(interp, "Groovy: not a camera", at);
      return nullptr;
    }
    return NewGroovyThing(interp, row, at);
  }
  // The straight-line and rotation calibrations take no arguments and look at none.
  if (std::strcmp(name, "Strait") == 0) return NewStraitThing(interp, row, at);
  if (std::strcmp(name, "Stellar") == 0) return NewStellarThing(interp, row, at);
  if (c.Is("UpdateZWT", 0)) {
    // Raised for the call, so it runs even while automatic updates are off.
    ++s->zwtUpdateSwitch;
    s->UpdateObjectZWTs(o);
    --s->zwtUpdateSwitch;
    return nullptr;
  }
  if (c.Is("ClearSelect", 0)) return s->DeselectAll(), nullptr;
  int first = 0, last = 0;
  if (c.Is("ClearSeedTrans", 0) || c.Is("ClearSeedFOV", 0)) {
    Range(c, s, row, &first, &last);
    if (c.Is("ClearSeedTrans", 0)) s->UnkeyObjSeedPath(o, first, last);
    else s->UnkeyObjSeedFOV(o, first, last);
    return nullptr;
  }
  if (c.Is("ClearSolveTrans", 0) || c.Is("ClearSolveFOV", 0)) {
    const int field = c.Is("ClearSolveTrans", 0) ? ObjF::SolvedPath : ObjF::SolvedFov;
    Empty(s, row, field);
    return nullptr;
  }
  // Names listed with "any" arguments take any list and ignore it.
  if ((c.Is("Clone", c.n) || c.Is("CloneAlone", c.n)) && !IsCameraRow(s, row)) {
    const int copy = CloneObject(s, row, c.Is("Clone", c.n));
    return copy >= 0 ? new QilObjThing(interp, at, copy) : nullptr;
  }
  if (c.Is("RecalcSolvePath", 0) || c.Is("RecalcSeedPath", 0))
    return s->InterpolateObjPath(o, c.Is("RecalcSeedPath", 0), 0), nullptr;
  if (c.Is("RecalcSolveFOV", 0) || c.Is("RecalcSeedFOV", 0))
    return s->InterpolateObjFOV(o, c.Is("RecalcSeedFOV", 0), 0), nullptr;
  if (c.Is("GeoReadVertexWeights", 0)) {
    const char* failure = ReadGeoHVertexWeights(s, row);
    return NewStringThing(interp, failure ? failure : "", at);
  }
  if (c.Is("SoftSetWithKey", 2) && c.Number(0) && c.Number(1)) {
    if (f >= 0) s->SetObjSoftLockBits(o, f, c.Int(1), c.Int(0));
    return nullptr;
  }
  if (c.Is("SoftTruncate", 1) && c.Number(0)) {
    if (f >= 0) s->ClearObjSoftLockKeys(o, f, c.Int(0));
    return nullptr;
  }
  if ((c.Is("FilterSolveFOV", c.n) || c.Is("FilterSeedFOV", c.n)) && Range(c, s, row, &first, &last)) {
    s->FilterObjFOV(o, c.Is("FilterSeedFOV", c.n), first, last);
    return nullptr;
  }
  const bool seedPath = c.Is("FilterSeedPath", c.n), solvePath = c.Is("FilterSolvePath", c.n);
  const bool seedDist = c.Is("FilterSeedDistance", c.n), solveDist = c.Is("FilterSolveDistance", c.n);
  if ((seedPath || solvePath || seedDist || solveDist) && Range(c, s, row, &first, &last)) {
    const SceneScriptServices& services = TheSceneScriptServices();
    auto filter = seedPath || solvePath ? services.filterObjPath : services.filterObjDistance;
    if (filter) filter(s, row, seedPath || seedDist ? 1 : 0, first, last);
    return nullptr;
  }
  if (c.Is("ApplyTransform", 4) && c.Number(0) && c.At(1)->Kind() == kTmsTransform && c.Number(2) && c.Number(3)) {
    Transform m{};
    c.At(1)->GetComponents(m.m);
    interp->TransformFromScript(m.m, 2);
    if (f >= 0) ApplyTransform(s, &o, f, &m, c.Int(3), c.Int(2), c.At(0)->ToDouble());
    return nullptr;
  }
  if (c.Is("insideSplines", 1) && c.At(0)->Kind() == kTmsPoint) {
    double p[2] = {0, 0};
    c.At(0)->GetComponents(p);
    return NewDoubleThing(interp, at, AskRotoObjectAtPoint(s, ShotRowOf(s, row), f, p[0], p[1]));
  }
  if (c.Is("GeoHTrack", c.n)) {
    if (f < 0) return NewDoubleThing(interp, at, 0);
    return NewDoubleThing(interp, at, TrackGeoHFrame(s, row, f, -99, interp->recalcSplines));
  }
  if (c.Is("TrackerCleanup", c.n)) {
    Str text;
    AutoCleanupTrackers(s, row, &text);
    return NewStringThing(interp, text.Text(), at);
  }
  if (c.Is("FindErratic", 1)) {
    Str options, report;
    c.At(0)->ToStr(options);
    FindErratic(s, row, options.Text(), nullptr, &report);
    return NewStringThing(interp, report.Text(), at);
  }
  if (c.Is("AutoPlace", 1) && c.Number(0)) {
    // A pass-through phase over the scene for this one call; refusals show
    // in the main window's message boxes, as the menu's do.
    PassThruPhase scenePhase(s);
    AutoCoordSys acs;
    acs.phase = &scenePhase;
    ObjRef target = o;
    AssignAutomaticCoords(acs, target, s->mainWindow, c.Int(0));
    return nullptr;
  }
  if (c.Is("Unsolve", 5) && c.Number(0) && c.Number(1) && c.Number(2) && c.Number(3) && c.Number(4)) {
    UnsolveArgs u;
    u.count = c.Int(0), u.rangeKind = c.Int(1), u.force = c.Int(2);
    u.minTrackerFrames = c.Int(3), u.minFrameTrackers = c.Int(4);
    return NewStringThing(interp, Unsolve(s, row, u).Text(), at);
  }
  if (c.Is("GeoAutoWeight", 1)) {
    int holder = -1;
    if (const int mesh = s->FindGeoHMesh(o, &holder); mesh >= 0)
      AutoWeightMesh(s, mesh, c.Int(0));
    return nullptr;
  }
  if (c.Is("GeoExpandWeights", 1) && c.Number(0)) {
    const double radius = c.At(0)->ToDouble();
    if (!(radius > 0) || !std::isfinite(radius)) interp->ExecError("the expansion radius must be a positive number", at);
    else ExpandGeoHWeights(s, row, radius);
    return nullptr;
  }
  if (c.Is("GeoMakeRoot", c.n)) return NewDoubleThing(interp, at, MakeGeoHRoot(s, o));
  if (c.Is("GeoUpdateTotalError", c.n)) return s->UpdateGeoHTotalError(o), nullptr;
  // Vertices are numbered from 1; a number outside the int range rounds to
  // INT32_MIN, which is below it too.
  if (c.Is("GeoVertexWeight", 1) && c.Number(0))
    return NewDoubleThing(interp, at, c.Int(0) >= 1 ? VertexWeight(s, row, c.Int(0)) : 0);
  if (c.Is("GeoSetVertexWeight", c.n) && c.n >= 2 && c.Number(0) && c.Number(1)) {
    if (c.Int(0) < 1) interp->ExecError("vertex numbers start at 1", at);
    else SetVertexWeight(s, row, c.Int(0), c.At(1)->ToDouble(), c.n >= 3);
    return nullptr;
  }
  if (c.Is("GeoUpdatedVertices", c.n)) {
    if (const int mesh = s->GetGeoHMesh(o); mesh >= 0) SetGeoHVertexWeights(s, o, mesh, nullptr, nullptr);
    return nullptr;
  }
  if (c.Is("GeoClearVertices", c.n)) {
    for (int field : {ObjF::GeoHVertices, ObjF::GeoHWeights, ObjF::GeoHFaces})
      Empty(s, row, field);
    return nullptr;
  }
  if (c.Is("Unwrap", 3) && c.Number(1) && c.Number(2)) {
    const int w = c.Int(1), h = c.Int(2);
    if (w < 1 || w > kMaxUnwrapSide || h < 1 || h > kMaxUnwrapSide) {
      interp->ExecError("Unwrap sizes must be 1 to 32768", at);
      return nullptr;
    }
    const int mesh = s->GetGeoHMesh(o);
    Str path;
    c.At(0)->ToStr(path);
    return NewDoubleThing(interp, at, mesh >= 0 && WriteWeightMap(s, mesh, path.Text(), w, h));
  }
  if (TmsRef* r = nullptr; CallLensMember(interp, row, c, at, &r)) return r;
  return QilItemThing::Call(name, args, at);
}
