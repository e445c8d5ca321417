/*
 * Hangs a camera's shot image in the 3-D view as a textured grid, flat and bent by the lens, or as
 * a sphere. For each pass, DrawProjectionScreens walks the rows from ProjectionScreenCalls;
 * DrawProjectionScreen asks PlanProjectionScreen whether to draw, builds the grid, makes the
 * texture, draws under the camera's pose and deletes the texture again. Opaque screens belong to
 * pass 0 and transparent ones to pass 1. The own camera's row comes last, because its result tells
 * the caller whether the ordinary background is still needed.
 */
#include "persp/perspscreen.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "persp/perspect.h"
#include "persp/pertexture.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int IntOf(QilI* s, int table, int row, int field, int fallback) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : fallback;
}

// Two triangles per cell of a grid whose nodes run row by row, cols + 1 a row.
bool GridTriangles(int64_t cols, int64_t rows, ScreenGrid* out) {
  // In a grid of 2 x 1 cells the first cell has a = 0, b = 1, c = 3, d = 4 and gives the triangles
  // 3 4 0 and 4 1 0, which share the diagonal. An empty grid allocates nothing and still succeeds.
  if (!out->indices.Allocate(6 * cols * rows)) return false;
  uint32_t* k = out->indices.get();
  const int64_t w = cols + 1;
  for (int64_t g = 0; g < rows; ++g)
    for (int64_t i = 0; i < cols; ++i) {
      // The largest grid, a sphere of 3072 x 2048 cells, has about 6.3 million nodes, well within
      // 32 bits.
      const uint32_t a = uint32_t(g * w + i), b = uint32_t(g * w + i + 1);
      const uint32_t c = uint32_t((g + 1) * w + i), d = uint32_t((g + 1) * w + i + 1);
      *k++ = c, *k++ = d, *k++ = a;
      *k++ = d, *k++ = b, *k++ = a;
    }
  return true;
}

bool AllocateNodes(int64_t cols, int64_t rows, ScreenGrid* out) {
  // A zero count on either side means no nodes at all, not a single row of them; the builders test
  // positions.count before they divide by the counts.
  const int64_t n = cols > 0 && rows > 0 ? (cols + 1) * (rows + 1) : 0;
  return out->positions.Allocate(3 * n) && out->texCoords.Allocate(2 * n);
}

// The host chain from the row to the camera that hosts itself; -1 for a
// chain that leaves the table or loops.
int HostCamera(QilI* s, int row) {
  const int n = s->GetSafeCount(A_OBJ);
  // A chain without a loop visits at most n rows, so running out of steps proves a loop. A row
  // without a host field counts as its own host.
  for (int step = 0; step <= n && row >= 0 && row < n; ++step) {
    const int host = IntOf(s, A_OBJ, row, ObjF::Host, row);
    if (host == row) return row;
    row = host;
  }
  return -1;
}

}  // namespace

int ClampScreenGrid(int64_t count) { return int(std::clamp<int64_t>(count, 0, kMaxScreenGrid)); }

bool BuildFlatScreen(int c, int r, double aspect, double fov, double R, const SolverLensEng* lens, ScreenGrid* out) {
  c = ClampScreenGrid(c), r = ClampScreenGrid(r);
  if (!AllocateNodes(c, r, out)) return false;
  // For a 90 degree field f is 1; with aspect 2 and R = 10 the first node, the top left corner,
  // lands at (-10, 5, -10).
  const double f = 1 / std::tan(fov / 2);
  float* p = out->positions.get();
  float* t = out->texCoords.get();
  for (int64_t g = 0; out->positions.count > 0 && g <= r; ++g)
    for (int64_t i = 0; i <= c; ++i) {
      const double u = double(i) / c;
      double om[2] = {(u - 0.5) * 2, (double(g) / r - 0.5) * 2};
      // The node moves to where the lens really saw that image point, while its texture point
      // stays on the regular grid. That difference is what straightens the imagery.
      if (lens) {
        double ideal[2];
        lens->Undistort(nullptr, om[0], om[1], f, ideal);
        om[0] = ideal[0], om[1] = ideal[1];
      }
      *p++ = float(om[0] / f * R), *p++ = float(-om[1] / (f * aspect) * R), *p++ = float(-R);
      *t++ = float(u), *t++ = float(1 - double(g) / r);
    }
  return GridTriangles(c, r, out);
}

bool BuildSphereScreen(int hGrid, int vGrid, double R, ScreenGrid* out) {
  const int64_t cols = 6 * int64_t(ClampScreenGrid(hGrid)), rows = 4 * int64_t(ClampScreenGrid(vGrid));
  if (!AllocateNodes(cols, rows, out)) return false;
  float* p = out->positions.get();
  float* t = out->texCoords.get();
  for (int64_t i = 0; out->positions.count > 0 && i <= rows; ++i) {
    // Row 0 is the top pole and the middle column faces the camera's -z. The first and last
    // columns share positions behind the camera but carry texture 0 and 1, so no cell runs
    // backwards across the whole image at the seam.
    const double phi = (double(i) / rows - 0.5) * kPi;
    for (int64_t j = 0; j <= cols; ++j) {
      const double theta = (double(j) / cols - 0.5) * 2 * kPi;
      *p++ = float(R * std::cos(phi) * std::sin(theta)), *p++ = float(-R * std::sin(phi));
      *p++ = float(-R * std::cos(phi) * std::cos(theta));
      *t++ = float(double(j) / cols), *t++ = float(1 - double(i) / rows);
    }
  }
  return GridTriangles(cols, rows, out);
}

int PlanProjectionScreen(Perspect* view, int frame, int objectRow, int pass, ScreenPlan* plan) {
  QilI* s = view->scene;
  if (!view->showImage || view->picking || objectRow < 0 || objectRow >= s->GetSafeCount(A_OBJ)) return 0;
  plan->camera = HostCamera(s, objectRow);
  if (plan->camera < 0) return 0;
  plan->shot = IntOf(s, A_OBJ, plan->camera, ObjF::Shot, -1);
  if (plan->shot < 0 || plan->shot >= s->GetSafeCount(A_SHOT)) return 0;
  auto shotInt = [&](int field) { return IntOf(s, A_SHOT, plan->shot, field, 0); };
  plan->sphere = (shotInt(ShotF::VrMode) & 1) != 0;
  // Either shot setting makes the screen transparent; for a flat screen the roto mask display does
  // so as well.
  bool transparent = shotInt(ShotF::KeepAlpha) != 0 || shotInt(ShotF::BgEnable) != 0;
  const int mode = IntOf(s, A_OBJ, plan->camera, ObjF::PscnMode, 0);
  if (mode == 0) return 0;
  if (!plan->sphere) {
    transparent = transparent || view->showRotoMask;
    LensParams lens{};
    s->GetObjLens(ObjRef{plan->camera}, frame, &lens);
    plan->distorting = IsDistorting(lens) != 0;
    // In mode 1 a plain, opaque, undistorted screen is declined, and for the view's own camera the
    // 0 lets the ordinary background stand in.
    if (mode == 1 && !plan->distorting && !transparent) return 0;
  }
  // The 2 is deliberately not 0: the caller then leaves out the background, although the screen
  // itself is drawn in pass 1.
  if (pass == 0 && transparent) return 2;
  if (pass == 1 && !transparent) return 0;
  return -1;
}

int Perspect::DrawProjectionScreen(int frame, int objectRow, int pass) {
  ScreenPlan plan;
  const int decided = PlanProjectionScreen(this, frame, objectRow, pass, &plan);
  if (decided >= 0) return decided;
  const ObjRef camera{plan.camera};
  const double R = scene->GetObjScreenDistance(camera, frame);
  ScreenGrid grid;
  bool built;
  if (plan.sphere) {
    built = BuildSphereScreen(IntOf(scene, A_OBJ, plan.camera, ObjF::PscnHGrid, 0),
                              IntOf(scene, A_OBJ, plan.camera, ObjF::PscnVGrid, 0), R, &grid);
  } else {
    const double a = scene->GetShotAspect(plan.shot);
    double fov = 0;
    GetSubframeFOV(plan.camera, frame, &fov);
    // The lens engine is set up for a distorting lens alone; otherwise the builder gets null and
    // the grid stays straight.
    SolverLensEng lens;
    if (plan.distorting) {
      LensParams params{};
      scene->GetObjLens(camera, frame, &params);
      SolverLensEng::Init(&lens, params, a);
    }
    built = BuildFlatScreen(IntOf(scene, A_OBJ, plan.camera, ObjF::PscnHGrid, 0),
                            IntOf(scene, A_OBJ, plan.camera, ObjF::PscnVGrid, 0), a, fov, R,
                            plan.distorting ? &lens : nullptr, &grid);
  }
  if (!built) return 0;  // no memory for the grid: nothing drawn
  CameraShotTexture texture;
  MakeShotTexture(this, plan.camera, frame, &texture);
  Transform pose{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  GetSubframePose(plan.camera, frame, &pose);
  // The pose keeps its axes and position as rows, which are exactly the columns GL expects, so the
  // values are copied without transposing.
  const float m[16] = {float(pose.m[0]), float(pose.m[1]), float(pose.m[2]),  0,
                       float(pose.m[3]), float(pose.m[4]), float(pose.m[5]),  0,
                       float(pose.m[6]), float(pose.m[7]), float(pose.m[8]),  0,
                       float(pose.m[9]), float(pose.m[10]), float(pose.m[11]), 1};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(m);
  if (texture.alpha) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(texture.matrix);
  glMatrixMode(GL_MODELVIEW);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glDisable(GL_COLOR_MATERIAL);
  // GL reads these arrays from the grid's own memory during the draw, so the grid must outlive
  // glDrawElements.
  glVertexPointer(3, GL_FLOAT, 12, grid.positions.get());
  glTexCoordPointer(2, GL_FLOAT, 0, grid.texCoords.get());
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  if (grid.indices.count > 0)
    glDrawElements(GL_TRIANGLES, GLsizei(grid.indices.count), GL_UNSIGNED_INT, grid.indices.get());
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  // What is drawn next (meshes, glyphs) expects the plain texture matrix.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_COLOR_MATERIAL);
  if (texture.alpha) glDisable(GL_BLEND);
  glPopMatrix();
  // The texture was made for this one drawing, so each path that gets past MakeShotTexture has to
  // reach this line.
  DeleteGLTexture(texture.name);
  return 1;
}

std::vector<int> ProjectionScreenCalls(Perspect* view) {
  QilI* s = view->scene;
  const int own = view->lockObject >= 0 && view->lockObject < s->GetSafeCount(A_OBJ) ? view->LockedCamera() : -1;
  std::vector<int> rows;
  for (int i = 0, n = s->GetSafeCount(A_OBJ); i < n; ++i)
    if (i != own && IntOf(s, A_OBJ, i, ObjF::Host, i) == i && IntOf(s, A_OBJ, i, ObjF::PscnMode, 0) == 3)
      rows.push_back(i);
  // Last on purpose: DrawProjectionScreens returns the result of its final call. A row of -1 is
  // refused by the plan with 0, which keeps the ordinary background for an unlocked view.
  rows.push_back(own);
  return rows;
}

int DrawProjectionScreens(Perspect* view, int frame, int pass) {
  const std::vector<int> rows = ProjectionScreenCalls(view);
  int last = 0;
  for (int row : rows) last = view->DrawProjectionScreen(frame, row, pass);
  return last;
}
