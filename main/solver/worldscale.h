// An object's world size follows the size of its solution: the box of its
// camera path and the middle of its tracker cloud, snapped to the scale
// ladder (1, 2, 5 per decade), so that far trackers, the jiggles and the
// length unit of bundle adjustment stay in proportion as the solution grows.
#pragma once

struct Crank;
struct CrankObject;

// An axis-aligned box, empty while lo > hi on an axis.
struct SolutionExtent {
  double lo[3] = {3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38};
  double hi[3] = {-3.4028234663852886e38, -3.4028234663852886e38, -3.4028234663852886e38};
  void Extend(const double* p);
  bool Empty() const;
  double Diagonal() const;
};

// Re-derives the object's world size from its solution (nothing for a
// kept world size, an object kept in world form, an ignored, tripod or
// right-eye object), and passes a change on to its partner eye and, for a
// camera, to its objects kept in world form.
void UpdateWorldScale(Crank* crank, CrankObject* o);
// Extends the box with the camera centre at every posed frame (in the
// object's own frame) and the 30 % and 70 % ranks of its near trackers per
// axis (all of them when there are one or two); with `constrain`, also with
// every unlinked tracker's locked coordinates.
void SolutionBox(const CrankObject* o, SolutionExtent* box, int constrain);
// The largest distance between the two cameras over frames posed in both;
// 0 for moving objects or without such a frame.
double MaxEyeSeparation(const CrankObject* o, const CrankObject* partner);
// Sets the world size and puts every far tracker back at that distance
// along its direction (its position when it has one, its seed always).
void SetWorldScale(CrankObject* o, double w);
// Partially orders v[0 .. n-1] in place so that v[k1] and v[k2] hold the
// values of those ranks (k1 <= k2), which it returns.
void SelectTwoRanks(double* v, int n, int k1, int k2, double* out1, double* out2);
// h on the ladder: between neighbours lo < hi it becomes hi from the
// geometric mean on and lo below; outside, the nearest end.
double SnapToLadder(const double* ladder, int count, double h);
