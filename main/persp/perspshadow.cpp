// Shadows of the perspective view: see the header.
#define GL_GLEXT_PROTOTYPES 1
#include "persp/perspshadow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "persp/permeshbuf.h"
#include "persp/permeshentry.h"
#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/qili.h"
#include "ui/oglerrlog.h"

namespace {

// Three unit rows: two across the light and, last, the axis pointing from the scene up towards it.
// The light shines against the third row.
constexpr double kBuiltInRows[9] = {0.19611613513818402,  0.9805806756909201,  0,
                                    0.8735706972682654,   -0.17471413945365305, 0.454256762579498,
                                    -0.44543540318737396, 0.0890870806374748,  0.8908708063747479};

int IntOr(QilI* s, int table, int row, int field, int def) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}
double DoubleOr(QilI* s, int table, int row, int field, double def) {
  return s->GetSafeType(table, row, field) == DT_DBL ? s->GetDouble(table, row, field) : def;
}

// The number is a fixed label given by the caller for the log text, not the position of the call
// in the source.
void Check(const char* call, int line) {
  std::string tag = std::string("on ") + call + " at Main/pershado line " + std::to_string(line);
  CheckOpenGLError(tag.c_str());
}

bool Shown(QilI* s, int mesh) { return IntOr(s, A_MESH, mesh, MeshF::Show, 1) != 0; }
int ShadowBits(QilI* s, int mesh) { return IntOr(s, A_MESH, mesh, MeshF::Shadow, 0); }

// 4 x 4 row-major products for the light matrices.
using M4 = std::array<double, 16>;
// With column vectors the right-hand factor acts first: Mul(a, b) applies b, then a.
M4 Mul(const M4& a, const M4& b) {
  M4 c{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) c[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return c;
}
// A transform (p R + t) as the matrix acting on column vectors.
M4 FromTransform(const Transform& t) {
  // The transform's rows become columns here, and its position m[9] to m[11] moves to the last
  // column.
  const double* m = t.m;
  return {m[0], m[3], m[6], m[9], m[1], m[4], m[7], m[10], m[2], m[5], m[8], m[11], 0, 0, 0, 1};
}
// GL stores matrices by columns, so the transform's rows go in unchanged, each padded to four
// values.
void ToGL(const Transform& t, float out[16]) {
  const double* m = t.m;
  const float g[16] = {float(m[0]), float(m[1]), float(m[2]), 0, float(m[3]),  float(m[4]),  float(m[5]),  0,
                       float(m[6]), float(m[7]), float(m[8]), 0, float(m[9]), float(m[10]), float(m[11]), 1};
  std::copy(g, g + 16, out);
}

void Normalize(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
}
void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
// Rows r, u, a from the axis a.
void FrameFromAxis(const double a[3], double rows[9]) {
  // Expects a unit axis and gives a right-handed frame with r horizontal. For a vertical axis the
  // product with z vanishes, so x is used: the axis (0, 0, 1) gives r = (0, -1, 0) and u = (1, 0,
  // 0).
  double r[3], u[3];
  const double up[3] = {0, 0, 1}, side[3] = {1, 0, 0};
  Cross(up, a, r);
  if (r[0] * r[0] + r[1] * r[1] + r[2] * r[2] < 1e-24) Cross(side, a, r);  // straight above or below
  Normalize(r);
  Cross(a, r, u);
  for (int k = 0; k < 3; ++k) rows[k] = r[k], rows[3 + k] = u[k], rows[6 + k] = a[k];
}

// The receiver's (scaled) box corners in object space.
void ReceiverBox(QilI* s, int mesh, int frame, double lo[3], double hi[3]) {
  PerspMeshEntry e;
  e.Load(s, mesh, frame);
  for (int k = 0; k < 3; ++k) {
    // A negative scale swaps the ends, hence the min and max: low -1 and high 3 scaled by -2
    // become 2 and -6, stored as -6 to 2.
    const double a = e.src.boxLow[k] * e.src.scale[k], b = e.src.boxHigh[k] * e.src.scale[k];
    lo[k] = std::min(a, b), hi[k] = std::max(a, b);
  }
  // A box shrunk to a single point carries no extent, so the box of the solid mesh cache is asked
  // for instead.
  if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]) SolidMeshCacheBox(e.src, lo, hi);
}

// The light's frame (light space to world) and whether it is far away.
bool LightFrame(Perspect* v, int light, int receiver, int frame, Transform* L) {
  // The built-in light and lights at infinity count as far and keep their frames as given. A
  // nearby light keeps its position but is turned towards the receiver's box, so its frame differs
  // from receiver to receiver.
  QilI* s = v->scene;
  if (light < 0) {
    BuiltInShadowLight(v->worldSize, L);
    return true;
  }
  GetLightXform(s, light, frame, L);
  if (IntOr(s, A_LIGHT, light, LightF::AtInfinity, 0) != 0) return true;
  Transform W;
  v->GetSubframeMeshTransform(receiver, frame, &W);
  double lo[3], hi[3], corners[8][3];
  ReceiverBox(s, receiver, frame, lo, hi);
  // The three bits of c choose low or high for x, y and z: c = 5 is high x, low y, high z.
  for (int c = 0; c < 8; ++c) {
    const double p[3] = {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]};
    for (int k = 0; k < 3; ++k) corners[c][k] = p[0] * W.m[k] + p[1] * W.m[3 + k] + p[2] * W.m[6 + k] + W.m[9 + k];
  }
  AimNearbyLight(L->m + 9, corners, L);
  return false;
}

// The cache elements of a mesh (vertices only), from the buffers the
// view's mesh drawing keeps for it where the driver gives them. Seen through
// a mirrored frame (`mirrored`) the faces' winding turns over, so the other
// side is culled.
void DrawElements(Perspect* v, int mesh, int frame, bool mirrored = false) {
  PerspMeshEntry e;
  if (!e.Load(v->scene, mesh, frame) || e.FaceCount() <= 0) return;
  e.UseBuffers(PrepareMeshBuffers(v, mesh, frame, &e));
  const bool cull = e.src.backFace == 0;
  // Inverted normals and a mirrored frame each turn the culled side over, and together they cancel
  // out. Two-sided meshes are not culled.
  if (cull) glEnable(GL_CULL_FACE), glCullFace((e.src.invertNormal != 0) != mirrored ? GL_FRONT : GL_BACK);
  e.Bind(kPMBindVertices);
  e.DrawTriangles();
  e.Unbind(-1);
  if (cull) glDisable(GL_CULL_FACE), glCullFace(GL_BACK);
}

// Packed with red in the low byte; black when the scene has no colour set.
void ShadowColour(QilI* s, float out[3]) {
  const int c = s->GetSafeType(A_SCENE, ScnF::ShadowColor) == DT_INT ? s->GetInt(A_SCENE, ScnF::ShadowColor) : 0;
  for (int k = 0; k < 3; ++k) out[k] = float((c >> (8 * k)) & 0xFF) / 255.0f;
}

// The frame buffer of the map size; none when it cannot be completed.
void StartShadowOGL(Perspect* v) {
  // The frame buffer is kept from one drawing to the next, so this is a no-op until EndShadowOGL
  // has cleared it.
  if (v->shadowFbo) return;
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  v->savedFbo = GLuint(bound);
  glGenFramebuffers(1, &v->shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, v->shadowFbo);
  glGenRenderbuffers(1, &v->shadowColorRb);
  glBindRenderbuffer(GL_RENDERBUFFER, v->shadowColorRb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, v->shadowMapSize, v->shadowMapSize);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, v->shadowColorRb);
  glGenRenderbuffers(1, &v->shadowDepthRb);
  glBindRenderbuffer(GL_RENDERBUFFER, v->shadowDepthRb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, v->shadowMapSize, v->shadowMapSize);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, v->shadowDepthRb);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, v->savedFbo);
  // The caller's frame buffer is bound again before a failed one is torn down, since EndShadowOGL
  // reads the binding afresh. After a failure shadowFbo is 0, which DrawMaps tests.
  v->savedFbo = 0;
  if (status != GL_FRAMEBUFFER_COMPLETE) EndShadowOGL(v);
  Check("StartShadowOGL()", 117);
}

// Must be paired with UnbindShadowOGL, which puts back the frame buffer remembered here. The map
// is cleared to 0, meaning no shadow.
void BindShadowOGL(Perspect* v) {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  v->savedFbo = GLuint(bound);
  glBindFramebuffer(GL_FRAMEBUFFER, v->shadowFbo);
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  Check("BindShadowOGL()", 184);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void UnbindShadowOGL(Perspect* v) {
  glBindFramebuffer(GL_FRAMEBUFFER, v->savedFbo);
  v->savedFbo = 0;
  Check("UnbindShadowOGL()", 203);
}

// Lights taking part: -1 the built-in light.
std::vector<int> ShadowLights(QilI* s, bool planar) {
  const int count = s->GetSafeCount(A_LIGHT);
  std::vector<int> lights;
  // The built-in light steps in for a scene with no lights or with one hidden light. Two hidden
  // lights give an empty list, and planar shadows have no built-in light.
  const bool builtIn = count == 0 || (count == 1 && !IntOr(s, A_LIGHT, 0, LightF::Show, 1));
  if (builtIn) {
    if (!planar) lights.push_back(-1);
    return lights;
  }
  for (int k = 0; k < count; ++k)
    if (IntOr(s, A_LIGHT, k, LightF::Show, 1) && IntOr(s, A_LIGHT, k, LightF::CastShadow, 0)) lights.push_back(k);
  return lights;
}

void DrawMaps(Perspect* v, int frame) {
  QilI* s = v->scene;
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  int size = std::clamp(PrefInt(kPrefShadowRes), 64, 8192);
  if (max > 0) size = std::min(size, int(max));
  // The render buffers have the map's size, so a change of size tears them down and StartShadowOGL
  // makes them anew.
  if (size != v->shadowMapSize || v->shadowMap.empty()) {
    EndShadowOGL(v);
    Check("EndShadowOGL()", 105);
    v->shadowMap.assign(size_t(size) * size_t(size), 0);
    v->shadowMapSize = size;
  }
  StartShadowOGL(v);
  if (!v->shadowFbo) return;  // an incomplete frame buffer gives no maps
  const std::vector<int> lights = ShadowLights(s, false);
  const int meshes = s->GetSafeCount(A_MESH);
  float colour[3];
  ShadowColour(s, colour);
  for (int j = 0; j < meshes; ++j) {
    if (!Shown(s, j) || !(ShadowBits(s, j) & kMeshReceivesShadows)) continue;
    for (int k : lights) {
      BindShadowOGL(v);
      // The receiver goes in first, with value 0. Through the depth test a caster leaves its mark
      // just where it is nearer to the light than the receiver, so meshes behind the receiver cast
      // nothing on it.
      CastShadowMap(v, k, j, j, frame);
      Check("CastShadowMap(lno, m_recv, m_recv, frm)", 190);
      for (int l = 0; l < meshes; ++l)
        if (l != j && Shown(s, l) && (ShadowBits(s, l) & kMeshCastsShadows)) CastShadowMap(v, k, l, j, frame);
      // GL otherwise pads rows to multiples of 4 bytes: with a size of 1001 it would write 1004 a
      // row and run past the size x size buffer.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, size, size, GL_RED, GL_UNSIGNED_BYTE, v->shadowMap.data());
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      UnbindShadowOGL(v);
      // CastShadowMap has replaced the viewport and both matrices, so the view is set up again
      // before the receiver is drawn into it.
      v->SetupView(frame, v->window, nullptr);

      float T[16];
      ShadowLightMatrices(v, k, j, j, frame, T, nullptr);
      GLuint tex = 0;
      glGenTextures(1, &tex);
      glBindTexture(GL_TEXTURE_2D, tex);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // The red bytes read back become an alpha-only texture. With GL_REPLACE such a texture
      // leaves the current colour alone and supplies the alpha, so the shadow colour is blended by
      // the caster's level.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, size, size, 0, GL_ALPHA, GL_UNSIGNED_BYTE, v->shadowMap.data());
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      const GLenum coords[3] = {GL_S, GL_T, GL_Q}, gens[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_Q};
      // S, T and Q are enough for a projected 2-D lookup, so the depth row 2 is passed over.
      const int rows[3] = {0, 1, 3};
      for (int c = 0; c < 3; ++c) {
        // Object-linear planes are applied to the vertices before the model-view, which is why the
        // matrix starts from the receiver's object space.
        glTexGeni(coords[c], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGenfv(coords[c], GL_OBJECT_PLANE, T + 4 * rows[c]);
        glEnable(gens[c]);
      }
      glDisable(GL_LIGHTING);
      glColor3fv(colour);
      glPushMatrix();
      Transform W;
      v->GetSubframeMeshTransform(j, frame, &W);
      float g[16];
      ToGL(W, g);
      glMultMatrixf(g);
      glEnable(GL_POLYGON_OFFSET_FILL);
      // The receiver is drawn a second time over itself; the offset pulls this copy slightly
      // towards the viewer, so that it passes the depth test.
      glPolygonOffset(-1, -1);
      glDepthFunc(GL_LEQUAL);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      DrawElements(v, j, frame);
      glBlendFunc(GL_ONE, GL_ZERO);
      glDisable(GL_BLEND);
      glDepthFunc(GL_LESS);
      glPopMatrix();
      glDisable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(0, 0);
      glDisable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, 0);
      glDeleteTextures(1, &tex);
      // Texture generation left on would override the texture coordinates of whatever is drawn
      // next.
      for (GLenum gen : gens) glDisable(gen);
    }
  }
  v->SetupView(frame, v->window, nullptr);
}

// Flattens the casting meshes onto the ground plane z = 0, for scenes in which no shown mesh
// receives shadows.
void DrawPlanar(Perspect* v, int frame) {
  QilI* s = v->scene;
  const std::vector<int> lights = ShadowLights(s, true);
  float colour[3];
  ShadowColour(s, colour);
  for (int h = 0, meshes = s->GetSafeCount(A_MESH); h < meshes; ++h) {
    if (!Shown(s, h) || !(ShadowBits(s, h) & kMeshCastsShadows)) continue;
    for (int k : lights) {
      const Vector p = GetLightPos(s, k, frame);
      const bool far = IntOr(s, A_LIGHT, k, LightF::AtInfinity, 0) != 0;
      double d[3] = {p.x, p.y, p.z};
      // For a far light the position serves as a direction: the light travels from there towards
      // the origin. At the origin itself there is no direction, and the light is skipped.
      if (far) {
        const double l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (!(l > 0)) continue;
        for (double& c : d) c = -c / l;
      }
      // A far light shining level, or a nearby one lying in the ground plane, throws no finite
      // shadow there, and d[2] is a divisor below.
      if (d[2] == 0) continue;
      float F[16] = {};
      if (far) {
        // A point slides along the light until z is 0. With the light at (1, 0, 2) the x factor is
        // -0.5, so the point (0, 0, 4) lands at (-2, 0, 0).
        F[0] = F[5] = F[15] = 1;
        F[8] = float(-d[0] / d[2]), F[9] = float(-d[1] / d[2]);
      } else {
        // Here w becomes the light's height less the point's, and the later division by w does the
        // projection. With the light at (0, 0, 10) the point (2, 0, 5) gives x = 20 and w = 5, so
        // it lands at x = 4.
        F[0] = F[5] = F[15] = float(p.z);
        F[8] = float(-p.x), F[9] = float(-p.y), F[11] = -1;
      }
      glPushMatrix();
      glMultMatrixf(F);
      Transform W;
      v->GetSubframeMeshTransform(h, frame, &W);
      float g[16];
      ToGL(W, g);
      glMultMatrixf(g);
      glColor4f(colour[0], colour[1], colour[2], float(DoubleOr(s, A_MESH, h, MeshF::ShadowLevel, 0)));
      glDisable(GL_LIGHTING);
      glDepthFunc(GL_LEQUAL);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      DrawElements(v, h, frame);
      glBlendFunc(GL_ONE, GL_ZERO);
      glDisable(GL_BLEND);
      glDepthFunc(GL_LESS);
      glPopMatrix();
    }
  }
}

}  // namespace

void BuiltInShadowLight(double worldSize, Transform* out) {
  std::copy(kBuiltInRows, kBuiltInRows + 9, out->m);
  // The light stands off along its own axis: a world size of 100 puts it 150 units from the
  // origin.
  for (int k = 0; k < 3; ++k) out->m[9 + k] = 1.5 * worldSize * kBuiltInRows[6 + k];
}

void AimNearbyLight(const double p[3], const double corners[8][3], Transform* out) {
  // The first guess is the mean of the unit directions to the corners, so a distant corner weighs
  // no more than a near one.
  double N[3] = {0, 0, 0};
  for (int c = 0; c < 8; ++c) {
    double d[3] = {corners[c][0] - p[0], corners[c][1] - p[1], corners[c][2] - p[2]};
    Normalize(d);
    for (int k = 0; k < 3; ++k) N[k] += d[k];
  }
  // A light looks along its -z, so the axis points away from the box.
  double a[3] = {-N[0], -N[1], -N[2]};
  Normalize(a);
  double rows[9];
  FrameFromAxis(a, rows);
  for (int i = 0; i < 20; ++i) {
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    int behind = 0;
    for (int c = 0; c < 8; ++c) {
      const double d[3] = {corners[c][0] - p[0], corners[c][1] - p[1], corners[c][2] - p[2]};
      double q[3];  // in the frame: the rows are orthonormal, so the inverse is the transpose
      for (int k = 0; k < 3; ++k) q[k] = d[0] * rows[3 * k] + d[1] * rows[3 * k + 1] + d[2] * rows[3 * k + 2];
      if (q[2] > 0) ++behind;
      Normalize(q);
      const double ax = std::atan2(-q[0], -q[2]), ay = std::atan2(-q[1], -q[2]);
      minX = std::min(minX, ax), maxX = std::max(maxX, ax), minY = std::min(minY, ay), maxY = std::max(maxY, ay);
    }
    // The sums are twice the middle angles, and both are 0 when the box is centred. Corners
    // between 10 and 30 degrees put the middle at 20.
    const double sx = minX + maxX, sy = minY + maxY;
    double t[3] = {std::tan(sx / 2), std::tan(sy / 2), 1};
    // The first eight turns go about three quarters of the way, since turning the frame also
    // changes which corners are outermost. Later turns take the full step.
    if (i < 8) t[0] *= 0.75, t[1] *= 0.75;
    Normalize(t);
    // With at least half of the corners behind the light, the axis is turned round to face the
    // other way.
    if (behind > 3) t[0] = -t[0], t[1] = -t[1], t[2] = -t[2];
    double next[3];
    for (int k = 0; k < 3; ++k) next[k] = t[2] * rows[6 + k] + t[0] * rows[k] + t[1] * rows[3 + k];
    Normalize(next);
    FrameFromAxis(next, rows);
    // Tested after the turn, so the frame that is kept already includes the last correction.
    if (std::fabs(sx) <= 1e-6 && std::fabs(sy) <= 1e-6) break;
  }
  std::copy(rows, rows + 9, out->m);
  std::copy(p, p + 3, out->m + 9);
}

// With P given, A becomes the caster's model-view and P the projection, both ready for GL. With P
// null, A holds the rows of the matrix from the receiver's object space to texture coordinates,
// and the caster plays no part in the result.
void ShadowLightMatrices(Perspect* v, int light, int caster, int receiver, int frame, float A[16], float* P) {
  QilI* s = v->scene;
  Transform L, V, Wr, Wc, Mr, Mc;
  // The frame and the bounds below come from the receiver, not the caster, so the casters drawn
  // into one map share its projection and the lookup matches it.
  const bool far = LightFrame(v, light, receiver, frame, &L);
  XformInvert(&V, &L);
  v->GetSubframeMeshTransform(receiver, frame, &Wr);
  v->GetSubframeMeshTransform(caster, frame, &Wc);
  XformMul(&Mr, &Wr, &V);
  XformMul(&Mc, &Wc, &V);
  double lo[3], hi[3];
  ReceiverBox(s, receiver, frame, lo, hi);
  double u[2] = {1e30, 1e30}, F[2] = {-1e30, -1e30};
  for (int c = 0; c < 8; ++c) {
    const double p[3] = {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]};
    double q[3];
    for (int k = 0; k < 3; ++k) q[k] = p[0] * Mr.m[k] + p[1] * Mr.m[3 + k] + p[2] * Mr.m[6 + k] + Mr.m[9 + k];
    // A corner level with or behind a nearby light has no usable tangent and is left out of the
    // bounds.
    if (!far && !(q[2] < 0)) continue;
    // Nearby: the tangent of the angle off the light's axis, x / -z.
    const double x = far ? q[0] : q[0] / -q[2], y = far ? q[1] : q[1] / -q[2];
    u[0] = std::min(u[0], x), u[1] = std::min(u[1], y), F[0] = std::max(F[0], x), F[1] = std::max(F[1], y);
  }
  double w[2], sum[2];
  for (int a = 0; a < 2; ++a) {
    if (u[a] > F[a]) u[a] = F[a] = 0;  // no corner in front of the light
    // A margin of 2.5 percent on each side, or 0.0125 for a flat extent, keeps the edges inside
    // the map and w from being 0. Bounds of -1 and 3 become -1.1 and 3.1, so w = 4.2 and sum = 2.
    const double G = F[a] - u[a] == 0 ? 0.0125 : 0.025 * (F[a] - u[a]);
    const double l = u[a] - G, h = F[a] + G;
    w[a] = h - l, sum[a] = h + l;
  }
  // The depth range is borrowed from the view camera's clip distances.
  const double n = v->nearClip, d = v->farClip;
  double m[16] = {};
  m[0] = 2 / w[0], m[5] = 2 / w[1];
  if (far) {
    m[10] = -2 / (d - n), m[12] = -sum[0] / w[0], m[13] = -sum[1] / w[1], m[14] = -(d + n) / (d - n), m[15] = 1;
  } else {
    m[8] = sum[0] / w[0], m[9] = sum[1] / w[1], m[10] = -(d + n) / (d - n), m[11] = -1;
    m[14] = -2 * d * n / (d - n);
  }
  if (P) {
    for (int i = 0; i < 16; ++i) P[i] = float(m[i]);
    ToGL(Mc, A);
    return;
  }
  M4 proj;
  // The projection was filled in by columns for GL; it is transposed here to suit Mul.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) proj[4 * i + j] = m[4 * j + i];
  // Maps clip coordinates from -1 .. 1 to the texture's 0 .. 1.
  const M4 bias = {0.5, 0, 0, 0.5, 0, 0.5, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0, 1};
  const M4 T = Mul(Mul(bias, proj), FromTransform(Mr));
  for (int i = 0; i < 16; ++i) A[i] = float(T[i]);
}

// Draws into the frame buffer that is bound, so BindShadowOGL comes first. It leaves the viewport,
// projection and model-view replaced, and its caller has to set up the view again.
void CastShadowMap(Perspect* v, int light, int caster, int receiver, int frame) {
  QilI* s = v->scene;
  glViewport(0, 0, v->shadowMapSize, v->shadowMapSize);
  float M[16], P[16];
  ShadowLightMatrices(v, light, caster, receiver, frame, M, P);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(P);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(M);
  // The grey value is the shadow's strength, read back later through the red channel; the receiver
  // itself writes 0.
  const float g = caster == receiver ? 0.0f : float(DoubleOr(s, A_MESH, caster, MeshF::ShadowLevel, 0));
  glDisable(GL_LIGHTING);
  glColor3f(g, g, g);
  // A mirroring model-view (the built-in light's rows form a left-handed
  // frame) turns the faces' winding over.
  const double det = double(M[0]) * (double(M[5]) * M[10] - double(M[6]) * M[9]) -
                     double(M[4]) * (double(M[1]) * M[10] - double(M[2]) * M[9]) +
                     double(M[8]) * (double(M[1]) * M[6] - double(M[2]) * M[5]);
  DrawElements(v, caster, frame, det < 0);
}

void EndShadowOGL(Perspect* v) {
  if (!v->shadowFbo) return;
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  v->savedFbo = GLuint(bound);
  glBindFramebuffer(GL_FRAMEBUFFER, v->shadowFbo);
  // The buffers are detached before they are deleted, and the zeroed names let StartShadowOGL
  // build a new set.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  glDeleteRenderbuffers(1, &v->shadowColorRb);
  v->shadowColorRb = 0;
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  glDeleteRenderbuffers(1, &v->shadowDepthRb);
  v->shadowDepthRb = 0;
  // If the shadow frame buffer was itself the bound one, the default is bound instead, because its
  // name is deleted next.
  glBindFramebuffer(GL_FRAMEBUFFER, v->savedFbo == v->shadowFbo ? 0 : v->savedFbo);
  v->savedFbo = 0;
  glDeleteFramebuffers(1, &v->shadowFbo);
  v->shadowFbo = 0;
}

void DrawShadows(Perspect* v, int frame) {
  QilI* s = v->scene;
  if (v->picking) return;
  const int n = s->GetSafeCount(A_MESH);
  if (n < 1) return;
  int receivers = 0, casters = 0;
  for (int m = 0; m < n; ++m) {
    if (!Shown(s, m)) continue;
    receivers += (ShadowBits(s, m) & kMeshReceivesShadows) != 0;
    casters += (ShadowBits(s, m) & kMeshCastsShadows) != 0;
  }
  if (receivers == 0 && casters == 0) return;
  // One shown receiver is enough to choose the maps for the whole scene; the ground shadows are
  // then not drawn.
  if (receivers > 0) DrawMaps(v, frame);
  else DrawPlanar(v, frame);
}

bool PerspShadowsEnabled() { return PrefInt(kPrefShadows) != 0; }
