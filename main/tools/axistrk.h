// One tracker's constraint fields as the Constrained Points View reads them,
// with the guards a damaged file needs: a linked row outside the table
// counts as no link, fields of a wrong type read as zero.
#pragma once

#include <string>
#include <vector>

class QilI;

struct AxisTrk {
  AxisTrk() = default;
  AxisTrk(QilI* scene, int t) { Read(scene, t); }
  void Read(QilI* scene, int t);
  // A distance constraint applies: a link, a distance and not all three
  // axes locked.
  bool HasDistance() const { return link >= 0 && dist != 0 && (locks & 7) != 7; }

  int row = -1;
  std::string name;
  int owner = -1;
  int selected = 0;
  int isDone = 0;
  int isSeed = 0;
  int locks = 0;
  int isSolved = 0;
  int isFar = 0;  // gotFar when solved, else wantFar
  int wantFar = 0;
  int isZWT = 0;
  int link = -1;
  int polarity = 0;
  double dist = 0;
  double lockPos[3] = {0, 0, 0};
  double solvedPos[3] = {0, 0, 0};
};

// The trackers of the scene interface's active object, in list order.
void AxisActiveTrackers(QilI* scene, std::vector<int>* out);
// An object that is not its own host is a moving object.
bool AxisIsMovingObject(QilI* scene, int object);
