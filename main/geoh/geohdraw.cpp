/*
 * Turns scene rows into arrays ready for drawing, makes no GL calls and keeps no state between
 * calls. For a mesh, GeoHMeshStates takes the look settings and front-face marks and fills
 * visibility and float colours, from either the weight ramp or the tree walk of ColorGeoHVertices;
 * PackGeoHColors then turns that state into bytes. For an object, GeoHObjectBones gathers the
 * world frames, sizes the diamonds and builds the lines. Lines are appended, so the caller's
 * vector must be empty if it is to hold one object alone.
 */
#include "geoh/geohdraw.h"

#include <cmath>

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"

#include <memory>

using namespace geoh;

namespace {

void Rgb(float* c, float r, float g, float b) { c[0] = r, c[1] = g, c[2] = b; }

// The weights of o aligned with its vertex list; empty when it keeps none
// or the lengths disagree (then every weight counts as 1).
std::vector<float> WeightsAligned(Scene* s, int o, int nv) {
  std::vector<float> w;
  if (nv == 0 || ListCount(s, A_OBJ, o, ObjF::GeoHWeights) != nv) return w;
  w.resize(nv);
  for (int i = 0; i < nv; ++i) s->Get(DT_FLOAT, &w[i], 4, A_OBJ, o, ObjF::GeoHWeights, i);
  return w;
}

// Red sits in the low byte and the fourth byte is ignored: 0x0000FF80 gives red 0.502, green 1,
// blue 0.
void WordRgb(uint32_t word, float* c) {
  c[0] = (word & 0xff) / 255.0f, c[1] = (word >> 8 & 0xff) / 255.0f, c[2] = (word >> 16 & 0xff) / 255.0f;
}

double Dist(const Transform& a, const Transform& b) {
  return std::sqrt((a.m[9] - b.m[9]) * (a.m[9] - b.m[9]) + (a.m[10] - b.m[10]) * (a.m[10] - b.m[10]) +
                   (a.m[11] - b.m[11]) * (a.m[11] - b.m[11]));
}

// A bone one unit long along z: root at 0, a four-point ring at 0.3, tip at 1. Scaled to length
// 10, it is widest 3 from its root, 1 to each side.
const float kBone[6][3] = {{0, 0, 0}, {0.1f, 0, 0.3f}, {0, 0.1f, 0.3f}, {-0.1f, 0, 0.3f}, {0, -0.1f, 0.3f}, {0, 0, 1}};
const int kBoneTris[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}};
// An octahedron of half-width 0.5 with point 6 at its centre. The 16 triangles form four
// tetrahedra that meet there, so inner edges show too.
const float kDiamond[7][3] = {{0, 0, 0.5f}, {0.5f, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0, 0}, {0, -0.5f, 0}, {0, 0, -0.5f}, {0, 0, 0}};
const int kDiamondTris[16][3] = {{0, 6, 1}, {0, 1, 2}, {0, 2, 6}, {1, 6, 2}, {0, 4, 6}, {0, 3, 4}, {0, 6, 3}, {4, 3, 6},
                                 {1, 6, 4}, {1, 4, 5}, {4, 6, 5}, {1, 5, 6}, {6, 2, 3}, {6, 3, 5}, {6, 5, 2}, {3, 2, 5}};

// The model's triangle edges through axes x, y, z (rows) scaled by k from
// origin o.
template <size_t NV, size_t NT>
void Model(const float (&v)[NV][3], const int (&t)[NT][3], const double* x, const double* y, const double* z,
           const double* o, double k, std::vector<double>* out) {
  auto put = [&](int i) {
    for (int a = 0; a < 3; ++a) out->push_back(o[a] + k * (v[i][0] * x[a] + v[i][1] * y[a] + v[i][2] * z[a]));
  };
  // An edge shared by two triangles is emitted twice: a bone yields 8 × 3 = 24 segments, or 144
  // doubles.
  for (const auto& tri : t)
    for (int e = 0; e < 3; ++e) put(tri[e]), put(tri[(e + 1) % 3]);
}

}  // namespace

void GeoHWeightColor(float w, bool weighted, bool isolateRgb, float rgb[3]) {
  if (!isolateRgb) return weighted ? Rgb(rgb, w, w, w) : Rgb(rgb, 1, 1, 1);
  if (!weighted || w >= 1) return Rgb(rgb, 1, 0, 0);
  // Green falls from 0.7 to 0 over this band, so 0.875 gives (0.8, 0.35, 0). The bands below join
  // without a jump: at 0.75 both sides give (0.8, 0.7, 0).
  if (w >= 0.75f) return Rgb(rgb, 0.8f, 0.7f * (1 - 4 * (w - 0.75f)), 0);
  if (w >= 0.5f) return Rgb(rgb, 3.2f * (w - 0.5f), 0.7f, 0);
  if (w >= 0.25f) return Rgb(rgb, 0, 0.7f, 0.8f * (1 - 4 * (w - 0.25f)));
  Rgb(rgb, 0, 2.8f * w, 0.8f);
}

// Walks the tree depth first with an explicit stack, parents before children. The order matters
// because a weight of exactly 1 replaces the vertex's colour while other weights add to it. An
// object whose lists do not match the mesh is not coloured, but its children are still visited.
void ColorGeoHVertices(QilI* s, int mesh, int h, float* rgb, int selected, uint32_t selectedColor) {
  std::vector<std::pair<int, int>> todo{{h, 0}};
  const int count = ListCount(s, A_MESH, mesh, MeshF::Vertices);
  while (!todo.empty()) {
    const auto [o, depth] = todo.back();
    todo.pop_back();
    if (s->GeoHMeshMatches(ObjRef{o}, mesh)) {
      float c[3];
      WordRgb(o == selected ? selectedColor : static_cast<uint32_t>(IntOr(s, 0, A_OBJ, o, ObjF::Color)), c);
      const int nv = ListCount(s, A_OBJ, o, ObjF::GeoHVertices);
      const std::vector<float> w = WeightsAligned(s, o, nv);
      for (int i = 0; i < nv; ++i) {
        const int v = IntAt(s, A_OBJ, o, ObjF::GeoHVertices, i);
        if (v < 0 || v >= count) continue;
        float* p = rgb + 3 * static_cast<size_t>(v);
        // On a vertex holding red (1, 0, 0), a blue child of weight 0.5 gives (1, 0, 0.5), while
        // weight 1 gives plain blue (0, 0, 1).
        if (w.empty() || w[i] == 1)
          Rgb(p, c[0], c[1], c[2]);
        else
          for (int k = 0; k < 3; ++k) p[k] += w[i] * c[k];
      }
    }
    // The depth limit also ends the walk when child links form a loop.
    if (depth >= kGeoHMaxDepth) continue;
    std::vector<int> kids;
    ForEachGeoHChild(s, o, [&](int c) {
      int holder = -1;
      if (IntOr(s, 0, A_OBJ, c, ObjF::SolverMode) == kGeoHSolverMode && s->FindGeoHMesh(ObjRef{c}, &holder) == mesh)
        kids.push_back(c);
    });
    // Pushed in reverse so that the first child is popped first, with its whole subtree coloured
    // before the next child.
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) todo.push_back({*k, depth + 1});
  }
}

int SelectedGeoHObject(QilI* s, int mesh) {
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item || item->GetKind() != KIND_OBJECT) return -1;
  const ObjRef o = item->GetObject();
  if (o.row < 0 || o.row >= s->GetSafeCount(A_OBJ)) return -1;
  if (IntOr(s, 0, A_OBJ, o.row, ObjF::SolverMode) != kGeoHSolverMode && ListCount(s, A_OBJ, o.row, ObjF::GeoHChildren) == 0)
    return -1;
  int holder = -1;
  if (s->FindGeoHMesh(o, &holder) != mesh || !s->GeoHMeshMatches(o, mesh)) return -1;
  return o.row;
}

// Visibility is settled first, from faces, loose vertices and then the selection, which can only
// add to it. Colours follow in one of two ways: the selected object's isolated weights, or the
// whole tree under root.
void GeoHMeshStates(QilI* s, int mesh, int root, const GeoHMeshLook& look, const std::vector<uint8_t>& front,
                    GeoHMeshState* out) {
  const int nv = ListCount(s, A_MESH, mesh, MeshF::Vertices), nf = ListCount(s, A_MESH, mesh, MeshF::Faces);
  out->faceDrawn.assign(nf, 0);
  out->vertexVisible.assign(nv, 0);
  out->vertexSelected.assign(nv, 0);
  out->rgb.assign(3 * static_cast<size_t>(nv), 0.0f);
  std::vector<uint8_t> onFace(nv, 0);
  auto corners = [&](int f, Face* face) {
    s->Get(DT_FACE, face, sizeof *face, A_MESH, mesh, MeshF::Faces, f);
    for (int k = 0; k < 3; ++k)
      if (face->v[k] < 0 || face->v[k] >= nv) return false;
    return true;
  };
  auto draw = [&](int f, const Face& face) {
    out->faceDrawn[f] = 1;
    for (int k = 0; k < 3; ++k) out->vertexVisible[face.v[k]] = 1;
  };
  for (int f = 0; f < nf; ++f) {
    Face face;
    if (!corners(f, &face)) continue;
    for (int k = 0; k < 3; ++k) onFace[face.v[k]] = 1;
    if (look.backFace || (f < static_cast<int>(front.size()) && front[f])) draw(f, face);
  }
  for (int v = 0; v < nv; ++v)
    if (look.backFace || look.showVertices || !onFace[v]) out->vertexVisible[v] = 1;
  const int sel = look.selected;
  std::vector<int> selVertices;
  std::vector<float> selWeights;
  if (sel >= 0) {
    const int n = ListCount(s, A_OBJ, sel, ObjF::GeoHVertices);
    selWeights = WeightsAligned(s, sel, n);
    for (int i = 0; i < n; ++i) {
      const int v = IntAt(s, A_OBJ, sel, ObjF::GeoHVertices, i);
      selVertices.push_back(v);
      if (v >= 0 && v < nv) out->vertexSelected[v] = out->vertexVisible[v] = 1;
    }
    for (int i = 0, n2 = ListCount(s, A_OBJ, sel, ObjF::GeoHFaces); i < n2; ++i) {
      Face face;
      const int f = IntAt(s, A_OBJ, sel, ObjF::GeoHFaces, i);
      if (f >= 0 && f < nf && corners(f, &face)) draw(f, face);
    }
  }
  if (sel >= 0 && look.isolateLayer) {
    // Vertices outside the selection's list get this ground colour. In the ramp it is blue 0.5,
    // distinct from listed vertices of weight 0, which get blue 0.8; in grey both are black.
    for (int v = 0; v < nv; ++v) Rgb(&out->rgb[3 * v], 0, 0, look.isolateRgb ? 0.5f : 0);
    if (s->GeoHMeshMatches(ObjRef{sel}, mesh))
      for (size_t i = 0; i < selVertices.size(); ++i) {
        const int v = selVertices[i];
        if (v < 0 || v >= nv) continue;
        GeoHWeightColor(selWeights.empty() ? 1 : selWeights[i], !selWeights.empty(), look.isolateRgb, &out->rgb[3 * v]);
      }
    return;
  }
  if (root >= 0 && root < s->GetSafeCount(A_OBJ)) {
    ColorGeoHVertices(s, mesh, root, out->rgb.data(), sel, look.selectedColor);
    // Dimming must follow the tree colours, since it scales what is already there: 1 becomes 0.35.
    for (int i = 0, n = ListCount(s, A_OBJ, root, ObjF::GeoHDontTrack); i < n; ++i) {
      const int v = IntAt(s, A_OBJ, root, ObjF::GeoHDontTrack, i);
      if (v >= 0 && v < nv)
        for (int k = 0; k < 3; ++k) out->rgb[3 * v + k] *= 0.35f;
    }
  }
}

void PackGeoHColors(const GeoHMeshState& state, double opacity, std::vector<uint8_t>* rgba) {
  const size_t nv = state.vertexVisible.size();
  rgba->assign(4 * nv, 0);
  // Opacity 0.5 gives rint(127.5) = 128 under the default rounding to even. At opacity 1 the byte
  // stays 0, so a reader must not use it as alpha.
  const uint8_t alpha = opacity < 1 ? static_cast<uint8_t>(static_cast<int>(std::rint(opacity * 255)) & 0xff) : 0;
  for (size_t v = 0; v < nv; ++v) {
    if (!state.vertexVisible[v]) continue;
    for (int k = 0; k < 3; ++k)
      (*rgba)[4 * v + k] = static_cast<uint8_t>(static_cast<int>(std::rint(state.rgb[3 * v + k] * 255)) & 0xff);
    (*rgba)[4 * v + 3] = alpha;
  }
}

// The parent's distance counts only for an object that has children; without any, the default is
// used even when there is a parent. A parent 10 away gives 2; with no parent, children 2 and 4
// away give 3.
double GeoHEndSize(const Transform& frame, const Transform* parent, const std::vector<Transform>& children,
                   double defaultSize) {
  if (children.empty()) return defaultSize;
  if (parent) return 0.2 * Dist(frame, *parent);
  double sum = 0;
  for (const Transform& c : children) sum += Dist(frame, c);
  const double mean = sum / static_cast<double>(children.size());
  return mean != 0 ? mean : defaultSize;
}

void GeoHBoneSegments(const Transform& frame, const Transform* parent, const std::vector<Transform>& children,
                      double endSize, std::vector<double>* out) {
  (void)parent;
  const double* o = &frame.m[9];
  const double *ox = &frame.m[0], *oy = &frame.m[3], *oz = &frame.m[6];
  if (children.empty()) return Model(kDiamond, kDiamondTris, ox, oy, oz, o, endSize, out);
  for (const Transform& c : children) {
    double d[3] = {c.m[9] - o[0], c.m[10] - o[1], c.m[11] - o[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A child on the object's own origin gives no direction and would divide by zero below.
    if (len == 0) {
      Model(kDiamond, kDiamondTris, ox, oy, oz, o, endSize, out);
      continue;
    }
    double z[3] = {d[0] / len, d[1] / len, d[2] / len};
    // Gram–Schmidt from whichever object axis is less parallel to the bone.
    const double px = std::fabs(ox[0] * z[0] + ox[1] * z[1] + ox[2] * z[2]);
    const double py = std::fabs(oy[0] * z[0] + oy[1] * z[1] + oy[2] * z[2]);
    // For a bone along the object's x axis px is 1 and py is 0, so y is taken; x would leave
    // nothing once its part along the bone is removed.
    const double* a = px <= py ? ox : oy;
    const double dot = a[0] * z[0] + a[1] * z[1] + a[2] * z[2];
    double x[3] = {a[0] - dot * z[0], a[1] - dot * z[1], a[2] - dot * z[2]};
    const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    if (xl == 0) continue;  // a degenerate frame: no axis to build from
    for (double& v : x) v /= xl;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    // Scaling by len puts the model's tip on the child's origin.
    Model(kBone, kBoneTris, x, y, z, o, len, out);
  }
}

// Modes 1 and 2 share x and y and differ only in the sign of z: x × y is (0, -1, 0), which mode 1
// uses and mode 2 negates. A refused mode leaves the outputs untouched.
bool GeoHHandleAxes(int axisMode, double x[3], double y[3], double z[3]) {
  if (axisMode < 0 || axisMode > 2) return false;
  const double X[3] = {1, 0, 0}, Y0[3] = {0, 1, 0}, Y1[3] = {0, 0, 1};
  const double Z0[3] = {0, 0, 1}, Z1[3] = {0, -1, 0}, Z2[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    x[i] = X[i];
    y[i] = axisMode == 0 ? Y0[i] : Y1[i];
    z[i] = axisMode == 0 ? Z0[i] : axisMode == 1 ? Z1[i] : Z2[i];
  }
  return true;
}

// Produces 3 axis lines and 12 arrowhead lines, 30 points in all, in an order DrawGeoHBones relies
// on for colours and picking.
void GeoHHandleSegments(int axisMode, double s, std::vector<double>* out) {
  double axes[3][3];
  if (!GeoHHandleAxes(axisMode, axes[0], axes[1], axes[2])) return;
  auto seg = [&](const double* a, const double* b) {
    out->insert(out->end(), a, a + 3);
    out->insert(out->end(), b, b + 3);
  };
  for (int a = 0; a < 3; ++a) {
    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i) lo[i] = -s * axes[a][i], hi[i] = s * axes[a][i];
    seg(lo, hi);
  }
  for (int a = 0; a < 3; ++a) {
    // The arrowhead lies in the plane of its axis and the next one. With s = 10 in mode 0 the +x
    // tip is (10, 0, 0) and its lines run back to (9, 1, 0) and (9, -1, 0).
    const double* side = axes[(a + 1) % 3];
    for (double sign : {1.0, -1.0}) {
      double end[3], back[2][3];
      for (int i = 0; i < 3; ++i) {
        end[i] = sign * s * axes[a][i];
        back[0][i] = end[i] - sign * 0.1 * s * axes[a][i] + 0.1 * s * side[i];
        back[1][i] = end[i] - sign * 0.1 * s * axes[a][i] - 0.1 * s * side[i];
      }
      seg(end, back[0]);
      seg(end, back[1]);
    }
  }
}

Transform GeoHDrawFrame(QilI* s, int object, int frame, bool editPivots) {
  Transform t = Identity();
  if (editPivots) {
    s->GetGeoHPivotWorld(ObjRef{object}, frame, &t);
  } else {
    OldTransformKey key{};
    s->GetObjPose(ObjRef{object}, frame, &key, kPathSolvedElseSeed);
    t = key.xform;
  }
  return t;
}

void GeoHObjectBones(QilI* s, int object, int frame, bool editPivots, double defaultSize, std::vector<double>* out) {
  const bool tracked = IntOr(s, 0, A_OBJ, object, ObjF::SolverMode) == kGeoHSolverMode;
  std::vector<Transform> children;
  // All frames come from the same function with the same editPivots, so that a bone never joins a
  // rest pivot to a posed one.
  ForEachGeoHChild(s, object, [&](int c) { children.push_back(GeoHDrawFrame(s, c, frame, editPivots)); });
  if (children.empty() && !tracked) return;
  const Transform self = GeoHDrawFrame(s, object, frame, editPivots);
  const int p = s->GetGeoHParentRow(ObjRef{object});
  Transform parent{};
  if (p >= 0) parent = GeoHDrawFrame(s, p, frame, editPivots);
  const double size = GeoHEndSize(self, p >= 0 ? &parent : nullptr, children, defaultSize);
  GeoHBoneSegments(self, p >= 0 ? &parent : nullptr, children, size, out);
}
