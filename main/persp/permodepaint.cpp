/*
 * Paints strokes into a mesh's texture alpha and edits the brush settings. A stroke is a header
 * naming a run in the mesh's shared point list, so a stroke can grow only while its run ends that
 * list. The drags work in an undo hold whose sub-start separates what is kept from what the next
 * move replaces: the freehand mode raises it past each new point, while the pen mode leaves it
 * below the point being placed. After a stroke is made it stays adjustable for a while, and the
 * parameter buttons then edit its header instead of the brush.
 */
#include "persp/permodepaint.h"

#include <algorithm>
#include <cstdio>

#include "core/base/localefree.h"
#include "persp/perbrush.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "platform/keys.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "ui/oglmovable.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

// Hooks into the mesh painting code. Each is tested before its call: without one, a drawing or
// deleting step is skipped and a pick fails.
PerspPaintOps ThePerspPaintOps;
// Set when a stroke header is appended; cleared by deleting strokes and by the paint commands in
// NotePaintModeCommand. While set, the brush settings act on the last stroke of the selected mesh,
// if it has one.
int TheLastStrokeAdjustable = 0;

namespace {

void Flush(QilI* s) {
  if (ThePerspMeshOps().flushGLCaches) ThePerspMeshOps().flushGLCaches(s);
}

void PaintLast(QilI* s, int mesh) {
  if (ThePerspPaintOps.paintLastStroke) ThePerspPaintOps.paintLastStroke(s, mesh);
}

void UpdateAlpha(QilI* s, int mesh) {
  if (ThePerspPaintOps.updateTextureAlpha) ThePerspPaintOps.updateTextureAlpha(s, mesh);
}

int StrokeCount(QilI* s, int mesh) { return s->GetSafeCount(A_MESH, mesh, MeshF::StrokeHeaders); }
int PointCount(QilI* s, int mesh) { return s->GetSafeCount(A_MESH, mesh, MeshF::StrokePoints); }

StrokeHeader Header(QilI* s, int mesh, int i) {
  StrokeHeader h{};
  s->Get(DT_STROKEHDR, &h, sizeof h, A_MESH, mesh, MeshF::StrokeHeaders, i);
  return h;
}

Point StrokePoint(QilI* s, int mesh, int i) {
  Point p{};
  s->Get(DT_POINT, &p, sizeof p, A_MESH, mesh, MeshF::StrokePoints, i);
  return p;
}

void AddPoint(QilI* s, int mesh, const Point& p) {
  if (ThePerspPaintOps.addStrokePoint) ThePerspPaintOps.addStrokePoint(s, mesh, p);
}

// A new stroke with the brush at the end of the mesh's headers.
void AppendHeader(QilI* s, int mesh, int keyType) {
  StrokeHeader h{};
  h.density = float(TheToolSettings.spnDensity);
  h.size = float(TheToolSettings.spnSize);
  h.sharpness = float(TheToolSettings.spnSharp);
  // The stroke's run starts at the present end of the point list, so the header must be written
  // before its first point. With 6 points stored, the new stroke starts at index 6.
  h.firstKey = PointCount(s, mesh);
  h.keyCount = 0;
  h.keyType = keyType;
  s->Set(DT_STROKEHDR, &h, sizeof h, A_MESH, mesh, MeshF::StrokeHeaders, StrokeCount(s, mesh));
  TheLastStrokeAdjustable = 1;
}

// A move's texture point on the selected mesh that has a stroke to extend.
struct StrokePick {
  int mesh = -1;
  Point uv{};
  Vector hit{}, normal{};
};

// Fails when the selection is not a single mesh, when that mesh has no stroke yet, or when the
// cursor misses it. Callers may therefore take StrokeCount - 1 as a valid index afterwards.
bool PickForStroke(Perspect* view, int x, int y, StrokePick* out) {
  out->mesh = PaintTargetMesh(view->scene);
  return out->mesh >= 0 && StrokeCount(view->scene, out->mesh) > 0 &&
         PickMeshTexturePoint(view, out->mesh, x, y, &out->uv, &out->hit, &out->normal);
}

// The last stroke drawn into the texture as a preview, and the brush marker.
void ShowPreview(Perspect* view, const StrokePick& at) {
  PaintLast(view->scene, at.mesh);
  view->paintMarkShown = 1;
  const double p[3] = {at.hit.x, at.hit.y, at.hit.z}, n[3] = {at.normal.x, at.normal.y, at.normal.z};
  std::copy(p, p + 3, view->paintMarkPos);
  std::copy(n, n + 3, view->paintMarkNormal);
  // Comes after the preview is painted, so that the caches are flushed with the new texture
  // content in place.
  Flush(view->scene);
}

// The brush setting a parameter button edits, and its range and step per pixel.
struct ParamRule {
  int id;
  double* brush;
  // A pointer to member, so that the same drag code can read and write any of the three header
  // fields.
  float StrokeHeader::*field;
  double lo, hi, step;
  const char* undoName;
};

// An id other than size or sharpness falls to the density rule, whose range alone goes below zero.
ParamRule RuleOf(int param) {
  switch (param) {
    case kPaintSizeButton:
      return {param, &TheToolSettings.spnSize, &StrokeHeader::size, 0.0001, 0.1, 0.0001, "Brush size"};
    case kPaintSharpButton:
      return {param, &TheToolSettings.spnSharp, &StrokeHeader::sharpness, 0.01, 1, 0.001, "Brush sharpness"};
    default:
      return {kPaintDensityButton, &TheToolSettings.spnDensity, &StrokeHeader::density, -1, 1, 0.001,
              "Brush density"};
  }
}

// Needs an open hold and at least one stroke, since the index is the count less one. The whole
// header is read, changed in one field and written back, so the point run stays as it was.
void SetLastStrokeField(QilI* s, int mesh, float StrokeHeader::*field, double value) {
  const int last = StrokeCount(s, mesh) - 1;
  StrokeHeader h = Header(s, mesh, last);
  h.*field = float(value);
  s->Set(DT_STROKEHDR, &h, sizeof h, A_MESH, mesh, MeshF::StrokeHeaders, last);
  UpdateAlpha(s, mesh);
  Flush(s);
}

}  // namespace

int PaintTargetMesh(QilI* s) {
  // The type is checked first, because the count and the index read below only make sense for a
  // list. Several selected meshes count as none.
  if (s->GetSafeType(A_SCENE, ScnF::MultiSelection) != DT_LIS || s->GetSafeCount(A_SCENE, ScnF::MultiSelection) != 1)
    return -1;
  const int m = s->GetInt(A_SCENE, ScnF::MultiSelection, 0);
  return m >= 0 && m < s->GetSafeCount(A_MESH) ? m : -1;
}

int AdjustableStrokeMesh(QilI* s) {
  // The flag alone is not enough: the selection may have moved to a mesh without strokes since it
  // was set.
  const int m = TheLastStrokeAdjustable ? PaintTargetMesh(s) : -1;
  return m >= 0 && StrokeCount(s, m) > 0 ? m : -1;
}

// Casts the mouse ray at the mesh, brings the hit face's corners to world space, where the hit
// point is, and blends their texture coordinates by the hit's barycentric weights. The three
// outputs are written only on success, so a failed pick leaves them untouched.
bool PickMeshTexturePoint(Perspect* view, int mesh, int x, int y, Point* uv, Vector* hitPoint, Vector* hitNormal) {
  const PerspPaintOps& ops = ThePerspPaintOps;
  if (!ops.intersectRay || !ops.solveBarycentric) return false;
  QilI* s = view->scene;
  const int frame = view->ViewFrame();
  double o[3], d[3];
  if (!view->MouseRay(frame, x, y, o, d)) return false;
  const Vector origin{o[0], o[1], o[2]}, dir{d[0], d[1], d[2]};
  Vector normal{0, 0, 0};
  int face = -1;
  const double t = ops.intersectRay(s, mesh, frame, -1, origin, dir, &normal, &face);
  // Written as a negation so that a NaN distance is rejected along with zero and negative ones.
  if (!(t > 0) || face < 0 || face >= s->GetSafeCount(A_MESH, mesh, MeshF::Faces)) return false;
  const Vector hit{o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
  Face f{};
  s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, face);
  Transform w{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (ThePerspMeshWorldTransform) ThePerspMeshWorldTransform(s, mesh, frame, &w);
  Vector scale{1, 1, 1};
  s->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices), nt = s->GetSafeCount(A_MESH, mesh, MeshF::TexCoords);
  Vector corner[3];
  Point tex[3];
  for (int k = 0; k < 3; ++k) {
    const int v = f.v[k];
    // A corner without a texture coordinate fails the pick, as there would be nothing to blend.
    if (v < 0 || v >= nv || v >= nt) return false;
    Vector p{};
    s->Get(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, v);
    // Scale, rotation and translation are applied in this order, giving corners in the same space
    // as the hit.
    const double local[3] = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
    double r[3];
    XformApplyRot(r, local, &w);
    corner[k] = Vector{r[0] + w.m[9], r[1] + w.m[10], r[2] + w.m[11]};
    s->Get(DT_POINT, &tex[k], sizeof tex[k], A_MESH, mesh, MeshF::TexCoords, v);
  }
  double weight[3];
  // With weights 0.5, 0.25, 0.25 and texture corners (0, 0), (1, 0), (0, 1), the result is (0.25,
  // 0.25).
  if (!ops.solveBarycentric(corner[0], corner[1], corner[2], hit, weight)) return false;
  *uv = Point{weight[0] * tex[0].x + weight[1] * tex[1].x + weight[2] * tex[2].x,
              weight[0] * tex[0].y + weight[1] * tex[1].y + weight[2] * tex[2].y};
  *hitPoint = hit;
  *hitNormal = normal;
  return true;
}

// Shows the brush values on the buttons, if the shown toolbar has them. An adjustable stroke's
// values are first copied into the tool settings, so the next stroke starts with them too; the
// star tells that the buttons act on that stroke.
void UpdatePaintParamButtons(Perspect* view) {
  if (!ShownToolbarHolds(view, kPaintSizeButton)) return;
  OGLMovableBars* bars = view->toolbars;
  const char* suffix = "";
  const int mesh = AdjustableStrokeMesh(view->scene);
  if (mesh >= 0) {
    const StrokeHeader h = Header(view->scene, mesh, StrokeCount(view->scene, mesh) - 1);
    TheToolSettings.spnSize = h.size;
    TheToolSettings.spnDensity = h.density;
    TheToolSettings.spnSharp = h.sharpness;
    suffix = "*";
  }
  char text[64];
  // The size is shown in thousandths: 0.005 reads 5.000.
  CFormat(text, sizeof text, "Size: %.3lf%s", TheToolSettings.spnSize * 1000, suffix);
  OGLMovableBars::SetButtonText(bars, kPaintSizeButton, text);
  CFormat(text, sizeof text, "Density: %.3lf%s", TheToolSettings.spnDensity, suffix);
  OGLMovableBars::SetButtonText(bars, kPaintDensityButton, text);
  CFormat(text, sizeof text, "Sharpness: %.3lf%s", TheToolSettings.spnSharp, suffix);
  OGLMovableBars::SetButtonText(bars, kPaintSharpButton, text);
}

void SetBrushDensity(Perspect* view, double value) {
  QilI* s = view->scene;
  const int mesh = AdjustableStrokeMesh(s);
  // Without an adjustable stroke only the tool setting changes, and no undo step is made.
  if (mesh < 0) {
    TheToolSettings.spnDensity = value;
    return;
  }
  s->Begin(QM_BEGIN_TAG);
  SetLastStrokeField(s, mesh, &StrokeHeader::density, value);
  s->Accept("Set Density");
}

void DeletePaintStrokes(Perspect* view, bool all) {
  QilI* s = view->scene;
  const int mesh = PaintTargetMesh(s);
  if (mesh < 0) return;
  s->Begin(QM_BEGIN_TAG);
  const int n = StrokeCount(s, mesh);
  if (all) {
    if (ThePerspPaintOps.deleteAllStrokes) ThePerspPaintOps.deleteAllStrokes(s, mesh);
  } else if (n > 0 && ThePerspPaintOps.deleteStroke) {
    ThePerspPaintOps.deleteStroke(s, mesh, n - 1);
  }
  UpdateAlpha(s, mesh);
  s->Accept("Delete all strokes");
  Flush(s);
  // The stroke that is now last was not just painted, so the buttons go back to editing the brush.
  TheLastStrokeAdjustable = 0;
}

void NotePaintModeCommand(int id) {
  switch (id) {
    case 40380: case 40386: case 40387: case 40388:
      TheLastStrokeAdjustable = 0;
      break;
    default:
      return;
  }
  if (id == 40387 || id == 40388) {
    // Makes the next pen click start its own stroke instead of extending the last one. The cast
    // yields null when the row holds no mode or one of another class.
    if (auto* pen = dynamic_cast<PenPMode*>(PerspectModeAt(PerspectModeRowOfCommand(id)))) pen->newStroke = 1;
  }
}

// "Paint Alpha": the header and points stay below the hold's sub-start, the
// texture preview above it, so every move redoes only the preview.
int PaintPMode::ButtonDown(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  const int mesh = PaintTargetMesh(s);
  if (mesh < 0) return 0;
  pressX = x, pressY = y;
  s->Begin(QM_BEGIN_TAG);
  // The press writes only the header; the points come with the moves.
  AppendHeader(s, mesh, 1);
  s->SetSubStart();
  Flush(s);
  UpdateAllViews(s, 0);
  return 1;
}

int PaintPMode::Drag(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  StrokePick at;
  // A move off the mesh leaves stroke and preview as they are, so the stroke joins up again where
  // the cursor returns.
  if (!PickForStroke(view, x, y, &at)) return 0;
  const int mesh = at.mesh;
  const Point& uv = at.uv;
  // Removes the preview of the previous move; its point lies below the sub-start and stays.
  s->RevertToSubStart();
  const StrokeHeader h = Header(s, mesh, StrokeCount(s, mesh) - 1);
  // A loop holding A, B, A that gets C has its last A overwritten by C and a new A added, which
  // gives A, B, C, A.
  if (loop && h.keyCount >= 2) {
    // The newest point goes before the closing copy of the first one.
    const int lastPoint = h.firstKey + h.keyCount - 1;
    s->Set(DT_POINT, &uv, sizeof uv, A_MESH, mesh, MeshF::StrokePoints, lastPoint);
    AddPoint(s, mesh, StrokePoint(s, mesh, h.firstKey));
  } else {
    AddPoint(s, mesh, uv);
  }
  // Raised past the new point, so that the next revert takes away only the preview drawn below.
  s->SetSubStart();
  ShowPreview(view, at);
  return 2;
}

int PaintPMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  const int mesh = PaintTargetMesh(s);
  if (mesh >= 0) {
    // The preview must be gone before the alpha is updated and the hold accepted, or it would
    // become part of the undo step.
    s->RevertToSubStart();
    UpdateAlpha(s, mesh);
  }
  view->paintMarkShown = 0;
  s->Accept("Alpha paint stroke");
  Flush(s);
  UpdateAllViews(s, 0);
  return 0;
}

void PaintPMode::Cancel(Perspect* view) {
  view->paintMarkShown = 0;
  view->scene->Cancel();
  Flush(view->scene);
}

// Adds one point per click, either to the last stroke or to a new one. The hold opens only after
// the pick succeeds, so a click beside the mesh changes nothing.
int PenPMode::ButtonDown(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  StrokePick at;
  at.mesh = PaintTargetMesh(s);
  if (at.mesh < 0 || !PickMeshTexturePoint(view, at.mesh, x, y, &at.uv, &at.hit, &at.normal)) return 0;
  const int mesh = at.mesh;
  pressX = x, pressY = y;
  s->Begin(QM_BEGIN_TAG);
  const int n = StrokeCount(s, mesh);
  // A last stroke read from a scene whose points do not end the point list
  // cannot take more: a new one is started instead.
  const StrokeHeader last = n > 0 ? Header(s, mesh, n - 1) : StrokeHeader{};
  // The last stroke is extended only if its type matches and its run ends the point list: firstKey
  // 4 with 3 points needs exactly 7 points in the mesh. The sum is taken in 64 bits so that
  // extreme header values cannot overflow.
  madeHeader = newStroke || n == 0 || last.keyType != keyt || last.firstKey < 0 ||
               int64_t{last.firstKey} + last.keyCount != PointCount(s, mesh);
  if (madeHeader) {
    AppendHeader(s, mesh, keyt);
    newStroke = 0;
  }
  // Set before the point is added, unlike in the freehand mode: a revert removes the point too,
  // and dragging moves it instead of adding more.
  s->SetSubStart();
  AddPoint(s, mesh, at.uv);
  ShowPreview(view, at);
  UpdateAllViews(s, 0);
  return 2;
}

int PenPMode::Drag(Perspect* view, int x, int y, int) {
  StrokePick at;
  if (!PickForStroke(view, x, y, &at)) return 0;
  // Drops the point and preview of the previous move before the point is placed anew. A move off
  // the mesh returns earlier and keeps the last good position.
  view->scene->RevertToSubStart();
  AddPoint(view->scene, at.mesh, at.uv);
  ShowPreview(view, at);
  return 2;
}

int PenPMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  const int mesh = PaintTargetMesh(s);
  if (mesh >= 0 && StrokeCount(s, mesh) > 0 && PointCount(s, mesh) > 0) {
    // The point at the release position, kept without its preview.
    const Point last = StrokePoint(s, mesh, PointCount(s, mesh) - 1);
    // The revert also removes the point, which is why its value was read before and is added again
    // here.
    s->RevertToSubStart();
    AddPoint(s, mesh, last);
    UpdateAlpha(s, mesh);
  }
  s->Accept("Alpha pen stroke");
  view->paintMarkShown = 0;
  Flush(s);
  UpdateAllViews(s, 0);
  return 2;
}

void PenPMode::Cancel(Perspect* view) {
  view->paintMarkShown = 0;
  view->scene->Cancel();
  // The header went with the hold: the next click starts the stroke again.
  if (madeHeader) newStroke = 1;
  // After a click that extended an existing stroke, newStroke is left alone, because that stroke's
  // header survives the Cancel.
  madeHeader = 0;
  Flush(view->scene);
  UpdateAllViews(view->scene, 0);
}

int PaintParamPMode::ButtonDown(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  const ParamRule rule = RuleOf(param);
  pressX = x, pressY = y;
  const int mesh = AdjustableStrokeMesh(s);
  // The press decides what the drag edits. With an adjustable stroke a hold is open until release
  // or Cancel; otherwise the brush setting is changed directly, without an undo step.
  holdOpen = mesh >= 0;
  if (holdOpen) {
    saved = Header(s, mesh, StrokeCount(s, mesh) - 1).*rule.field;
    s->Begin(QM_BEGIN_TAG);
  } else {
    saved = *rule.brush;
  }
  return 1;
}

int PaintParamPMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  const ParamRule rule = RuleOf(param);
  if (view->window) WrapCursorAtScreenEdge(view->window, keyFlags, MAKELPARAM(x, y), &pressX, &pressY);
  // Right and up both increase the value: 30 pixels right and 20 up make 50, which takes a size of
  // 0.01 to 0.015.
  double delta = (x - pressX) - (y - pressY);
  // Read from the keyboard at each move and applied to the whole travel, so pressing a key
  // mid-drag makes the value jump.
  if (GetAsyncKeyState(VK_SHIFT) < 0)
    delta *= 5;
  else if (GetAsyncKeyState(VK_CONTROL) < 0)
    delta *= 0.1;
  // Always computed from the value at the press, so clamped moves lose nothing and the way back
  // retraces the same values.
  const double v = std::clamp(saved + delta * rule.step, rule.lo, rule.hi);
  const int mesh = holdOpen ? AdjustableStrokeMesh(s) : -1;
  if (mesh >= 0) {
    // Discards the previous move's header change and starts over, so the release records a single
    // step from the old value to the last one.
    s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    SetLastStrokeField(s, mesh, rule.field, v);
  } else {
    *rule.brush = v;
  }
  return 2;
}

int PaintParamPMode::ButtonUp(Perspect* view, int, int, int) {
  // Runs only for a stroke edit; a brush setting already has its final value from the last move.
  if (holdOpen) view->scene->Accept(RuleOf(param).undoName);
  holdOpen = 0;
  return 1;
}

void PaintParamPMode::Cancel(Perspect* view) {
  // A stroke edit is undone by the scene, after which the caches must be flushed. A brush setting
  // lies outside the scene's undo and is put back from saved.
  if (holdOpen) {
    view->scene->Cancel();
    Flush(view->scene);
  } else {
    *RuleOf(param).brush = saved;
  }
  holdOpen = 0;
}
