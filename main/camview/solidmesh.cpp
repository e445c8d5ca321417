// Solid mesh drawing: see the header.
#include "camview/solidmesh.h"
#include "scene/lightsolve.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "camview/camview.h"
#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "camview/meshvtx.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"

namespace {

constexpr int kSelectedMeshColour = 21;
constexpr unsigned kOutlineSolidMeshes = 1u << 20;

// Lowest bit first: i = 10 is bit 2 of byte 1.
inline bool BitSet(const uint8_t* bits, int i) { return bits[i >> 3] >> (i & 7) & 1; }

inline const float* Vtx3(const float* a, int i) { return a + 3 * static_cast<size_t>(i); }
inline const float* Vtx4(const float* a, int i) { return a + 4 * static_cast<size_t>(i); }

// Clamps before the cast, because converting a float outside the range of uint8_t is undefined.
// 300 gives 255 and -3 gives 0.
uint8_t ClampByte(float v) {
  float r = std::nearbyint(v);
  return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// Shown lights in camera space: directions rotated and normalised, positions
// transformed. A light fixed in time takes its stored vector; the others
// their position solved at the frame (or over the whole shot), else the
// stored vector.
void CollectLights(QilI* s, int frame, const Transform& worldToCam, SolidMeshWork* w) {
  for (int i = 0, n = s->GetCount(A_LIGHT); i < n; ++i) {
    Vector v;
    int kind = 0;
    // Skipped lights leave no gap: lights and lightKinds grow in step and hold shown lights only,
    // so an index into them is not a light's row.
    if (!ShownLightVector(s, i, frame, &v, &kind)) continue;
    const double* m = worldToCam.m;
    double c[3];
    for (int a = 0; a < 3; ++a) c[a] = v.x * m[a] + v.y * m[3 + a] + v.z * m[6 + a];
    // A direction takes no translation. One of zero length stays zero and lights nothing.
    if (kind == 1) {
      double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
      if (len > 0) c[0] /= len, c[1] /= len, c[2] /= len;
    } else {
      for (int a = 0; a < 3; ++a) c[a] += m[9 + a];
    }
    for (int a = 0; a < 3; ++a) w->lights.push_back(static_cast<float>(c[a]));
    // The fourth float is padding; ParallelCSFaceCheck steps through the lights by 4.
    w->lights.push_back(0);
    w->lightKinds.push_back(kind == 1 ? 1 : 0);
  }
}

}  // namespace

// False leaves v and kind untouched. FixedPos must hold a vector in every time mode, because it is
// the fallback when no position is solved.
bool ShownLightVector(QilI* s, int light, int frame, Vector* v, int* kind) {
  if (s->GetSafeType(A_LIGHT, light, LightF::Show) != DT_INT || !s->GetInt(A_LIGHT, light, LightF::Show))
    return false;
  if (s->GetSafeType(A_LIGHT, light, LightF::FixedPos) != DT_VECTOR) return false;
  const int mode = s->GetSafeType(A_LIGHT, light, LightF::TimeMode) == DT_INT
                       ? s->GetInt(A_LIGHT, light, LightF::TimeMode)
                       : 0;
  // Mode 2 never reaches the solver, thanks to the short circuit; mode 1 calls it with frame -1
  // and any other mode with the given frame.
  if (mode == 2 || !SolveLightPosition(s, light, mode == 1 ? -1 : frame, v))
    s->Get(DT_VECTOR, v, sizeof *v, A_LIGHT, light, LightF::FixedPos);
  const int k = s->GetSafeType(A_LIGHT, light, LightF::Kind) == DT_INT ? s->GetInt(A_LIGHT, light, LightF::Kind) : 0;
  *kind = k == 1 ? 1 : 0;
  return true;
}

// Red is the lowest byte. The preference colour is cut to 24 bits because callers put their own
// alpha in the top byte.
uint32_t SolidMeshLineColour(const SolidMeshSource& m) {
  return m.selected ? static_cast<uint32_t>(PrefColor(kSelectedMeshColour)) & 0xFFFFFF : m.displayColor;
}

// ---- tasks ----

void ParallelCSFaceCheck::Run(int first, int count, int) {
  // Works in camera space with the camera at the origin. Skipped faces get no colour written, so
  // readers of faceColors and packedColors must ask SolidFaceDrawn first.
  const bool shade = faceColors || packedColors;
  for (int i = first; i < first + count; ++i) {
    const Face& f = faces[i];
    // One hidden corner drops the whole face; it is not clipped.
    if (!BitSet(visBits, f.v[0]) || !BitSet(visBits, f.v[1]) || !BitSet(visBits, f.v[2])) continue;
    const float* p0 = Vtx4(camSpace, f.v[0]);
    const float* p1 = Vtx4(camSpace, f.v[1]);
    const float* p2 = Vtx4(camSpace, f.v[2]);
    float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    // The normal is e1 x e2, so the winding decides which side it leaves. invert flips it before
    // the facing test and so swaps front and back.
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    if (invert) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    float c[3];
    for (int a = 0; a < 3; ++a) c[a] = (p0[a] + p1[a] + p2[a]) * 0.33333334f;
    // d is negative when the normal points back at the camera: centre (0, 0, -5) with normal (0,
    // 0, 1) gives -5, a front face. Only the sign counts, so the root is left until a face is
    // known to be shaded. A degenerate face has n = 0 and d = 0, and passes as front.
    float d = c[0] * n[0] + c[1] * n[1] + c[2] * n[2];
    if (frontBits) {
      if (d > 0) continue;
      // Eight neighbouring faces share a byte and this is a plain read-modify-write, so two
      // workers must not run faces of the same byte at once. Bits are only set here, which needs
      // an array that starts zeroed.
      frontBits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
    } else if (d > 0) {
      // Both sides are drawn in this case, so a normal facing away is turned to the camera and the
      // back is shaded like a front.
      n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    }
    if (!shade) continue;
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0) n[0] /= len, n[1] /= len, n[2] /= len;
    float intensity = 0;
    if (lightCount > 0) {
      for (int l = 0; l < lightCount; ++l) {
        const float* lv = lights + 4 * l;
        float u[3] = {lv[0], lv[1], lv[2]};
        // A positional light needs its direction from the face centre; directions were normalised
        // in CollectLights.
        if (lightKinds[l] != 1) {
          u[0] -= c[0], u[1] -= c[1], u[2] -= c[2];
          float ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
          if (ul > 0) u[0] /= ul, u[1] /= ul, u[2] /= ul;
        }
        intensity += std::max(0.0f, n[0] * u[0] + n[1] * u[1] + n[2] * u[2]);
      }
      // The mean, not the sum: one light straight on and one behind the face give (1 + 0) / 2 =
      // 0.5, so an added light can darken a face.
      intensity /= static_cast<float>(lightCount);
    } else {
      float cl = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
      // Without lights the camera itself is the light. The intensity is the cosine between the
      // normal and the line to the camera: 1 for a face seen straight on, near 0 at a grazing
      // angle. It is not negative, as n faces the camera by now.
      intensity = cl > 0 ? -(n[0] * c[0] + n[1] * c[1] + n[2] * c[2]) / cl : 0.0f;
    }
    if (faceColors) {
      float* o = faceColors + 4 * static_cast<size_t>(i);
      for (int a = 0; a < 3; ++a) o[a] = intensity * base[a];
      o[3] = 0;
    }
    if (packedColors) {
      // top is already shifted into the high byte, and red goes lowest. With base 1, an intensity
      // of 0.5 gives 127.5, which rounds to 128 in the default rounding mode.
      packedColors[i] = top | ClampByte(intensity * base[0] * 255.0f) |
                        static_cast<uint32_t>(ClampByte(intensity * base[1] * 255.0f)) << 8 |
                        static_cast<uint32_t>(ClampByte(intensity * base[2] * 255.0f)) << 16;
    }
  }
}

bool SolidFaceDrawn(const Face& f, int i, const uint8_t* frontBits, const uint8_t* visBits) {
  // These bits already include the visibility of the corners, as ParallelCSFaceCheck sets one only
  // after that test; it must have run before. Without them both sides count and the corners alone
  // decide.
  if (frontBits) return BitSet(frontBits, i);
  return BitSet(visBits, f.v[0]) && BitSet(visBits, f.v[1]) && BitSet(visBits, f.v[2]);
}

void AppendFaceEdges(const Face& f, std::vector<uint32_t>* out) {
  for (int e = 0; e < 3; ++e) {
    // Flag bit e marks the edge from corner e to the next, wrapping round: flags 5 gives v0-v1 and
    // v2-v0.
    if (!(f.flags >> e & 1)) continue;
    out->push_back(static_cast<uint32_t>(f.v[e]));
    out->push_back(static_cast<uint32_t>(f.v[(e + 1) % 3]));
  }
}

void ParallelCSFragl::Run(int first, int count, int worker) {
  for (int i = first; i < first + count; ++i) {
    const Face& f = faces[i];
    if (!SolidFaceDrawn(f, i, frontBits, visBits)) continue;
    const float* q[3] = {Vtx3(projected, f.v[0]), Vtx3(projected, f.v[1]), Vtx3(projected, f.v[2])};
    // A triangle across the seam of a 360 degree image would smear over the whole picture. At a
    // seamWidth of 800, corners at x = 10, 985 and 990 lie 980 apart and the face is skipped. Zero
    // turns the test off.
    if (seamWidth != 0 && (std::fabs(q[0][0] - q[1][0]) > seamWidth ||
                           std::fabs(q[1][0] - q[2][0]) > seamWidth ||
                           std::fabs(q[2][0] - q[0][0]) > seamWidth))
      continue;
    FragVertex p[3];
    for (int a = 0; a < 3; ++a)
      p[a] = FragVertex{static_cast<int32_t>(std::nearbyint(q[a][0])),
                        static_cast<int32_t>(std::nearbyint(q[a][1])), q[a][2]};
    // Bit 0 of flags fills the face, bit 1 draws its marked edges.
    if (flags & 1) renderer->EmitTriangle(p, packedColors[i], FRAG_NORMAL, worker);
    if ((flags & 2) && (f.flags & 7)) {
      renderer->DepthScale(worker) = 0.999f;
      for (int e = 0; e < 3; ++e)
        if (f.flags >> e & 1) renderer->EmitLine(p[e], p[(e + 1) % 3], edgeColor, FRAG_NORMAL, worker);
      // Put back for this worker, or the fill of its next face would be emitted with the edge
      // scale.
      renderer->DepthScale(worker) = 1.0f;
    }
  }
}

void ParallelCSVtxFragl::Run(int first, int count, int worker) {
  for (int i = first; i < first + count; ++i) {
    if (!BitSet(visBits, i)) continue;
    const float* q = Vtx3(projected, i);
    uint32_t c = constantColor;
    if (vertexColors) {
      const uint8_t* vc = vertexColors + 4 * static_cast<size_t>(i);
      // The vertex colour replaces the lower three bytes only; the top byte still comes from
      // constantColor.
      c = (constantColor & 0xFF000000u) | vc[0] | static_cast<uint32_t>(vc[1]) << 8 |
          static_cast<uint32_t>(vc[2]) << 16;
    }
    renderer->EmitPoint(FragVertex{static_cast<int32_t>(std::nearbyint(q[0])),
                                   static_cast<int32_t>(std::nearbyint(q[1])), q[2]},
                        pointSize, c, FRAG_NORMAL, worker);
  }
}

// ---- preparation ----

SolidMeshWork::~SolidMeshWork() {
  // The tasks and the GL vertex pointer only borrow these arrays, so the work must outlive them.
  // One work serves one projection: another would overwrite the pointers and append the lights a
  // second time.
  MeshFree(projected);
  MeshFree(visBits);
  MeshFree(camSpace);
  MeshFree(frontBits);
  MeshFree(faceColors);
  MeshFree(packedColors);
}

bool PrepareSolidMesh(QilI* s, int meshRow, int frame, Map3D* map, int colours, uint32_t topByte,
                      bool withLights, SolidMeshWork* w) {
  if (!LoadSolidMesh(s, meshRow, frame, &w->mesh)) return false;
  return ProjectSolidMesh(s, frame, map, colours, topByte, withLights, w);
}

// Needs w->mesh loaded, which PrepareSolidMesh does first.
bool ProjectSolidMesh(QilI* s, int frame, Map3D* map, int colours, uint32_t topByte,
                      bool withLights, SolidMeshWork* w) {
  // The vertex pass comes first because the face check reads the visBits and camSpace it fills.
  // The check also points into the light vectors, which must not grow until it has run.
  if (!ProjectSolidMeshVertices(s, frame, map, colours, withLights, w)) return false;
  const SolidMeshSource& m = w->mesh;
  ParallelCSFaceCheck check;
  // Red is the low byte: 0x0000FF gives base (1, 0, 0).
  check.base[0] = static_cast<float>(w->baseColor & 255) / 255.0f;
  check.base[1] = static_cast<float>(w->baseColor >> 8 & 255) / 255.0f;
  check.base[2] = static_cast<float>(w->baseColor >> 16 & 255) / 255.0f;
  check.faces = m.faces;
  check.visBits = w->visBits;
  check.lightCount = static_cast<int>(w->lightKinds.size());
  check.lights = w->lights.data();
  check.lightKinds = w->lightKinds.data();
  check.invert = m.invertNormal;
  check.top = topByte << 24;
  check.frontBits = w->frontBits;
  check.camSpace = w->camSpace;
  check.faceColors = w->faceColors;
  check.packedColors = w->packedColors;
  // With back faces shown and no colours wanted the face pass has nothing to write, and
  // SolidFaceDrawn manages with visBits.
  if (w->frontBits || colours != kSolidNoColour) RunMeshFaceTask(&check, m.faceCount, 8);
  return true;
}

bool ProjectSolidMeshVertices(QilI* s, int frame, Map3D* map, int colours, bool withLights,
                              SolidMeshWork* w) {
  // A null map or one without a camera gives false before anything is allocated.
  auto* camMap = dynamic_cast<Map3DCameraBase*>(map);
  if (!camMap) return false;
  const SolidMeshSource& m = w->mesh;
  ObjRef cam{-1};
  if (withLights) {
    // Set up without a mesh transform, V takes world positions to camera space, as the lights
    // need. This must come before the next Setup, which brings the mesh's own transform into V.
    map->Setup(nullptr, frame, &cam);
    CollectLights(s, frame, camMap->V, w);
  }
  cam = ObjRef{-1};
  map->Setup(&m.world, frame, &cam);
  w->cameraRow = cam.row;
  w->vr = map->Is360VR();
  w->baseColor = SolidMeshLineColour(m);

  const int nv = m.vertexCount, nf = m.faceCount;
  // Arrays are sized by capacity, not by count, and the bit arrays need a multiple of 8. A
  // capacity of 128 takes 16 bytes of visBits and 2048 bytes of camSpace, four floats a vertex.
  const int cv = MeshVertexCapacity(nv), cf = MeshVertexCapacity(nf);
  w->projected = static_cast<float*>(MeshAlloc(static_cast<size_t>(MeshVertexStride(w->vertexMode)) * cv));
  w->visBits = static_cast<uint8_t*>(MeshAlloc(static_cast<size_t>(cv) / 8));
  w->camSpace = static_cast<float*>(MeshAlloc(16 * static_cast<size_t>(cv)));
  // Made only when back faces are hidden. A null pointer here is what tells the face check and
  // SolidFaceDrawn to keep both sides.
  if (!m.backFace) w->frontBits = static_cast<uint8_t*>(MeshAlloc(static_cast<size_t>(cf) / 8));
  if (colours == kSolidFloatColour) w->faceColors = static_cast<float*>(MeshAlloc(16 * static_cast<size_t>(cf)));
  if (colours == kSolidPackedColour)
    w->packedColors = static_cast<uint32_t*>(MeshAlloc(4 * static_cast<size_t>(cf)));

  const double* verts = nv ? m.vertices.data() : nullptr;
  if (w->vr) {
    ParallelVRMeshVertex task;
    task.dverts = verts;
    task.xscale = static_cast<float>(map->GetScaleX());
    task.yscale = static_cast<float>(map->GetScaleY());
    // The mapping puts pixel edge u at offset + scale * (u + 0.5).
    task.xoffset = static_cast<float>(map->GetOffsetX() + 0.5 * map->GetScaleX());
    task.yoffset = static_cast<float>(map->GetOffsetY() + 0.5 * map->GetScaleY());
    for (int i = 0; i < 12; ++i) task.xformD[i] = camMap->V.m[i];
    task.width = map->GetVRWidth();
    task.height = map->GetVRHeight();
    task.visBits = w->visBits;
    task.camSpace = w->camSpace;
    task.projected = w->projected;
    task.mode = w->vertexMode;
    RunMeshVertexTask(&task, nv);
  } else {
    const double iw = map->GetImageWidth(), ih = map->GetImageHeight();
    // Takes image coordinates of -1 to 1 to view pixels. An image width of 1000, a scale of 0.5
    // and an offset of 20 give scale 250 and offset 270, so -1 lands on 20 and 1 on 520.
    const float scale[2] = {static_cast<float>(map->GetScaleX() * iw / 2),
                            static_cast<float>(map->GetScaleY() * ih / 2)};
    const float offset[2] = {static_cast<float>(map->GetScaleX() * iw / 2 + map->GetOffsetX()),
                             static_cast<float>(map->GetScaleY() * ih / 2 + map->GetOffsetY())};
    LensParams lens;
    s->GetObjLens(cam, frame, &lens);
    double fov = 0;
    s->GetObjFOV(cam, frame, &fov);
    const MeshProjRecord proj = MakeMeshProjRecord(fov, camMap->aspect);
    // The direct task is given only the quadratic coefficient of the lens; any lens that needs
    // more goes through the map's engine.
    if (!MeshLensNeedsEngine(lens)) {
      ParallelCMeshVertex task(verts, nullptr, scale, offset, camMap->V, lens.quadratic,
                               camMap->aspect, map->GetNearClip(), camMap->anamorphic, proj,
                               w->visBits, w->camSpace, w->projected, w->vertexMode);
      RunCMeshVertexTask(&task, nv);
    } else {
      ParallelSLMeshVertex task(verts, nullptr, camMap->engine, scale, offset, camMap->f,
                                camMap->aspect, map->GetNearClip(), camMap->anamorphic,
                                camMap->V, proj, w->visBits, w->camSpace, w->projected,
                                w->vertexMode);
      RunSLMeshVertexTask(&task, nv);
    }
  }

  return true;
}

// ---- the software path ----

void DrawSolidMeshSoft(QilI* s, int meshRow, int frame, Map3D* map, FragRenderer* r,
                       uint32_t topByte) {
  SolidMeshWork w;
  if (!PrepareSolidMesh(s, meshRow, frame, map, kSolidPackedColour, topByte & 255, true, &w)) return;
  const SolidMeshSource& m = w.mesh;
  ParallelCSFragl fragl;
  fragl.renderer = r;
  fragl.faces = m.faces;
  fragl.frontBits = w.frontBits;
  fragl.packedColors = w.packedColors;
  fragl.projected = w.projected;
  fragl.visBits = w.visBits;
  fragl.flags = 1 | ((s->viewFlags & kOutlineSolidMeshes) ? 2 : 0);
  fragl.edgeColor = (m.displayColor & 0xFFFFFF) | 0xFF000000u;
  // Only a 360 degree view has a seam; 0 switches the test off for the others.
  fragl.seamWidth = w.vr ? 0.8f * static_cast<float>(r->Width()) : 0.0f;
  // Workers add through their own lists; a renderer made for fewer workers
  // than the pool has is filled on this thread alone.
  const bool pooled = r->ListSetCount() >= MeshWorkerCount();
  if (pooled) RunMeshFaceTask(&fragl, m.faceCount, 4);
  else fragl.Run(0, m.faceCount, 0);
  // The faces are rendered before any vertex is emitted, so the points go in as a second pass.
  r->RenderAll();
  if (!m.showVertices) return;
  ParallelCSVtxFragl vtx;
  vtx.renderer = r;
  // A selected mesh ignores its vertex colours, so its points show the selection colour held in
  // baseColor.
  vtx.vertexColors = m.selected ? nullptr : m.vertexColors;
  vtx.projected = w.projected;
  vtx.visBits = w.visBits;
  vtx.constantColor = (w.baseColor & 0xFFFFFF) | (topByte & 255) << 24;
  double size = s->GetDouble(A_SCENE, ScnF::PerspSmallVertexSize);
  vtx.pointSize = size == 0 ? 1 : static_cast<int>(size);
  if (pooled) RunMeshVertexTask(&vtx, m.vertexCount);
  else vtx.Run(0, m.vertexCount, 0);
  r->RenderAll();
}

// ---- the OpenGL path ----

void DrawSolidMeshGL(CamView* view, int meshRow, int frame, const SolidMeshGLStyle& style) {
  QilI* s = view->scene;
  Map3DCamView map(view);
  SolidMeshWork w;
  if (!PrepareSolidMesh(s, meshRow, frame, &map, kSolidFloatColour, 0, true, &w)) return;
  const SolidMeshSource& m = w.mesh;
  const double worldSize = w.cameraRow >= 0 ? s->GetDouble(A_OBJ, w.cameraRow, ObjF::WorldSize) : 1.0;
  double nearD = s->GetDouble(A_SCENE, ScnF::PerspNear);
  double farD = s->GetDouble(A_SCENE, ScnF::PerspFar);
  // A near or far distance of 0 means unset: the preference is relative and is scaled by the
  // camera's world size.
  if (nearD == 0) nearD = PrefDouble(PrefId::RelNearClip) * worldSize;
  if (farD == 0) farD = PrefDouble(PrefId::RelFarClip) * worldSize;
  // Keeps the divisor below above zero, also when either value is NaN-free but equal: near 5 and
  // far 5 make far 6.
  if (!(farD > nearD)) farD = nearD + 1;

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Maps depth z to (near - z) / (far - near) and leaves x and y alone. With near 1 and far 101,
  // depth 1 becomes 0, 51 becomes -0.5 and 101 becomes -1.
  const GLdouble depthMap[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1 / (farD - nearD), 0,
                                 0, 0, nearD / (farD - nearD), 1};
  glMultMatrixd(depthMap);
  const bool translucent = m.opacity < 1;
  const float alpha = translucent ? static_cast<float>(m.opacity) : 1.0f;
  if (translucent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Translucent faces are still tested against depth but do not write it, so they cannot hide
    // what is blended after them.
    glDepthMask(GL_FALSE);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Stride 0 reads projected as tightly packed float triples, the layout Vtx3 also expects.
  glVertexPointer(3, GL_FLOAT, 0, w.projected);

  for (int i = 0; i < m.faceCount; ++i) {
    const Face& f = m.faces[i];
    if (!SolidFaceDrawn(f, i, w.frontBits, w.visBits)) continue;
    const float* c = w.faceColors + 4 * static_cast<size_t>(i);
    glColor4f(c[0], c[1], c[2], alpha);
    const GLuint idx[3] = {static_cast<GLuint>(f.v[0]), static_cast<GLuint>(f.v[1]),
                           static_cast<GLuint>(f.v[2])};
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, idx);
  }

  const float base[3] = {static_cast<float>(w.baseColor & 255) / 255.0f,
                         static_cast<float>(w.baseColor >> 8 & 255) / 255.0f,
                         static_cast<float>(w.baseColor >> 16 & 255) / 255.0f};
  if (s->viewFlags & kOutlineSolidMeshes) {
    glColor4f(base[0], base[1], base[2], alpha);
    // Edges have the same depth as the faces just drawn and would fail GL_LESS.
    glDepthFunc(GL_LEQUAL);
    // Outlines are one step wider than the style's lines: width 3 gives 4, and 0, taken as 1,
    // gives 2. The plain width is put back afterwards.
    glLineWidth((style.lineWidth ? style.lineWidth + 1 : 2) * style.pixelScale);
    std::vector<uint32_t> edges;
    edges.reserve(4096);
    auto flush = [&edges] {
      if (!edges.empty())
        glDrawElements(GL_LINES, static_cast<GLsizei>(edges.size()), GL_UNSIGNED_INT, edges.data());
      edges.clear();
    };
    for (int i = 0; i < m.faceCount; ++i) {
      if (!SolidFaceDrawn(m.faces[i], i, w.frontBits, w.visBits)) continue;
      AppendFaceEdges(m.faces[i], &edges);
      // A face adds at most 6 indices, so the list peaks at 4090 + 6 = 4096 and never outgrows its
      // reserve.
      if (edges.size() > 4090) flush();
    }
    flush();
    glDepthFunc(GL_LESS);
    glLineWidth((style.lineWidth ? style.lineWidth : 1) * style.pixelScale);
  }

  if (m.showVertices) {
    double size = s->GetDouble(A_SCENE, ScnF::PerspSmallVertexSize);
    glPointSize(static_cast<float>(size == 0 ? 1 : size) * style.pixelScale);
    const bool perVertex = !m.selected && m.vertexColors;
    if (perVertex) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(3, GL_UNSIGNED_BYTE, 4, m.vertexColors);
    } else {
      glColor4f(base[0], base[1], base[2], alpha);
    }
    for (int i = 0; i < m.vertexCount;) {
      if (!BitSet(w.visBits, i)) {
        ++i;
        continue;
      }
      // Draws each run of visible vertices in one call: visibility 1, 1, 0, 1 gives a run of 2
      // from index 0 and a run of 1 from index 3.
      int j = i;
      while (j < m.vertexCount && BitSet(w.visBits, j)) ++j;
      glDrawArrays(GL_POINTS, i, j - i);
      i = j;
    }
    if (perVertex) glDisableClientState(GL_COLOR_ARRAY);
    glPointSize(style.pixelScale);
  }

  // Depth writes must come back on, or the meshes drawn next would leave no depth.
  if (translucent) {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
  glDisable(GL_DEPTH_TEST);
}

// ---- the solid-mesh pass ----

double SolidMeshOpacity(QilI* s, int mesh) {
  // An opacity that is not stored as a double counts as 1, which puts the mesh among the opaque
  // ones.
  return s->GetSafeType(A_MESH, mesh, MeshF::Opacity) == DT_DBL ? s->GetDouble(A_MESH, mesh, MeshF::Opacity) : 1;
}

// Opaque meshes come first, in table order, then the others as CompareMeshDistance ranks them.
// DrawSolidMeshGL writes no depth for translucent meshes, so an opaque mesh drawn after one could
// paint over it from behind.
void SolidMeshDrawOrder(QilI* s, int cameraRow, int frame, std::vector<int>* out) {
  out->clear();
  int root = cameraRow;
  // Climbs the Host links to the topmost object. A self-link or an invalid row ends the climb, and
  // guard ends it when the links form a ring: 3 objects allow at most 4 steps.
  for (int guard = s->GetCount(A_OBJ); guard >= 0 && root >= 0 && root < s->GetCount(A_OBJ); --guard) {
    int h = s->GetInt(A_OBJ, root, ObjF::Host);
    if (h == root || h < 0 || h >= s->GetCount(A_OBJ)) break;
    root = h;
  }
  OldTransformKey pose{};
  if (root >= 0) s->GetObjPose(ObjRef{root}, frame, &pose, kPathSolvedElseSeed);
  std::vector<MeshDistance> translucent;
  SolidMeshSource m;
  for (int i = 0, n = s->GetCount(A_MESH); i < n; ++i) {
    if (s->GetSafeType(A_MESH, i, MeshF::Show) != DT_INT || s->GetInt(A_MESH, i, MeshF::Show) != 1) continue;
    if (SolidMeshOpacity(s, i) == 1) {
      out->push_back(i);
      continue;
    }
    LoadSolidMesh(s, i, frame, &m);
    double d[3];
    // Compares the translations only, so the distance runs from the root object's position to the
    // mesh's origin, not to its nearest face.
    for (int a = 0; a < 3; ++a) d[a] = m.world.m[9 + a] - pose.xform.m[9 + a];
    translucent.push_back(MeshDistance{i, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])});
  }
  // A stable sort keeps equal distances in table order.
  std::stable_sort(translucent.begin(), translucent.end(), [](const MeshDistance& a, const MeshDistance& b) {
    return CompareMeshDistance(&a, &b) < 0;
  });
  for (const MeshDistance& t : translucent) out->push_back(t.mesh);
}

void DrawSolidMeshesGL(CamView* view, int frame, const SolidMeshGLStyle& style) {
  std::vector<int> order;
  SolidMeshDrawOrder(view->scene, view->objRow, frame, &order);
  for (int mesh : order) DrawSolidMeshGL(view, mesh, frame, style);
}
