// The tracker clean-up: after a solve, finds the bad frames, far-ish,
// short-lived, high-error and unsolved or behind-the-camera trackers of one
// camera or moving object, repairs them in a fixed order and reports what
// it did. The engine of the Clean Up Trackers dialog and of the automatic
// clean-up after a full-automatic solve.
#pragma once

#include <utility>
#include <vector>

#include "core/base/str.h"
#include "prefs/cleanup.h"
#include "tracker/projtable.h"

class QilI;

// The bits of CleanupParams::fixes.
enum : int {
  kFixBadFrames = 0x1,
  kFixFarish = 0x2,
  kFixMakeFar = 0x4,      // clear: far-ish trackers are deleted
  kFixShortLived = 0x8,
  kFixHighError = 0x10,
  kFixPercentage = 0x20,  // badFrameThres is a percentage of the samples
  kFixSelectedOnly = 0x40,
  kFixUnsolved = 0x80,
  kFixDisable = 0x100,    // clear: bad frames lose their position
  kFixClearBlips = 0x200,
  kFixAutoOnly = 0x400,
};

// The bits of CleanupParams::showing.
enum : int {
  kShowBadFrames = 0x1,
  kShowWithBad = 0x2,
  kShowFarish = 0x4,
  kShowShortLived = 0x8,
  kShowHighError = 0x10,
  kShowUnsolved = 0x20,
};

struct CleanupResults {
  double threshold = 0;  // the bad-frame threshold used, hpix
  int samples = 0;       // valid samples of the solved trackers
  int unsolved = 0, behind = 0;
  int badFrames = 0, farish = 0, shortLived = 0, highError = 0;
  std::vector<std::pair<int, int>> badList;  // (tracker row, frame)
  std::vector<int> withBad, farishList, shortList, highList, unsolvedList;

  // Counts summed, lists concatenated.
  void Append(const CleanupResults& other);
};

struct CleanupTracker {
  double X[3] = {0, 0, 0};
  int row = -1;
  bool far = false;
};

constexpr int kCleanupBins = 400;  // 0.05 hpix each; the last takes the rest

class CleanupState {
public:
  explicit CleanupState(QilI* scene) : scene(scene) {}

  // Clears the results and analyses object `object` under `params`.
  void Analyse(int object);
  // Inside the caller's open undo hold; nothing without a solved path.
  void ApplyFixes();
  // One line per enabled fix, for an object with a solved path.
  void FormatReport(Str* text) const;
  // The bad frames disabled (or, clear mode, stripped of their position).
  void FixBadFrames(bool disable);
  // The object's trackers deselected, then those of each shown list
  // selected.
  void SelectShown();

  // The dialog's "%" and "hpix" choices: from the other mode, analyse and
  // carry the threshold over (the share of bad samples, or the threshold
  // the percentage gave), to the nearest 0.05. The mode already in force
  // changes nothing.
  void SwitchToPercentage();
  void SwitchToHpix();

  // The histogram of the errors of every measured sample (0.05 hpix bins).
  void Histogram(std::vector<int>* bins) const;
  // The threshold for wanting `percent` % of the samples bad.
  static double PercentageThreshold(const std::vector<int>& bins, double percent);

  CleanupParams params;
  QilI* scene;
  int object = -1, shot = -1, start = 0, stop = -1;
  bool solvedPath = false;
  ProjectionTable table;
  std::vector<CleanupTracker> solved;
  CleanupResults results;

private:
  void Gather();
  void Scan(double threshold);
};

// The automatic clean-up of one object: settings from the scene, analysis,
// report lines appended to `text`, the fixes, settings back to the scene.
// The caller owns the undo hold. In percentage mode a threshold of 0 (every
// error below one bin) fixes nothing, and the text says why.
void AutoCleanupTrackers(QilI* scene, int object, Str* text);
