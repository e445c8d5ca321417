// The rows of the Constrained Points View: which trackers of the active
// object carry a coordinate constraint, their order, and the texts of their
// cells in the user's axis convention. Everything is read afresh from the
// scene on every call; nothing here writes. Main thread only.
#pragma once

#include <string>
#include <vector>

class QilI;

// Lock bits of tracker field 19 and sign bits of `polarity` (field 34).
enum : int {
  kAxisLockX = 1,
  kAxisLockY = 2,
  kAxisLockZ = 4,
  kAxisLockOrigin = 8,
  kAxisLockPeg = 16,
  kAxisLockAll = kAxisLockX | kAxisLockY | kAxisLockZ,
  kSignXPos = 1,
  kSignYPos = 2,
  kSignZPos = 4,
  kSignXNeg = 16,
  kSignYNeg = 32,
  kSignZNeg = 64,
};

// The user's axes from internal ones for scene setting `axisMode`: 0 keeps
// (x, y, z), 1 shows (x, z, -y), 2 shows (x, z, y). Any other mode is shown
// as mode 0, so a damaged setting still gives readable numbers.
void AxisToDisplay(int mode, const double in[3], double out[3]);
int AxisDisplayLocks(int mode, int locks);
int AxisDisplaySigns(int mode, int polarity);

// The name key: the number after the first "Tracker" (0 without digits)
// and the name without that "Tracker".
void AxisNameKey(const char* name, long* number, std::string* text);
// A name beginning with "Tracker" shows as "#" and the rest.
std::string AxisShortName(const char* name);

// The trackers of the active object listed by the view, in display order
// (sort mode 0 by name, 1 by the constraint miss, largest first).
void BuildAxisRows(QilI* scene, int showSeeds, int sortMode, std::vector<int>* rows);
// The miss by which a tracker's solution fails its locks, in internal axes
// and without the far rescaling (the sort key).
double AxisSortError(QilI* scene, int tracker);

// Cell texts of one row. `right` texts end at their column position.
struct AxisCells {
  std::string axes;        // "Axes" column
  std::string name;        // "Tracker" column
  int shade = 0;           // row background: 0 none, 1 selected, 2 ZWT
  int linked = 0;          // a linked tracker: `lockedTo` and `linkShade`
  int linkShade = 0;       // 0 background, 1 selected, 2 ZWT
  std::string lockedTo;    // the linked tracker and its sign conditions
  std::string lockAt[3];   // without a link: the three lock coordinates
  std::string distance;
  std::string solved[3];
  std::string error;
  int counts = 0;          // the row counts towards the RMS heading
};
void GetAxisCells(QilI* scene, int tracker, AxisCells* out);

// The RMS of the misses over every tracker of the active object; false
// when no term counts.
bool AxisRms(QilI* scene, double* rms);
