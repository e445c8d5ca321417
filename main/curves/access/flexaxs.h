// Flexes (table 11: 3-D curves solved from 2-D curves), their curves
// (table 12) and the curves' animated control points (table 13, parallel to
// table 12). Every write goes through the scene and belongs to the caller's
// hold. Bad rows and indices read empty and write nothing.
#pragma once

#include <vector>

#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/sceneaxs.h"

struct PointSpline2;
struct PointSpline3;

// Rows and control points are held in 16-bit halves of identity words, so
// neither table nor a curve's control points grow past this.
constexpr int kMaxFlexRows = 32768;
// Frames of a control point's key list stay below this, so a bad frame
// cannot pad a list with gigabytes of default keys.
constexpr int kMaxCurveFrames = 1 << 20;
// Resampling makes at most this many points; a larger request leaves the
// flex unchanged.
constexpr int kMaxFlexResampled = 1000000;
// Names are kept to 255 characters.
constexpr int kMaxFlexNameLength = 255;

class FlexAccess : public ISceneAccessor {
 public:
  // A flex with the defaults and the first free "Flex%d" (letter case
  // ignored); -1 when the table is full.
  int NewFlex();
  void SetFlexName(int flex, const char* text);
  bool FlexNameExists(const char* text);
  // A deep copy at the end named "<base>_<n>"; -1 when the table is full.
  int CloneFlex(int flex);
  // Deletes the flex and its curves; later flexes' curves follow their rows.
  void DeleteFlex(int flex);
  // The mean of the solved points, else of the seed points; no host.
  Vector GetFlexCentroid(int flex);

  // Seed points; a locked flex refuses each with the lock report.
  int InsertSeedPoint(int flex, int i);  // i, or -1 when refused
  void DeleteSeedPoint(int flex, int i);
  void SetSeedPoint(int flex, int i, const Vector& p);

  // A curve (and its empty control-point row) on from frame 0; -1 when full.
  int NewCurve(int parentFlex);
  void SetCurveName(int curve, const char* text);
  bool CurveNameExists(const char* text);
  // A copy of the curve row and of its control points, at the end.
  int CloneCurve(int curve);
  void SetCurveEnabled(int curve, int frame, bool on);
  bool IsCurveEnabled(int curve, int frame);

  // Control points: cp < 0 asks about (or re-derives) all of them.
  int CurvePointCount(int curve);
  bool IsCurveKeyed(int curve, int cp, int frame);
  void SetCurvePoint(int curve, int cp, int frame, double u, double v, bool recalc);
  // The unkeyed frames: natural cubic over the keys' frames, the end keys'
  // values beyond them, (0, 0) without a key.
  void RecalcCurvePoint(int curve, int cp);
  void KeyAllCurvePoints(int curve, int frame);
  void TransformCurveKeys(int curve, int frame, double du, double dv, double scale, double angle);
  void UnkeyCurvePoint(int curve, int cp, int frame);
  // A control point at curve parameter t keeping its place along the
  // curve on its neighbour's key frames; its index (-1 when full).
  int InsertCurvePoint(int curve, int frame, double t);
  // The position at the frame (its list's last element past its end).
  Point GetCurvePoint(int curve, int cp, int frame);

  void GetCurvePoints(int curve, int frame, PointSpline2* out);
  // The solved points if any, else the seed points, in host coordinates.
  std::vector<Vector> GetFlexPathPoints(int flex);
  void GetFlexPath(int flex, PointSpline3* out);
  // The host's pose at the frame: identity without a host, past the host
  // shot's frames (fields doubled when interlaced) or with no valid pose.
  Transform GetFlexHostTransform(int flex, int frame);
  // The path's points carried into the world by the host at the frame.
  std::vector<Vector> GetFlexWorldPoints(int flex, int frame);
  void GetFlexPoints(int flex, int frame, PointSpline3* out);

  // Resampling of the path: n points evenly by length, or a point every
  // `step` of length ending at the path's end.
  void EquiSpace(int flex, int n);
  void EquiStep(int flex, double step);
  // Replaces the flex's solved points (host coordinates) by these.
  void PutSolvedPoints(int flex, const std::vector<Vector>& points);

 private:
  Scene* FlexDb();
  bool ValidFlex(int flex);
  bool ValidCurve(int curve);
  // False, with the lock report, for a locked flex.
  bool FlexUnlocked(int flex);
  int KeyListLength(int curve, int cp);
};
