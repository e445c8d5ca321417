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
};
