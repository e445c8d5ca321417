// Stand-in for roto splines until the roto subsystem is built: the spline
// row a new camera gets, holding only the fields the scene objects read
// (its object, its shot and its unique id) and its empty control-point row.
#pragma once

#include "scene/sceneaxs.h"

struct ObjRef;

enum RotoShape { kRotoFullFrame = 1 };

// A new camera's full-frame spline on its shot (the cameraMade step of a new
// scene, scene/master.h).
void MakeCameraSpline(QilI* scene, ObjRef camera, int shot);

class RotoAccess : public ISceneAccessor {
public:
  // Appends a spline row on the shot and its parallel control-point row;
  // returns the spline row.
  int CreateSpline(int shot, int shape);
  // Assigns the spline to an object, first marking the splines changed
  // (scene setting 39) when not already marked.
  void SetSplineShot(int spline, ObjRef o);
  // Deletes a spline (its row and control-point row) and takes it off every
  // shot's spline list, renumbering the later rows there.
  void DeleteSpline(int spline);
  // Whether the shot's splines are just the one full-frame rectangle a new
  // camera gets (a single spline without control points).
  bool IsShotRotoFullFrame(int shot);
  // A copy of the spline (and its control-point row) named "<name>_1",
  // appended to its shot's spline list; its row.
  int CloneSpline(int spline);
  // The spline's shot (field 2) := shot.
  void SetSplineShotRow(int spline, int shot);
  // After a move to another shot: a spline of an object is given to the new
  // shot's camera; a garbage spline stays garbage.
  void ReattachSplineObject(int spline);

  // Control-point tracks (roto/splinevtx.cpp). Control point 0 is the
  // centre, 1 the handle (an offset from the centre), 2 and up the outline
  // vertices in the frame the handle spans. Bad indices read (0, 0) and
  // write nothing; a locked spline refuses every write with the lock report.
  //
  // Control point k at the frame (its track's last element past its end):
  // as stored, or absolute.
  void GetSplineVertexUV(int spline, int k, int frame, bool stored, double* u, double* v);
  // Keys control point k at the frame (0 <= frame < 2^20) at a finite
  // position, absolute unless `stored`; re-derives its track when asked.
  void SetSplineVertexUV(int spline, int k, int frame, double u, double v, bool rederive, bool stored);
  // The unkeyed frames of the track, linear between the keys on either side
  // (the nearest key beyond the first and last); (0, 0) without a key.
  void RecalcSplineVertex(int spline, int k);
  bool IsSplineVertexKeyed(int spline, int k, int frame);
  void UnkeySplineVertex(int spline, int k, int frame);
  // Marks the splines changed (scene setting 39), writing only a change.
  void SetSplinesChanged(int value);
  int GetSplinesChanged();

 private:
  // False, with the lock report, for a locked spline.
  bool SplineUnlocked(int spline);
  // The length of control point k's track; -1 when there is no such track.
  int SplineTrackLength(int spline, int k);
};
