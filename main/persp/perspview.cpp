// The perspective view's camera for one frame: viewport, locked camera,
// stereo left eye, clipping distances, projection, model-view and lights.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "persp/perspect.h"
#include "platform/geometry.h"
#include "platform/glview.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/lightsolve.h"
#include "scene/qili.h"

namespace {

// A light's int field, or `def` where the row holds none.
int LightInt(QilI* scene, int light, int field, int def) {
  return scene->GetSafeType(A_LIGHT, light, field) == DT_INT ? scene->GetInt(A_LIGHT, light, field) : def;
}

// The inverse of a camera-to-world transform as a GL column-order matrix.
void ViewMatrix(const double* loc, float* out) {
  Transform cam, inv;
  std::copy(loc, loc + 12, cam.m);
  XformInvert(&inv, &cam);
  const double* m = inv.m;
  // Each row of three gains a fourth element, 0 for the axes and 1 for the location, so the rows
  // become GL's columns. An unrotated camera at (0, 0, 5) gives -5 in element 14.
  const float mv[16] = {float(m[0]), float(m[1]), float(m[2]),  0, float(m[3]),  float(m[4]),  float(m[5]),  0,
                        float(m[6]), float(m[7]), float(m[8]),  0, float(m[9]),  float(m[10]), float(m[11]), 1};
  std::copy(mv, mv + 16, out);
}

// GL puts a light position through the model-view matrix current at the call. The identity loaded
// here fixes this light to the eye, so it turns with the camera, and the 0 in w makes it
// directional.
void SetDefaultLight() {
  const float diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0, 0, 0, 1};
  const float position[4] = {-0.44543540f, 0.08908708f, 0.89000010f, 0};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glPopMatrix();
  glEnable(GL_LIGHT0);
}

// One shown light into its slot: false for a kind that is neither
// directional (1) nor positional (0), which is logged once and skipped.
bool SetSceneLight(QilI* scene, int light, int frame, GLenum slot) {
  const int kind = LightInt(scene, light, LightF::Kind, 0);
  if (kind != 0 && kind != 1) {
    static bool logged = false;
    if (!logged && TheErrorLog) ErrorLog::Log(TheErrorLog, "Perspective view: a light of an unknown kind is not lit");
    logged = true;
    return false;
  }
  float position[4] = {0, 0, 1, 0};
  if (kind == 1 && scene->GetSafeType(A_LIGHT, light, LightF::FixedPos) == DT_VECTOR) {
    // Far away: it shines along its transform's third axis, from its side
    // (a row without a stored position shines down z).
    Transform xf;
    GetLightXform(scene, light, frame, &xf);
    position[0] = float(xf.m[6]), position[1] = float(xf.m[7]), position[2] = float(xf.m[8]);
  } else if (kind == 0) {
    Vector p{};
    const int timeMode = LightInt(scene, light, LightF::TimeMode, 2);
    // Mode 2, also taken when no mode is stored, skips the solver. Mode 1 solves with frame -1 and
    // other modes with the drawn frame; a failed solve falls back to the stored position.
    if (timeMode == 2 || !SolveLightPosition(scene, light, timeMode == 1 ? -1 : frame, &p))
      if (scene->GetSafeType(A_LIGHT, light, LightF::FixedPos) == DT_VECTOR)
        scene->Get(DT_VECTOR, &p, sizeof p, A_LIGHT, light, LightF::FixedPos);
    position[0] = float(p.x), position[1] = float(p.y), position[2] = float(p.z), position[3] = 1;
  }
  float diffuse[4] = {1, 1, 1, 1};
  if (LightColorIsAnimated(scene, light)) {
    double rgb[3];
    GetLightColorAt(scene, light, frame, rgb);
    for (int c = 0; c < 3; c++) diffuse[c] = float(rgb[c]);
  } else {
    const int rgb = LightInt(scene, light, LightF::Color, 0xFFFFFF);
    // Red is the low byte: 0xFF8000 gives red 0, green 0.5 and blue 1.
    for (int c = 0; c < 3; c++) diffuse[c] = ((rgb >> (8 * c)) & 0xFF) / 255.0f;
  }
  const float ambient[4] = {0, 0, 0, 1};
  glLightfv(slot, GL_POSITION, position);
  glLightfv(slot, GL_DIFFUSE, diffuse);
  glLightfv(slot, GL_AMBIENT, ambient);
  glEnable(slot);
  return true;
}

}  // namespace

// Climbs the host links to an object that hosts itself or whose link leaves the table. If row 3 is
// hosted by 1 and row 1 by itself, 3 gives 1. The step limit ends a ring of hosts.
int PerspFilmingCamera(QilI* scene, int object) {
  const int count = scene->GetSafeCount(A_OBJ);
  for (int step = 0; step < count; step++) {
    const int host = scene->GetInt(A_OBJ, object, ObjF::Host);
    if (host == object || host < 0 || host >= count) break;
    object = host;
  }
  return object;
}


// Needs the camera's model-view matrix loaded already, because SetSceneLight passes world
// positions that GL transforms at once. Two or more lights that are all hidden leave only the
// ambient colour, not the default light.
void Perspect::SetupLights(int frame) {
  GLint maxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
  const int count = scene->GetSafeCount(A_LIGHT);
  // Counts GL slots, not rows: with light 0 hidden, light 1 goes into GL_LIGHT0.
  int used = 0;
  if (count == 0 || (count == 1 && !LightInt(scene, 0, LightF::Show, 1))) {
    SetDefaultLight();
    used = 1;
  } else {
    // Only the first rows are visited: a hidden one does not make room for a later row.
    for (int light = 0; light < std::min(count, int(maxLights)); light++)
      if (LightInt(scene, light, LightF::Show, 1) && SetSceneLight(scene, light, frame, GL_LIGHT0 + used)) used++;
    const int rgb = scene->GetInt(A_SCENE, ScnF::AmbientColor);
    const float ambient[4] = {(rgb & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, ((rgb >> 16) & 0xFF) / 255.0f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  }
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, PrefInt(kPrefEnableTwoSided) ? GL_TRUE : GL_FALSE);
  // GL keeps its light switches between frames, so a light hidden since the last draw would shine
  // on without this.
  for (int slot = used; slot < maxLights; slot++) glDisable(GL_LIGHT0 + slot);
}

// With a window the sizes are measured afresh; without one the caller must have set clientWidth
// and clientHeight. The camera has to be final before the model-view matrix is built from it.
void Perspect::SetupView(int frame, HWND hwnd, const POINT* pickPoint) {
  if (hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    clientWidth = r.right - r.left, clientHeight = r.bottom - r.top;
    if (glView) GLViewMakeCurrent(glView);
    GetGLViewBackingSize(hwnd, &backingWidth, &backingHeight);
    glViewport(0, 0, backingWidth, backingHeight);
    const int client = std::max(clientWidth, clientHeight);
    // Backing pixels per client unit: a view 800 wide with 1600 backing pixels gives 2.
    pixelScale = client > 0 ? double(std::max(backingWidth, backingHeight)) / client : 1;
    pixelScaleF = float(pixelScale);
  } else {
    glViewport(0, 0, clientWidth, clientHeight);
    pixelScaleF = 1;
  }
  FollowHost();
  const int objects = scene->GetSafeCount(A_OBJ);
  if (lockObject >= 0 && lockObject < objects) {
    const int camera = PerspFilmingCamera(scene, lockObject);
    Transform pose;
    GetSubframePose(camera, frame, &pose);
    // Only the location is taken over, so the view keeps its own direction and field of view.
    if (lockPosOnly) {
      std::copy(pose.m + 9, pose.m + 12, viewLocation + 9);
    } else {
      std::copy(pose.m, pose.m + 12, viewLocation);
      GetSubframeFOV(camera, frame, &fov);
    }
  }
  PanToFollow(frame);  // the frame drawn, so preview frames follow too
  if (stereoEye == 1 && lockObject < 0) TurnToLeftEye();
  const int active = scene->activeObject.row;
  worldSize = active >= 0 && active < objects ? scene->GetDouble(A_OBJ, active, ObjF::WorldSize) : 100;
  const double nearSetting = scene->GetDouble(A_SCENE, ScnF::PerspNear);
  const double farSetting = scene->GetDouble(A_SCENE, ScnF::PerspFar);
  // A stored 0 means the distance follows the active object's world size: with size 100, a
  // preference of 0.01 would put the near plane at 1.
  nearClip = nearSetting != 0 ? nearSetting : PrefDouble(kPrefRelNearClip) * worldSize;
  farClip = farSetting != 0 ? farSetting : PrefDouble(kPrefRelFarClip) * worldSize;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (pickPoint && picking) {
    // The pick point is in client units counted from the top, so the pick viewport uses the client
    // size and y is flipped. gluPickMatrix must come before glFrustum to narrow the finished
    // projection to 2 by 2 units.
    GLint pickViewport[4] = {viewport[0], viewport[1], clientWidth, clientHeight};
    gluPickMatrix(pickPoint->x, clientHeight - pickPoint->y, 2, 2, pickViewport);
  }
  const double a = clientHeight > 0 ? double(clientWidth) / clientHeight * aspectScale : 1;
  // The field of view is horizontal: t is the half height at distance 1 and t * a the half width.
  // At 90 degrees and aspect 2 they are 0.5 and 1.
  const double t = std::tan(std::atan(std::tan(fov / 2) / a));
  // Zooming narrows the frustum window instead of moving the camera; a zoom of 2 halves it around
  // the offset.
  const double z = 1 / zoom2D, n = nearClip;
  double left = (offset2D[0] - z) * n * t * a, right = (offset2D[0] + z) * n * t * a;
  double bottom = (offset2D[1] - z) * n * t, top = (offset2D[1] + z) * n * t;
  // The jitter moves the window by a fraction of a pixel: 0.5 in a viewport 1000 wide shifts it by
  // 1/2000 of its width.
  const double dx = viewport[2] > 0 ? (right - left) * -jitterX / viewport[2] : 0;
  const double dy = viewport[3] > 0 ? (top - bottom) * -jitterY / viewport[3] : 0;
  left += dx, right += dx, bottom += dy, top += dy;
  glFrustum(left, right, bottom, top, nearClip, farClip);

  float modelView[16];
  ViewMatrix(viewLocation, modelView);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelView);
  SetupLights(frame);
}

int Perspect::LockedCamera() { return PerspFilmingCamera(scene, lockObject); }

// Works out the view without GL and leaves viewLocation and fov alone, though it does refresh the
// client size. Zoom and offset are not included, so a caller such as PickEditMeshVertex applies
// them itself.
void Perspect::ViewProjection(int frame, Transform* out, Transform* projOut) {
  if (window) {
    RECT r;
    GetClientRect(window, &r);
    clientWidth = r.right - r.left, clientHeight = r.bottom - r.top;
  }
  Transform camera;
  std::copy(viewLocation, viewLocation + 12, camera.m);
  double angle = fov;
  if (lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ)) {
    const int locked = PerspFilmingCamera(scene, lockObject);
    Transform pose;
    GetSubframePose(locked, frame, &pose);
    if (lockPosOnly)
      std::copy(pose.m + 9, pose.m + 12, camera.m + 9);
    else
      camera = pose, GetSubframeFOV(locked, frame, &angle);
  }
  const double t = std::tan(angle / 2);
  const double aspect = clientHeight > 0 ? double(clientWidth) / clientHeight : 1;
  // The signs make y run down like the mouse and depth positive in front of the eye. At 90 degrees
  // and aspect 2 the diagonal is 1, -2, -1, so camera point (1, 1, -4) becomes (1, -2, 4), which
  // divides to (0.25, -0.5).
  const Transform p{{1 / t, 0, 0, 0, -aspect / t, 0, 0, 0, -1, 0, 0, 0}};
  Transform inv;
  XformInvert(&inv, &camera);
  if (projOut) {
    *out = inv, *projOut = p;
  } else {
    XformMul(out, &inv, &p);
  }
}

// Moves the eye left by the eye distance and turns it by atan(io / d), so its line of sight
// crosses the old one at distance d. With 6 and 100 the turn is about 3.4 degrees; a distance of 0
// means no turn.
void Perspect::TurnToLeftEye() {
  const double io = scene->GetDouble(A_SCENE, ScnF::PerspInterOcular);
  const double d = scene->GetDouble(A_SCENE, ScnF::PerspVergeDistance);
  const double a = d != 0 ? std::atan(io / d) : 0;
  const double c = std::cos(a), s = std::sin(a);
  double* right = viewLocation;
  double* back = viewLocation + 6;
  // The shift below goes along the axis as it was before the turn, which the loop overwrites.
  const double oldRight[3] = {right[0], right[1], right[2]};
  // About the up axis, the right axis turning towards the back: the view
  // direction (-back) turns to the right.
  for (int i = 0; i < 3; i++) {
    const double r = right[i], b = back[i];
    right[i] = c * r + s * b;
    back[i] = -s * r + c * b;
  }
  for (int i = 0; i < 3; i++) viewLocation[9 + i] -= io * oldRight[i];
}
