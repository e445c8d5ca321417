// Roto splines in the scene: table 8 holds one row per spline or image
// layer, table 9 a parallel row of control-point tracks (lists of RotoKey,
// one element per frame). Control point 0 is the centre, 1 the handle (an
// offset from the centre), 2 and up the outline vertices in the frame the
// handle spans. Every operation runs inside the caller's undo hold; bad
// indices read as nothing and write nothing, and the editing operations
// refuse a locked spline with the lock report.
#pragma once

#include <utility>
#include <vector>

#include "core/base/str.h"
#include "scene/sceneaxs.h"

struct ObjRef;

// The starting shape of a new spline.
struct SplineShape {
  enum Kind { kPlain = 0, kFullFrame = 1, kBox = 2, kCircle = 3, kAlphaFile = 4 };
  int kind = kPlain;
  // Two opposite corners (box) or the two ends of a diameter (circle).
  double p[2] = {0, 0}, q[2] = {0, 0};
  // The alpha file of an image layer.
  Str path;

  static SplineShape Plain() { return SplineShape(); }
  static SplineShape FullFrame();
  static SplineShape Box(double pu, double pv, double qu, double qv);
  static SplineShape Circle(double pu, double pv, double qu, double qv);
  static SplineShape AlphaFile(const char* path);
};

// A new camera's full-frame spline on its shot (the cameraMade step of a new
// scene, scene/master.h).
void MakeCameraSpline(QilI* scene, ObjRef camera, int shot);
// RotoAccess::IsShotRotoFullFrame as 0 or 1, for the frame writer's services.
int IsShotRotoFullFrame(QilI* scene, int shot);

class RotoAccess : public ISceneAccessor {
public:
  // Appends a spline row (and its control-point row) on the shot in the
  // shape, appended to the shot's spline list; its row.
  int CreateSpline(int shot, const SplineShape& shape);
  // A deep copy with a new unique id and a new numbered name, appended to its
  // shot's spline list; its row.
  int DuplicateSpline(int spline);
  // Deletes a spline (its row and control-point row), takes it off every
  // shot's spline list renumbering the later rows there, and drops the saved
  // key selections.
  void DeleteSpline(int spline);
  void SetSplineName(int spline, const char* name);
  Str MakeUniqueSplineName(const char* base, bool forceNumber);
  // Assigns the spline to an object (-1: garbage).
  void SetSplineObject(int spline, ObjRef o);
  // The spline's shot field alone; the shots' lists are the caller's.
  void StoreSplineShot(int spline, int shot);
  // The spline's shot and both shots' spline lists.
  void MoveSplineToShot(int spline, int shot);
  // After a move to another shot: a camera's spline goes to the new shot's
  // camera, a moving object's to its stereo partner; garbage stays garbage.
  void RetargetSplineObject(int spline);
  // The aspect of the spline's shot, 1 without one.
  double GetSplineAspect(int spline);

  // The enable track: the state from the frame on; deleting keys (mode 8
  // all, 4 after the frame, 0 at it) answers whether one went.
  void SetSplineEnabled(int spline, int frame, bool state);
  int DeleteSplineEnableKeys(int spline, int frame, int mode);
  // An enable change or a control-point key exactly at the frame.
  bool IsSplineKeyedAt(int spline, int frame);

  // Control-point tracks (roto/access/splinevtx.cpp).
  //
  // Control point k at the frame (its track's last element past its end):
  // as stored, or absolute.
  void GetSplineVertexUV(int spline, int k, int frame, bool stored, double* u, double* v);
  // The absolute positions of control points 2 and up at the frame, as
  // GetSplineVertexUV gives them, reading the centre and handle once.
  void GetSplineOutlineUV(int spline, int frame, std::vector<std::pair<double, double>>* uv);
  // Keys control point k at the frame (0 <= frame < 2^20) at a finite
  // position, absolute unless `stored`; re-derives its track when asked.
  void SetSplineVertexUV(int spline, int k, int frame, double u, double v, bool rederive, bool stored);
  // The unkeyed frames of the track, linear between the keys on either side
  // (the nearest key beyond the first and last); (0, 0) without a key.
  void RecalcSplineVertex(int spline, int k);
  bool IsSplineVertexKeyed(int spline, int k, int frame);
  void UnkeySplineVertex(int spline, int k, int frame);
  // Keys every control point not keyed at the frame at its current position.
  void KeyAllSplineVertices(int spline, int frame);
  // A new control point after floor(param), keyed where that one is keyed at
  // the outline's point at param (none after the centre or handle).
  void InsertSplineVertex(int spline, double param);
  // A new last control point with an empty track; its index, -1 when locked.
  int AppendSplineVertex(int spline);
  // Outline vertices only: the centre and the handle stay.
  void DeleteSplineVertex(int spline, int k);
  void SetSplineVertexCorner(int spline, int k, int flag);
  int GetSplineVertexCorner(int spline, int k);
  bool IsSplineVertexSelected(int spline, int k);
  void SetSplineVertexSelected(int spline, int k, bool selected);

  int GetSelectedSpline();
  void SetSelectedSpline(int spline);
  // Marks the splines changed (scene setting 39), writing only a change.
  void SetSplinesChanged(int value);
  int GetSplinesChanged();

  // The point of the outline at the frame, at parameter x (by control
  // point) or at fraction x of its length.
  void GetSplineOutlinePoint(int spline, int frame, bool byFraction, double x, double* u, double* v);
  // Whether the shot's only spline is its camera's untouched full-frame
  // rectangle, reaching past the outermost pixel centres on every frame.
  bool IsShotRotoFullFrame(int shot);
  // After the shot's aspect changed from oldAspect: stretches its splines'
  // outline vertices horizontally.
  void RescaleShotSplines(int shot, double oldAspect);
  // Fields old scene files lack; the count added.
  int UpgradeSplines();
  int UpgradeSplineLayerFields(int spline);

 private:
  bool ValidSpline(int spline);
  // False, with the lock report, for a locked spline.
  bool SplineUnlocked(int spline);
  // The length of control point k's track; -1 when there is no such track.
  int SplineTrackLength(int spline, int k);
  int ControlPointCount(int spline);
  // Inserts control point k with an empty track, corner 0, unselected.
  void InsertControlPoint(int spline, int k);
  int ShotCamera(int shot);
};
