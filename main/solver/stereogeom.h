// The stereo geometry of a pair on the solver's current state: the six
// values (distance, direction, elevation, vergence, tilt, roll) the scene
// measures with MeasureStereoRelation (scene/stereopair.h), here from the
// two records' poses at one solve frame and the dominance the set-up copied
// into the left record's camera. No special case for a zero distance: the
// terms that divide by it skip themselves (solver/stereocns.h).
#pragma once

struct CrankObject;

// One pair at one frame. The dominant member D and the other O; s = -1 when
// the left member dominates, else +1; centred for the dominances 2 and 3.
// Rrel[i][j] = D_i·O_j (rows: the members' axes in the world), p the
// baseline t_O - t_D in D's axes, RD D's axes (rows).
struct StereoPairFrame {
  const CrankObject* D = nullptr;
  const CrankObject* O = nullptr;
  double s = -1;
  bool centred = false;
  double Rrel[9];
  double p[3];
  double RD[9];
  double g[6];  // the six values
};

// left and right: the pair's members (stereo roles 1 and 2); j a solve
// frame at which both have a pose.
void MeasureCrankPair(const CrankObject* left, const CrankObject* right, int j,
                      StereoPairFrame* out);
// The six values only; the Crank's pair-geometry hook (always true).
bool CrankPairGeometry(const CrankObject* left, const CrankObject* right, int j, double* out6);
