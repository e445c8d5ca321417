// The tracker kinds that cast the selected trackers' viewing rays onto a
// mesh: on every frame of the shot, giving each tracker a per-frame path,
// or on one frame, giving each a seed position and starting its object's
// solve from the seeds. Trackers' 2-D positions and the mesh come from the
// scene; the camera, the mesh's parent and the field of view from the
// phase, so the input's solution is used.
#include <cmath>

#include "phase/meshdrop.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/solverlog.h"
#include "tracker/access/trackeraxs.h"
#include "ui/viewrefresh.h"

namespace {

Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Cross(const Vector& a, const Vector& b) {
  return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector Neg(const Vector& a) { return Vector{-a.x, -a.y, -a.z}; }
Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
// A row vector times the 3x3 part of the transform.
Vector TimesRotation(const Vector& v, const Transform& m) {
  // The matrix is stored row by row, so (1, 0, 0) gives m[0], m[1], m[2]. The translation in m[9]
  // to m[11] is left out, which is right for directions; points need PositionOf added.
  return Vector{v.x * m.m[0] + v.y * m.m[3] + v.z * m.m[6],
                v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7],
                v.x * m.m[2] + v.y * m.m[5] + v.z * m.m[8]};
}
Vector PositionOf(const Transform& m) { return Vector{m.m[9], m.m[10], m.m[11]}; }
// The edge normal in the face's plane, turned towards the opposite vertex.
Vector TowardsInside(const Vector& from, const Vector& to, const Vector& n,
                     const Vector& opposite) {
  // The cross product lies in the face and is square to the edge, but its side depends on the
  // order of the vertices. Comparing with the opposite vertex settles that, so faces of either
  // winding work. Only the sign of later products counts, so the length is left as it is.
  const Vector e = Cross(Sub(to, from), n);
  return Dot(Sub(opposite, from), e) < 0 ? Neg(e) : e;
}

}  // namespace

Transform InvertByCofactors(const Transform& t) {
  const double* a = t.m;
  // These are the cofactors already transposed, which is why the determinant below takes entries
  // 0, 3 and 6.
  const double c[9] = {
      a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
      a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
      a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
  const double det = a[0] * c[0] + a[1] * c[3] + a[2] * c[6];
  Transform out{};
  // A matrix without an inverse leaves the 3x3 part at zero. Rays taken through it then have no
  // direction, and NearestMeshHit finds nothing.
  if (det != 0)
    for (int i = 0; i < 9; ++i) out.m[i] = c[i] / det;
  // The position is undone after the matrix: for a scale of 2 and a position of 5 the inverse has
  // 0.5 and -2.5, so 7 goes back to 3.5 - 2.5 = 1.
  const Vector p = Neg(TimesRotation(PositionOf(t), out));
  out.m[9] = p.x;
  out.m[10] = p.y;
  out.m[11] = p.z;
  return out;
}

// Gathers the mesh as it stands on frame f: scaled vertices in the mesh's own space, the faces,
// and the inverse of its placement. Everything in *out is overwritten, so one snapshot can be used
// again for frame after frame.
void BuildMeshSnapshot(Phase* phase, int mesh, int f, MeshSnapshot* out) {
  QilScene* s = phase->scene;
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int nf = s->GetSafeCount(A_MESH, mesh, MeshF::Faces);
  out->vertexCount = nv;
  out->faceCount = nf;
  Transform m{};
  s->Get(DT_TRANSFORM, &m, sizeof m, A_MESH, mesh, MeshF::Xform);
  const int parent = s->GetInt(A_MESH, mesh, MeshF::Parent);
  if (parent >= 0) {
    const ObjRef p{parent};
    Transform pose{};
    int keyType = 0;
    // The parent's pose is asked of the phase, so a solution arriving from its input moves the
    // mesh, not just the one stored in the scene.
    phase->GetPoseSolvedElseSeed(&p, f, &pose, &keyType);
    // A far mesh takes only its parent's position and keeps its own orientation. Other meshes take
    // the whole pose.
    if (s->GetInt(A_MESH, mesh, MeshF::IsFar) != 0) {
      for (int i = 9; i < 12; ++i) m.m[i] += pose.m[i];
    } else {
      // XformMul writes into m, so the mesh's own transform is copied first and not read from the
      // target.
      Transform local = m;
      XformMul(&m, &local, &pose);
    }
  }
  // The scale is worked into the vertices and not into the matrix, so the inverse below must not
  // include it.
  s->Get(DT_VECTOR, &out->scale, sizeof out->scale, A_MESH, mesh, MeshF::Scale);
  out->vertices.resize(nv);
  for (int i = 0; i < nv; ++i) {
    Vector v{};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    out->vertices[i] = Vector{v.x * out->scale.x, v.y * out->scale.y, v.z * out->scale.z};
  }
  out->faces.resize(nf);
  for (int i = 0; i < nf; ++i)
    s->Get(DT_FACE, &out->faces[i], sizeof(Face), A_MESH, mesh, MeshF::Faces, i);
  // Inverting the placement once lets each ray be brought into mesh space, which spares
  // transforming every vertex into the world.
  out->inverse = InvertByCofactors(m);
}

double NearestMeshHit(const MeshSnapshot& mesh, const Vector& worldO, const Vector& worldD,
                      int* face) {
  // The origin gets rotation and translation, the direction only the 3x3 part. The direction is
  // not made unit length again, so t means the same in both spaces: with a placement that doubles
  // sizes, a plane 3 away locally is met at t = 6. Callers can use the result with their world
  // ray.
  const Vector o = Add(TimesRotation(worldO, mesh.inverse), PositionOf(mesh.inverse));
  const Vector d = TimesRotation(worldD, mesh.inverse);
  const int nv = static_cast<int>(mesh.vertices.size());
  // This is also the farthest distance that counts as a hit.
  double best = 1e10;
  int hit = -1;
  for (int i = 0, count = static_cast<int>(mesh.faces.size()); i < count; ++i) {
    const Face& f = mesh.faces[i];
    // Faces come from scene files and scripts: an index outside the
    // vertices names nothing.
    bool inside = true;
    for (int k = 0; k < 3; ++k) inside = inside && f.v[k] >= 0 && f.v[k] < nv;
    if (!inside) continue;
    const Vector& a = mesh.vertices[f.v[0]];
    const Vector& b = mesh.vertices[f.v[1]];
    const Vector& c = mesh.vertices[f.v[2]];
    Vector n = Cross(Sub(b, a), Sub(c, a));
    const double len = std::sqrt(Dot(n, n));
    // A face without area keeps a zero normal, so the division below is avoided and the zero test
    // on den drops the face.
    if (len != 0) n = Vector{n.x / len, n.y / len, n.z / len};
    const double den = Dot(n, d);
    // The ray runs along the plane and has no single meeting point. Either sign of den is
    // accepted, so faces are hit from both sides.
    if (den == 0) continue;
    const double t = Dot(n, Sub(a, o)) / den;
    // Rejects planes behind the origin and those no nearer than the best so far; at equal distance
    // the earlier face stays. Written as a negation so that a t which is not a number is rejected
    // too.
    if (!(t >= 0 && t < best)) continue;
    const Vector h{o.x + t * d.x, o.y + t * d.y, o.z + t * d.z};
    // The point must lie strictly on the inner side of all three edges.
    if (Dot(Sub(h, a), TowardsInside(a, b, n, c)) > 0 &&
        Dot(Sub(h, a), TowardsInside(a, c, n, b)) > 0 &&
        Dot(Sub(h, b), TowardsInside(b, c, n, a)) > 0) {
      best = t;
      hit = i;
    }
  }
  // No face was met: the answer is -1 and *face keeps its old value. Real hits are never negative,
  // so callers test for below 0.
  if (hit < 0) return -1;
  if (face) *face = hit;
  return best;
}

namespace {

const ParamDef kDropDefs[] = {
    {13, 256, "mesh", "msh", "Mesh", "0", "Project trackers onto this mesh", "DropOnMesh Phase"},
    {7, 257, "fill", "", "Fill gaps", "0", "Spline to fill gaps with missing data",
     "DropOnMesh Phase"},
};

constexpr const char* kSeedGroup = "SeedFromMesh Phase";
const ParamDef kSeedDefs[] = {
    {13, 256, "mesh", "msh", "Mesh", "0", "Project trackers onto this mesh", kSeedGroup},
    {4, 257, "frame", "0 2000000000", "Drop-on Frame", "0",
     "Frame on which the trackers are projected onto the mesh", kSeedGroup},
    {10, -1, "getf", "0", "Set frame", "", "Store the current frame# as the drop-on frame",
     kSeedGroup},
    {7, 258, "peg", "", "Make pegged", "0", "Mark seeded trackers as pegged", kSeedGroup},
    {7, 259, "solved", "", "Make solved", "0", "Mark seeded trackers as solved also", kSeedGroup},
};

// kFill and kFrame share number 1 because they belong to different kinds.
enum { kMesh = 0, kFill = 1, kFrame = 1, kPeg = 2, kSolved = 3 };
constexpr int kFromSeedPoints = 4;

// What both kinds share: the checks before any frame, the rays and the
// hits.
class MeshDropKind : public KindPhase {
 public:
  using KindPhase::KindPhase;

 protected:
  // Returns 0 so that a check can report and leave Compute in one statement.
  int Fail(const char* message) {
    SolverLogAppend(Qi(), message);
    return 0;
  }
  // The mesh, the input's selection, their object and its shot's range;
  // clears the visited trackers' per-frame positions when asked. 0 after a
  // failure's message.
  int Prepare(bool clearFramePositions) {
    mesh = GetParamMesh(kMesh);
    if (mesh < 0) return Fail("No mesh to drop trackers onto");
    // The list is a member and still holds the trackers of an earlier run.
    trackers.Clear();
    for (int i = 0, n = input->SelectedCount(); i < n; ++i) {
      const int t = input->GetSelected(i);
      if (t >= 0) trackers.Add(t);
    }
    if (trackers.Count() == 0) return Fail("No selected trackers to drop onto the mesh");
    const int owner = scene->GetInt(A_TRACKER, trackers[0], TrkF::Owner);
    for (int t : trackers) {
      if (clearFramePositions) ClearFramePos3D(&t);
      if (scene->GetInt(A_TRACKER, t, TrkF::Owner) != owner)
        return Fail("Selected trackers to drop must all be on the same object");
    }
    // The frame range comes from the shot of the trackers' object, the aspect below from the shot
    // of its camera.
    const int shot = scene->GetInt(A_OBJ, owner, ObjF::Shot);
    first = GetShotStart(shot);
    last = GetShotStop(shot);
    camera = CameraOf(ObjRef{owner});
    aspect =
        scene->GetDouble(A_SHOT, scene->GetInt(A_OBJ, camera.row, ObjF::Shot), ShotF::ImageAspect);
    return 1;
  }
  // The hit of tracker t's ray on frame f, false when it is not tracked
  // there or the ray misses.
  bool Drop(const MeshSnapshot& snap, int t, int f, Vector* hit) {
    QilI* qi = Qi();
    // Without a valid 2-D position on this frame there is no ray to cast.
    if ((qi->GetKeyFlags(t, f) & kTrkValid) == 0) return false;
    Transform c{};
    int keyType = 0;
    GetPoseSolvedElseSeed(&camera, f, &c, &keyType);
    double fov = 0, u = 0, v = 0;
    GetFOV(&camera, f, &fov);
    qi->GetPos2DRaw(t, f, &u, &v, false);
    // The field of view is in radians and spans the image's width, so u = 1 is the right edge.
    const double tn = std::tan(fov / 2);
    // The camera looks along its negative z axis and v grows downwards, hence both minus signs.
    // With a field of view of 90 degrees and aspect 2, u = 1 and v = 1 give (1, -0.5, -1). An
    // aspect of 0 counts as 1.
    Vector e{u * tn, -v * tn / (aspect != 0 ? aspect : 1), -1};
    // At unit length the t that NearestMeshHit returns is the distance in the world.
    const double len = std::sqrt(Dot(e, e));
    e = Vector{e.x / len, e.y / len, e.z / len};
    const Vector d = TimesRotation(e, c), o = PositionOf(c);
    const double best = NearestMeshHit(snap, o, d);
    if (best < 0) return false;
    *hit = Vector{o.x + best * d.x, o.y + best * d.y, o.z + best * d.z};
    return true;
  }

  // Working values that Prepare sets anew for each Compute; Drop and the frame loops are
  // meaningful only after it has returned 1.
  int mesh = -1, first = 0, last = -1;
  Tab<int> trackers;
  ObjRef camera{-1};
  double aspect = 1;
};

class DropOnMeshPhase : public MeshDropKind {
 public:
  using MeshDropKind::MeshDropKind;
  int GetKind() override { return 29; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kDropDefs, out); }
  void InitParams() override {
    StartInit();
    // A new phase has no mesh, and Prepare refuses to run until one is chosen.
    const int none = -1;
    SetParamMesh(kMesh, &none);
    SetParamInt(kFill, 1);
  }
  // Rows from before the gap fill fill their gaps.
  int UpgradeParams() override {
    if (ParamCount() > 1) return 0;
    SetParamInt(kFill, 1);
    return 1;
  }
  int Compute() override {
    // The old per-frame positions are cleared so that a frame without a hit stays empty instead of
    // keeping an earlier result.
    if (!Prepare(true)) return 0;
    MeshSnapshot snap;
    for (int f = first; f <= last; ++f) {
      // Built again for each frame because the mesh may ride on a moving parent, but shared by all
      // trackers of that frame.
      BuildMeshSnapshot(this, mesh, f, &snap);
      for (int t : trackers) {
        Vector hit;
        if (Drop(snap, t, f, &hit)) SetFramePos3D(&t, f, &hit, 2);
      }
    }
    const Vector origin{0, 0, 0};
    for (int t : trackers) {
      // The gaps can be filled only when every frame has been tried, so this cannot move into the
      // loop above.
      if (ParamOr(kFill, 0) != 0) SmoothTrackerFramePos(&t);
      SetSolvedPos3D(&t, &origin, 2);
    }
    return 1;
  }
};

class SeedFromMeshPhase : public MeshDropKind {
 public:
  using MeshDropKind::MeshDropKind;
  int GetKind() override { return 36; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kSeedDefs, out); }
  void InitParams() override {
    StartInit();
    const int none = -1;
    SetParamMesh(kMesh, &none);
    SetParamInt(kFrame, Qi()->currentFrame);
    SetParamInt(kPeg, 0);
    SetParamInt(kSolved, 0);
  }
  void OnParamButton(int) override { SetFrameFromCurrent(kFrame); }
  // These answers depend on the selection alone: a selected tracker counts as a seed even when its
  // ray misses the mesh.
  int IsSeed(const int* t) override { return input->IsSelected(t) ? 1 : input->IsSeed(t); }
  int GetTrackerLockBits(const int* t) override {
    return ParamOr(kPeg, 0) != 0 && input->IsSelected(t) ? 1 : input->GetTrackerLockBits(t);
  }
  int GetSolveMode(const ObjRef* o) override {
    // One tracker is enough to find the object, since Prepare insists that all selected ones share
    // it. Other objects keep the input's mode.
    const int t = input->SelectedCount() > 0 ? input->GetSelected(0) : -1;
    if (t >= 0 && scene->GetInt(A_TRACKER, t, TrkF::Owner) == o->row) return kFromSeedPoints;
    return input->GetSolveMode(o);
  }
  int Compute() override {
    if (!Prepare(false)) return 0;
    const int f = GetParamInt(kFrame);
    // Both ends of the shot are allowed. The test needs the range that Prepare has just read.
    if (f < first || f > last) return Fail("Selected frame is not in the range of the shot");
    MeshSnapshot snap;
    BuildMeshSnapshot(this, mesh, f, &snap);
    const bool solved = ParamOr(kSolved, 0) != 0;
    for (int t : trackers) {
      Vector hit;
      // A tracker that misses keeps its position and locks, and the others go on; the phase still
      // succeeds.
      if (!Drop(snap, t, f, &hit)) continue;
      SetLockPos(&t, &hit);
      SetAxisLocks(&t, 7);
      if (solved) SetSolvedPos3D(&t, &hit, 1);
    }
    return 1;
  }
};

}  // namespace

Phase* MakeDropOnMeshPhase(QilScene* scene, int row) { return new DropOnMeshPhase(scene, row); }
Phase* MakeSeedFromMeshPhase(QilScene* scene, int row) { return new SeedFromMeshPhase(scene, row); }

void MeshKindTables(KindTablePush push) {
  // Counts of table rows, not of parameters: the second table has five rows because of its button,
  // for four parameters.
  push(KindTable{"droponmesh_phase", kDropDefs, 2});
  push(KindTable{"seedfrommesh_phase", kSeedDefs, 5});
}
